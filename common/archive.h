// The document archive: reads and writes the program's binary document format.
//
// A CArchive either stores (writes) or loads (reads) over a CArchiveStream: a memory buffer
// (CMemoryArchiveStream) or a file (CFileArchiveStream). Layout conventions, all little-endian:
//   - primitives: operator<< / operator>> on fixed-width integers, float and double (1, 2, 4, 8 bytes).
//     Use the fixed-width types: `long` is 8 bytes here.
//   - strings (WriteString / ReadString, or << and >> on std::string): a length, then the characters.
//     Length ladder: below 255 one byte; below 0xFFFE `FF` + WORD; else `FF FF FF` + DWORD (and
//     `FF FF FF FF FF FF FF` + QWORD when reading). A string whose characters all have a Windows-1252 byte is
//     written in Windows-1252; any other string is written as UTF-16LE behind the Unicode tag `FF FE FF`,
//     its length counted in UTF-16 units. Untagged strings read as Windows-1252. Inside the program, text is
//     UTF-8.
//   - the framework count (WriteCount / ReadCount): WORD below 0xFFFF, else `FF FF` + DWORD
//     (`FF FF FF FF FF FF` + QWORD when reading).
//   - objects (WriteObject / ReadObject): a null object is WORD 0; an object of a class not yet in this
//     archive is `FF FF`, the class's schema (WORD), its name's length (WORD, below 64) and name, then the
//     object's own data (its Serialize); a known class is WORD 0x8000|index before the object's data; an
//     object already written is WORD index. Classes and objects share one index map per archive, numbered
//     from 1 in the order they first appear. Indexes of 0x7FFF and above use the long forms `FF 7F` + DWORD
//     (0x80000000|index for a class, index for an object).
//   - m_nObjectSchema starts at 0xFFFFFFFF. While ReadObject runs an object's Serialize it holds the schema
//     stored with that object; a document's own piece sets it to the document's count width (0, 32, 64)
//     before its counted pieces, and the archive count functions below read it.
//
// Failures throw CArchiveException with the archive's file name: endOfFile (3) when a typed read runs past
// the end, badIndex (5) for an object or class index that is not in the map or a count that the document
// cannot hold, badClass (6) for an unknown class name or an object of an unexpected class, badSchema (7) for
// a schema the class does not know; genericException (1) for other damage. Raw Read(buf, n) returns short at
// the end instead. A stream's own failures (disk full, unreadable file) throw CFileException.
//
// Every count read from a file must be checked with CheckCount before anything is allocated from it, so that
// a damaged document raises the archive exception rather than a crash or a huge allocation.
//
// Ownership: ReadObject returns a new object that the caller owns. An object that the file refers to twice
// comes back as the same pointer both times: whoever keeps the first owns it. A reader that owns what it
// reads uses ReadOwnedObject, which refuses such a second reference.
//
// Threading: an archive and its stream belong to one thread at a time. The class registry it reads from
// (common/object.h) is safe to share.
#pragma once

#include "common/object.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Where an archive's bytes come from or go to.
class CArchiveStream {
public:
    virtual ~CArchiveStream() = default;
    // Reads up to n bytes; returns fewer only at the end of the data.
    virtual size_t Read(void* buffer, size_t n) = 0;
    virtual void Write(const void* buffer, size_t n) = 0;
    // Position of the next byte read or written, and the length of all data (written data included).
    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetLength() const = 0;
    virtual void SeekToBegin() = 0;
    // Makes written data durable where that means anything.
    virtual void Flush() {}
    // The file's path for messages; empty for memory.
    virtual std::string GetFilePath() const { return {}; }
    // Reads n bytes from `offset` of the data as written so far (written data is passed on first) without
    // moving the position; false when they cannot all be had.
    virtual bool ReadAt(uint64_t /*offset*/, void* /*buffer*/, size_t /*n*/) { return false; }
    // Lends the bytes that follow the position where the stream holds them in memory, without moving it: up
    // to `want` of them, fewer only at the end of the data or beyond what the stream holds at once (a file
    // stream's buffer); none from a stream that holds none (the default). Valid until the stream is next
    // used. Skip(n) then moves the position past n of the bytes lent.
    virtual std::span<const uint8_t> Peek(size_t /*want*/) { return {}; }
    virtual void Skip(size_t /*n*/) {}
};

// A growable memory buffer.
class CMemoryArchiveStream : public CArchiveStream {
public:
    CMemoryArchiveStream() = default;
    explicit CMemoryArchiveStream(std::vector<uint8_t> data) : m_data(std::move(data)) {}

    size_t Read(void* buffer, size_t n) override;
    void Write(const void* buffer, size_t n) override;
    uint64_t GetPosition() const override { return m_position; }
    uint64_t GetLength() const override { return m_data.size(); }
    void SeekToBegin() override { m_position = 0; }
    std::span<const uint8_t> Peek(size_t want) override;
    void Skip(size_t n) override;

    const std::vector<uint8_t>& GetData() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    size_t m_position = 0;
};

// A file opened for reading (an existing file) or for writing (created or truncated, mode 0666 & umask).
// Reads and writes are buffered; Close (or the destructor, which cannot report failures) writes what is
// left. Failures throw CFileException with the system error and the path.
class CFileArchiveStream : public CArchiveStream {
public:
    enum OpenMode { openRead, openWrite };
    CFileArchiveStream(const std::string& path, OpenMode mode);
    ~CFileArchiveStream() override;
    CFileArchiveStream(const CFileArchiveStream&) = delete;
    CFileArchiveStream& operator=(const CFileArchiveStream&) = delete;

    size_t Read(void* buffer, size_t n) override;
    void Write(const void* buffer, size_t n) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    void SeekToBegin() override;
    void Flush() override;
    std::string GetFilePath() const override { return m_path; }
    // Through the stream's own descriptor (a file written is opened for reading too): the bytes as the file
    // holds them, without opening it again.
    bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
    // A file read: lends its buffer, refilled first when it holds fewer than `want` bytes (up to its size).
    std::span<const uint8_t> Peek(size_t want) override;
    void Skip(size_t n) override;
    // Writes what is buffered, syncs a written file and closes it.
    void Close();

private:
    void WriteBuffered();
    [[noreturn]] void ThrowErrno(int error) const;
    // One read of up to n bytes from the file, again when a signal breaks in: 0 at its end; a failure throws.
    size_t ReadSome(uint8_t* into, size_t n) const;

    std::string m_path;
    OpenMode m_mode;
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferPos = 0;   // reading: next byte in m_buffer; writing: bytes buffered
    size_t m_bufferEnd = 0;   // reading: valid bytes in m_buffer
    uint64_t m_filePos = 0;   // position of the descriptor
    uint64_t m_fileLength = 0;
};

// Asks the user for a data file that has moved (the document's open-data dialog). A document lends one to
// the archive it is read from (CArchive::m_pMovedFilePrompt).
class CQrDataFilePrompt {
public:
    virtual ~CQrDataFilePrompt() = default;
    // Shows the dialog starting from path; true with the chosen path when the user picked a file.
    virtual bool PromptForDataFile(std::string& path) = 0;
};

// What a document tells the archives that read and write it: how wide its counts are, the largest count it
// accepts and the version of the file read last. The document class derives from this (or holds one) and
// links it to its archives through CArchive::m_pDocument.
struct CArchiveDocument {
    uint32_t m_nCountWidth = 0;            // 0, 32 or 64
    int32_t m_nLargestCount = 5'000'000;   // 5,000,000, 2,147,483,647 or 500,000
    uint32_t m_nVersion = 0;               // low 12 bits of the format word of the file read last
    bool m_bLoading = false;               // true while a document file is being read
};

// Where CArchive::ReadStringAppend puts the characters it reads: Extend(n) makes room for n more at the end
// of the caller's text and answers where they go; Shorten(n) takes the last n back.
class CArchiveTextSink {
public:
    virtual char* Extend(size_t n) = 0;
    virtual void Shorten(size_t n) = 0;

protected:
    ~CArchiveTextSink() = default;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CArchiveStream& stream, Mode mode, CArchiveDocument* pDocument = nullptr);
    // A storing archive writes its stream's buffer on destruction when Close was not called; failures there
    // are lost, so call Close to see them.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CArchiveStream& GetFile() const { return m_stream; }
    // Flushes the stream of a storing archive. The archive is not used afterwards.
    void Close();
    void Flush();

    // Raw bytes. Read returns short at the end of the data (no exception).
    size_t Read(void* buffer, size_t n);
    void Write(const void* buffer, size_t n);
    // Reads exactly n bytes or throws endOfFile.
    void ReadExact(void* buffer, size_t n);
    // Loading: the bytes that follow the position, lent from the stream's memory without moving it (up to
    // `want`; see CArchiveStream::Peek), so that a reader of many small values can take them in place rather
    // than a read call each; Skip(n) then moves past the n of them it took, and the rest is read as ever.
    // The bytes lent are valid until the archive is next used.
    std::span<const uint8_t> Peek(size_t want);
    void Skip(size_t n);

    // Primitives, little-endian.
    CArchive& operator<<(uint8_t v) { return WriteLE(v); }
    CArchive& operator<<(int8_t v) { return WriteLE(v); }
    CArchive& operator<<(char v) { return WriteLE(v); }
    CArchive& operator<<(uint16_t v) { return WriteLE(v); }
    CArchive& operator<<(int16_t v) { return WriteLE(v); }
    CArchive& operator<<(uint32_t v) { return WriteLE(v); }
    CArchive& operator<<(int32_t v) { return WriteLE(v); }
    CArchive& operator<<(uint64_t v) { return WriteLE(v); }
    CArchive& operator<<(int64_t v) { return WriteLE(v); }
    CArchive& operator<<(float v) { return WriteLE(v); }
    CArchive& operator<<(double v) { return WriteLE(v); }
    CArchive& operator<<(bool) = delete;   // write an explicit width (int32_t for a BOOL)
    CArchive& operator>>(uint8_t& v) { return ReadLE(v); }
    CArchive& operator>>(int8_t& v) { return ReadLE(v); }
    CArchive& operator>>(char& v) { return ReadLE(v); }
    CArchive& operator>>(uint16_t& v) { return ReadLE(v); }
    CArchive& operator>>(int16_t& v) { return ReadLE(v); }
    CArchive& operator>>(uint32_t& v) { return ReadLE(v); }
    CArchive& operator>>(int32_t& v) { return ReadLE(v); }
    CArchive& operator>>(uint64_t& v) { return ReadLE(v); }
    CArchive& operator>>(int64_t& v) { return ReadLE(v); }
    CArchive& operator>>(float& v) { return ReadLE(v); }
    CArchive& operator>>(double& v) { return ReadLE(v); }
    CArchive& operator>>(bool&) = delete;

    // Strings (UTF-8 inside; see the header comment for the stored forms).
    void WriteString(std::string_view text);
    std::string ReadString();
    // ReadString's text appended to the sink's, with no string of its own: a Windows-1252 string of ASCII
    // characters alone (most are) is read straight into place. On a failure the sink is left as it was.
    void ReadStringAppend(CArchiveTextSink& sink);
    CArchive& operator<<(const std::string& text) {
        WriteString(text);
        return *this;
    }
    CArchive& operator<<(const char* text) {
        WriteString(text);
        return *this;
    }
    CArchive& operator>>(std::string& text) {
        text = ReadString();
        return *this;
    }

    // The framework's count: WORD, or FF FF + DWORD.
    void WriteCount(uint64_t count);
    uint64_t ReadCount();

    // Objects and classes with the shared index map.
    void WriteObject(const CObject* pObject);
    // Reads an object that must be of the requested class or derived from it (null: any class). Returns null
    // for a stored null object.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    // Reads an object that the caller is going to own: like ReadObject, but a reference to an object read
    // before (which has its owner already) throws badIndex, so that a damaged document can never give one
    // object two owners.
    CObject* ReadOwnedObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    // Reads a class reference (a new or known class); its stored schema goes to *pSchema. Where an object
    // reference stands instead, returns null with the object's index in *pObTag (0 for null), or throws
    // badIndex when pObTag is null.
    const CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, uint32_t* pSchema = nullptr,
                                   uint32_t* pObTag = nullptr);

    // The schema of the object being read, which is then forgotten (m_nObjectSchema becomes 0xFFFFFFFF).
    uint32_t GetObjectSchema();

    // Bytes a loading archive can still read (0 for a storing archive).
    uint64_t GetBytesRemaining() const;
    // The largest count the linked document accepts; 0x7FFFFFFF without a document.
    uint32_t GetLargestCount() const;
    // Refuses a count read from the file before anything is allocated for it: above the document's largest
    // count -> badIndex; more elements of at least `minBytesPerElement` bytes than the data still holds ->
    // endOfFile.
    void CheckCount(uint64_t count, uint64_t minBytesPerElement);
    // Same, checking only the bytes that remain (for counts that are not limited by the document).
    void CheckBytesAvailable(uint64_t count, uint64_t minBytesPerElement);

    [[noreturn]] void ThrowArchiveException(int cause) const;

    uint32_t m_nObjectSchema = 0xFFFFFFFFu;
    CArchiveDocument* m_pDocument = nullptr;
    std::string m_strFileName;
    // While a document is read: the prompt through which the pieces that name a file of their own (the
    // database file of joined tables) let the user find it when it has moved (null: nobody can be asked).
    CQrDataFilePrompt* m_pMovedFilePrompt = nullptr;

private:
    template <class T>
    CArchive& WriteLE(T value);
    template <class T>
    CArchive& ReadLE(T& value);
    void WriteStringLength(uint64_t length);
    uint64_t ReadStringLength(bool& unicode);
    void CheckStoring() const;
    void CheckLoading() const;
    uint32_t NextMapIndex();
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested, bool owned);

    struct LoadEntry {
        const CRuntimeClass* pClass = nullptr;   // a class entry
        CObject* pObject = nullptr;              // an object entry
        uint32_t nSchema = 0;                    // stored schema of a class entry
    };

    CArchiveStream& m_stream;
    Mode m_mode;
    bool m_bClosed = false;
    uint32_t m_nMapCount = 1;   // index 0 is the null object
    std::unordered_map<const void*, uint32_t> m_storeMap;   // classes and objects written so far
    std::vector<LoadEntry> m_loadArray;                      // entries read so far, index = map index
};

template <class T>
CArchive& CArchive::WriteLE(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t bytes[sizeof(T)];
    __builtin_memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    Write(bytes, sizeof(T));
    return *this;
}

template <class T>
CArchive& CArchive::ReadLE(T& value) {
    uint8_t bytes[sizeof(T)];
    ReadExact(bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    __builtin_memcpy(&value, bytes, sizeof(T));
    return *this;
}

// Object pointers: `ar << pField` and `ar >> pField` (the pointer's class is the requested class).
inline CArchive& operator<<(CArchive& ar, const CObject* pObject) {
    ar.WriteObject(pObject);
    return ar;
}
template <class T>
    requires std::is_base_of_v<CObject, T>
CArchive& operator>>(CArchive& ar, T*& pObject) {
    pObject = static_cast<T*>(ar.ReadObject(T::GetThisClass()));
    return ar;
}
inline CArchive& operator>>(CArchive& ar, CObject*& pObject) {
    pObject = ar.ReadObject(nullptr);
    return ar;
}

// Document integers whose width follows the archive's m_nObjectSchema (see the header comment).
//   ArchiveCountBytes: the bytes a Count / Unsigned reader takes, 8 or 4.
//   Count / Unsigned / Long writers: always 32 bits.
//   Count / Unsigned readers: 64 bits when the archive has a document and m_nObjectSchema is 64, else 32.
//   A 64-bit value whose high half, taken as signed, is above zero throws badIndex; otherwise the low half
//   is the value.
//   ShortOrLong: written as 32 bits when m_nObjectSchema is 32 or 64, else 16 bits (returns the value
//   written, cut to 16 bits in the short form); read as 16 bits unless m_nObjectSchema is 32 or 64, as 64
//   bits when it is 64 and the archive has a document, else 32 bits.
//   LongOrEscaped reader: 32 bits; the value 0x8000000A means 64 more bits follow, whose low half is the
//   value.
void WriteArchiveCount(CArchive& ar, uint32_t value);
void WriteArchiveUnsigned(CArchive& ar, uint32_t value);
void WriteArchiveLong(CArchive& ar, int32_t value);
inline size_t ArchiveCountBytes(const CArchive& ar) {
    return ar.m_pDocument != nullptr && ar.m_nObjectSchema == 64 ? 8 : 4;
}
uint32_t ReadArchiveCount(CArchive& ar);
uint32_t ReadArchiveUnsigned(CArchive& ar);
uint32_t WriteArchiveShortOrLong(CArchive& ar, uint32_t value);
uint32_t ReadArchiveShortOrLong(CArchive& ar);
uint32_t ReadArchiveLongOrEscaped(CArchive& ar);

inline void ReadArchiveCount(CArchive& ar, uint32_t& value) { value = ReadArchiveCount(ar); }
inline void ReadArchiveCount(CArchive& ar, int32_t& value) { value = static_cast<int32_t>(ReadArchiveCount(ar)); }
inline void ReadArchiveUnsigned(CArchive& ar, uint32_t& value) { value = ReadArchiveUnsigned(ar); }
inline void ReadArchiveShortOrLong(CArchive& ar, uint32_t& value) { value = ReadArchiveShortOrLong(ar); }
inline void ReadArchiveLongOrEscaped(CArchive& ar, uint32_t& value) { value = ReadArchiveLongOrEscaped(ar); }
