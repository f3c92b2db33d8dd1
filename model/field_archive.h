// Small helpers through which the field classes read and write their document pieces: fixed-width words,
// strings, archive counts, and the checks that a count read from a document can be real before anything
// is allocated for it.
#pragma once

#include <cstdint>
#include <string>

#include "common/archive.h"
#include "common/exceptions.h"

inline void QrStoreWord(CArchive& ar, uint16_t v) {
    ar << v;
}
inline void QrStoreDWord(CArchive& ar, uint32_t v) {
    ar << v;
}
inline void QrStoreDouble(CArchive& ar, double v) {
    ar << v;
}
inline void QrStoreString(CArchive& ar, const std::string& text) {
    ar.WriteString(text);
}
inline void QrStoreCount(CArchive& ar, uint32_t v) {
    WriteArchiveCount(ar, v);
}

inline uint16_t QrLoadWord(CArchive& ar) {
    uint16_t v = 0;
    ar >> v;
    return v;
}
inline uint32_t QrLoadDWord(CArchive& ar) {
    uint32_t v = 0;
    ar >> v;
    return v;
}
inline double QrLoadDouble(CArchive& ar) {
    double v = 0;
    ar >> v;
    return v;
}
inline std::string QrLoadString(CArchive& ar) {
    return ar.ReadString();
}
inline uint32_t QrLoadCount(CArchive& ar) {
    return ReadArchiveUnsigned(ar);
}

// A document piece that cannot be what it claims to be.
[[noreturn]] inline void QrThrowDamaged(CArchive& ar) {
    ar.ThrowArchiveException(CArchiveException::badIndex);
}
// Refuses a count of elements of at least minBytes bytes each that the remaining data cannot hold.
inline void QrCheckCount(CArchive& ar, uint64_t count, uint64_t minBytes) {
    ar.CheckBytesAvailable(count, minBytes);
}
