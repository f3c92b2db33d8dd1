// The program's own growable arrays of plain elements: CDoubleArray (doubles, stored in documents) and
// CDateIndexArray (3-byte date-index entries of the split date field).
//
// Growth is exact: SetSize(N) allocates N elements unless a grow-by was given, in which case a growth takes at
// least the old allocation plus the grow-by. New elements are zero. Allocation failures throw std::bad_alloc
// (reported as the memory exception).
//
// CDoubleArray's document form is a 16-bit count and that many 8-byte doubles, so it holds at most 65,535
// values: storing a longer array throws CArchiveException(badIndex) before anything of the array is written.
//
// Threading: none; an array belongs to one thread at a time (concurrent const reads are safe).
#pragma once

#include "common/object.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>

// Shared storage of the two arrays: pointer, size, allocated count and grow-by, with the growth rule above.
template <class TElement>
class CPlainArrayStorage {
public:
    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    bool IsEmpty() const { return m_nSize == 0; }
    int GetAllocatedSize() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }

    void SetSize(int newSize, int growBy = -1) {
        assert(newSize >= 0);
        if (growBy != -1)
            m_nGrowBy = growBy;
        if (newSize <= 0) {
            m_pData.reset();
            m_nSize = m_nMaxSize = 0;
        } else if (!m_pData) {
            m_pData = std::make_unique<TElement[]>(static_cast<size_t>(newSize));   // value-initialised: zero
            m_nSize = m_nMaxSize = newSize;
        } else if (newSize <= m_nMaxSize) {
            if (newSize > m_nSize)
                std::memset(static_cast<void*>(&m_pData[m_nSize]), 0, sizeof(TElement) * (newSize - m_nSize));
            m_nSize = newSize;
        } else {
            const int64_t grown = static_cast<int64_t>(m_nMaxSize) + (m_nGrowBy > 0 ? m_nGrowBy : 0);
            const int newMax = static_cast<int>(std::min<int64_t>(std::max<int64_t>(newSize, grown), INT32_MAX));
            auto data = std::make_unique<TElement[]>(static_cast<size_t>(newMax));
            std::memcpy(static_cast<void*>(data.get()), m_pData.get(), sizeof(TElement) * m_nSize);
            m_pData = std::move(data);
            m_nSize = newSize;
            m_nMaxSize = newMax;
        }
    }

    void RemoveAll() { SetSize(0); }

    // Reallocates exactly the size (releases everything when the size is 0).
    void FreeExtra() {
        if (m_nSize == m_nMaxSize)
            return;
        if (m_nSize == 0) {
            m_pData.reset();
            m_nMaxSize = 0;
            return;
        }
        auto data = std::make_unique<TElement[]>(static_cast<size_t>(m_nSize));
        std::memcpy(static_cast<void*>(data.get()), m_pData.get(), sizeof(TElement) * m_nSize);
        m_pData = std::move(data);
        m_nMaxSize = m_nSize;
    }

    void RemoveAt(int index, int count = 1) {
        assert(index >= 0 && count >= 0 && index + count <= m_nSize);
        const int moveCount = m_nSize - (index + count);
        if (moveCount > 0)
            std::memmove(static_cast<void*>(&m_pData[index]), &m_pData[index + count], sizeof(TElement) * moveCount);
        m_nSize -= count;
    }

protected:
    CPlainArrayStorage() = default;
    CPlainArrayStorage(const CPlainArrayStorage& other) { CopyFrom(other); }
    CPlainArrayStorage& operator=(const CPlainArrayStorage& other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    void CopyFrom(const CPlainArrayStorage& other) {
        SetSize(other.m_nSize);
        if (other.m_nSize > 0)
            std::memcpy(static_cast<void*>(m_pData.get()), other.m_pData.get(), sizeof(TElement) * other.m_nSize);
    }

    void SetAtGrowElement(int index, const TElement& value) {
        assert(index >= 0);
        if (index >= m_nSize)
            SetSize(index + 1);
        m_pData[index] = value;
    }

    // Inserts `count` copies of value at index (an index at or past the end grows the array first).
    void InsertElements(int index, const TElement& value, int count) {
        assert(index >= 0 && count >= 0);
        if (count == 0)
            return;
        if (index >= m_nSize) {
            SetSize(index + count);
        } else {
            const int oldSize = m_nSize;
            SetSize(m_nSize + count);
            std::memmove(static_cast<void*>(&m_pData[index + count]), &m_pData[index],
                         sizeof(TElement) * (oldSize - index));
        }
        for (int i = 0; i < count; ++i)
            m_pData[index + i] = value;
    }

    void InsertArray(int index, const CPlainArrayStorage& other) {
        if (other.m_nSize == 0)
            return;
        if (&other == this) {
            const CPlainArrayStorage copy(other);
            InsertArray(index, copy);
            return;
        }
        InsertElements(index, other.m_pData[0], other.m_nSize);
        std::memcpy(static_cast<void*>(&m_pData[index]), other.m_pData.get(), sizeof(TElement) * other.m_nSize);
    }

    std::unique_ptr<TElement[]> m_pData;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

class CDoubleArray : public CObject, public CPlainArrayStorage<double> {
    QR_DECLARE_SERIAL(CDoubleArray)
public:
    CDoubleArray() = default;
    CDoubleArray(const CDoubleArray&) = default;
    CDoubleArray& operator=(const CDoubleArray&) = default;

    double GetAt(int index) const {
        assert(index >= 0 && index < m_nSize);
        return m_pData[index];
    }
    void SetAt(int index, double value) {
        assert(index >= 0 && index < m_nSize);
        m_pData[index] = value;
    }
    double& ElementAt(int index) {
        assert(index >= 0 && index < m_nSize);
        return m_pData[index];
    }
    double operator[](int index) const { return GetAt(index); }
    double& operator[](int index) { return ElementAt(index); }
    const double* GetData() const { return m_pData.get(); }
    double* GetData() { return m_pData.get(); }

    void SetAtGrow(int index, double value) { SetAtGrowElement(index, value); }
    int Add(double value) {
        const int index = m_nSize;
        SetAtGrow(index, value);
        return index;
    }
    void InsertAt(int index, double value, int count = 1) { InsertElements(index, value, count); }
    void InsertAt(int index, const CDoubleArray* pOther) { InsertArray(index, *pOther); }

    // Storing: a 16-bit count and the doubles (more than 65,535 values -> CArchiveException(badIndex)).
    // Loading: a 16-bit count, SetSize, the doubles.
    void Serialize(CArchive& ar) override;
};

// One date-index entry: a 16-bit packed word and a byte.
struct __attribute__((packed)) CDateIndexEntry {
    uint16_t word;
    uint8_t byte;
};
static_assert(sizeof(CDateIndexEntry) == 3);

class CDateIndexArray : public CObject, public CPlainArrayStorage<CDateIndexEntry> {
    QR_DECLARE_DYNAMIC(CDateIndexArray)
public:
    CDateIndexArray() = default;
    CDateIndexArray(const CDateIndexArray&) = default;
    CDateIndexArray& operator=(const CDateIndexArray&) = default;

    // Entries as numbers: the word in bits 0-15, the byte in bits 16-23.
    uint32_t GetAt(int index) const {
        assert(index >= 0 && index < m_nSize);
        return m_pData[index].word | (static_cast<uint32_t>(m_pData[index].byte) << 16);
    }
    const CDateIndexEntry& EntryAt(int index) const {
        assert(index >= 0 && index < m_nSize);
        return m_pData[index];
    }
    void SetAt(int index, uint32_t value) {
        assert(index >= 0 && index < m_nSize);
        m_pData[index] = ToEntry(value);
    }
    void SetAtGrow(int index, uint32_t value) { SetAtGrowElement(index, ToEntry(value)); }
    int Add(uint32_t value) {
        const int index = m_nSize;
        SetAtGrow(index, value);
        return index;
    }
    void InsertAt(int index, uint32_t value, int count = 1) { InsertElements(index, ToEntry(value), count); }
    void InsertAt(int index, const CDateIndexArray* pOther) { InsertArray(index, *pOther); }

    // Not part of documents: does nothing.
    void Serialize(CArchive& ar) override;

private:
    static CDateIndexEntry ToEntry(uint32_t value) {
        return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint8_t>((value >> 16) & 0xFF)};
    }
};
