// A text data file mapped read-only, with an index of record start offsets (8 bytes per record) so that
// any record can be fetched by number in constant time, however large the file.
//
// The index is built once per open by scanning for line feeds outside the text qualifier, or copied from
// another open file object that indexed the same unchanged file alike. A file that spans more than one 2 MB
// view is scanned by (processors − 1) worker threads when there are three or more processors (a UTF-16 file
// with a qualifier by one): each worker takes the next chunk of at least 1 MB in file order as it finishes
// one, while the opening thread joins the chunks' partial indexes in file order, so the result equals a
// single-threaded scan. One-byte code units are read from the file, not through the mapping, and compared
// sixteen at a time. The processor count can be set, so every path can be reached on any machine.
//
// UTF-16 files are scanned in whole 16-bit units at even offsets: a record ends after the unit 0x000A and
// the qualifier is matched as a unit, so no character is ever cut.
//
// Threads: one thread at a time (Open and BuildIndex start and join their own workers). The index lives in
// a sectioned temporary store that maps one section at a time, so even reading it moves the mapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/text_mapping.h"

class CQrTmpFile;
class CTextReaderUi;
class MessagePump;

// A record-offset index: one little-endian 64-bit offset per record. The index of a mapped file keeps its
// offsets in a sectioned temporary store (spill sections of 2 MB, made when first written, one mapped at
// a time); the partial index of a scan worker, which holds one chunk of one view, keeps them in memory.
class C_ASCII_MapTmpFile {
public:
    explicit C_ASCII_MapTmpFile(bool spill = false);
    virtual ~C_ASCII_MapTmpFile();
    C_ASCII_MapTmpFile(const C_ASCII_MapTmpFile&) = delete;
    C_ASCII_MapTmpFile& operator=(const C_ASCII_MapTmpFile&) = delete;

    // Records the capacity and makes an empty index (a new store). Appending beyond the capacity is the
    // memory exception.
    void CreateStore(uint64_t capacity);
    // Empties the index, keeping its store.
    void Reset();
    void Append(uint64_t offset);
    // Appends offsets[0, n) (n at most kBatch).
    void AppendBatch(const uint64_t* offsets, size_t n);
    void AppendAll(const C_ASCII_MapTmpFile& other);
    // Writes the offsets still buffered into the store and makes its sections read-only (after a build).
    void Finish();
    uint64_t Offset(uint64_t index) const;
    // Offsets [first, first + n) into out (n at most kBatch).
    void ReadOffsets(uint64_t first, size_t n, uint64_t* out) const;
    // Drops the store (a closed file).
    void ReleaseStore();
    // Goes through the offsets of an index kept in memory in order, each after `previous` (then set to the
    // last of them), and raises `longest` to the longest step between two of them; false when an offset
    // lies before the one before it or a step is longer than 2 GB (it then stops).
    bool MeasureSteps(uint64_t& previous, uint64_t& longest) const;
    uint64_t Count() const { return m_count; }
    uint64_t Capacity() const { return m_capacity; }

    static constexpr size_t kBatch =
        4096;  // offsets moved to or from the store at once (32 KB, never across a section)

private:
    void Flush();

    bool m_spill;
    std::unique_ptr<CQrTmpFile> m_store;
    std::vector<uint64_t> m_memory;  // memory kind: every offset; spill kind: the offsets not yet written
    uint64_t m_flushed = 0;          // spill kind: offsets written to the store
    uint64_t m_count = 0;
    uint64_t m_capacity = 0;
    bool m_finished = false;
};

class C_ASCII_MappedFile : public C_ASCII_MapTmpFile {
public:
    static constexpr uint64_t kViewBytes = 0x200000;
    // Files above this size show the record counter box while they are indexed.
    static constexpr uint64_t kCounterBoxSize = 1017728;

    C_ASCII_MappedFile();
    ~C_ASCII_MappedFile() override;

    // The number of processors the scan plans for (default: the machine's).
    void SetProcessorCount(unsigned n) { m_processors = n == 0 ? 1 : n; }
    // The user interface for the record counter box; none by default (no box, no cancel).
    void SetUi(CTextReaderUi* ui) { m_ui = ui; }
    // The event pump the waiting thread runs during the scan (default: the program's pump, which pumps
    // only when the scan was started on the interface thread).
    void SetMessagePump(MessagePump* pump) { m_pump = pump; }

    // The longest record read, in bytes with its line end.
    static constexpr uint64_t kLongestRecordBytes = 4u << 20;

    // Opens and maps the file and builds its index. encoding is the definition's (2 = UTF-16 LE);
    // qualifier the text qualifier as a character (0 for none). File errors, a record longer than
    // kLongestRecordBytes (invalidFile, EFBIG) and a cancelled count throw CFileException; a worker's failure
    // is rethrown here.
    void Open(const std::string& path, uint32_t encoding, char32_t qualifier);
    // The same, taking the index of `like` (another file object, open and indexed) instead of scanning when
    // both opened the same file unchanged and `like` was indexed for this encoding and qualifier: the
    // column detection and the reading open one file one after the other. Otherwise as Open.
    void Open(const std::string& path, uint32_t encoding, char32_t qualifier, const C_ASCII_MappedFile* like);
    void Close();
    // Rebuilds the index (for a changed qualifier).
    void BuildIndex(char32_t qualifier);

    uint32_t GetRecordCount() const { return static_cast<uint32_t>(Count()); }
    uint64_t GetRecordCount64() const { return Count(); }
    uint64_t GetFileSize() const { return m_map.Size(); }
    // Length of the longest record + 10.
    uint32_t GetLongestRecord() const { return m_longest; }
    int64_t GetModificationTime() const { return m_map.ModificationTime(); }
    // Throws the changed-file error when the file was written to since it was opened (CTextFileMapping).
    void CheckUnchanged() const { m_map.CheckUnchanged(); }
    uint32_t GetEncoding() const { return m_encoding; }
    // Whether the index was built for this encoding and qualifier over the file as it is now on disk (the
    // same file, unchanged since it was opened): then opening it again would give the same index.
    bool IndexFits(uint32_t encoding, char32_t qualifier) const {
        return m_map.IsUnchangedOnDisk() && encoding == m_encoding && qualifier == m_qualifier;
    }
    // Bytes per code unit of the scan: 2 for UTF-16, else 1.
    unsigned UnitWidth() const { return m_unit; }
    // Workers used by the last index build (0 when it ran on the calling thread alone).
    unsigned LastWorkerCount() const { return m_lastWorkers; }

    // The bytes of one record, ending in one line feed (supplied when missing); the carriage return before
    // that line feed is removed and every other carriage return becomes a space. For UTF-16 files all of
    // this is done in whole 16-bit units. A negative number gives true and an empty text; a number past the
    // last record gives false. A file shortened since it was mapped throws CFileException (endOfFile).
    bool ReadRecord(int64_t number, std::string& out) const;
    // The same for the record whose bytes are [start, end) of the file, as the record index gives them (the
    // next record's offset, or the file size after the last). The index itself is not read: workers that
    // were handed the offsets may read records at the same time.
    void ReadRecordBetween(uint64_t start, uint64_t end, std::string& out) const;
    // Bytes of the file read ahead by one reader: a run of records read in order is read from the file in
    // pieces of 256 KB, not copied out of the mapping record by record (which costs the page faults of
    // every pass again).
    struct CReadAhead {
        // The bytes read (`held` of them) and at least kRoom bytes more that are no part of the file (of
        // any value), so that a reader may look at the bytes of a record many at a time up to its end.
        std::string bytes;
        uint64_t start = 0;  // the file offset of bytes[0]
        size_t held = 0;
        // The end of the run of records the reader goes through next (0 when it is not known): a refill
        // reads no further than it (nor than a piece of 256 KB), so that a run which ends soon after a
        // piece does not read a whole piece more of which it uses a few records.
        uint64_t until = 0;
        static constexpr size_t kRoom = 64;
    };
    // ReadRecordBetween through `ahead`, which is refilled from `start` on when it does not hold the record.
    void ReadRecordBetween(uint64_t start, uint64_t end, std::string& out, CReadAhead& ahead) const;
    // The bytes [start, end) of the file as `ahead` holds them (refilled from `start` on, up to
    // `ahead.until` when that lies beyond `end`, when it does not), with CReadAhead::kRoom bytes readable
    // after them; nullptr for a range as long as a piece of 256 KB,
    // which is not read ahead.
    const char* HeldBytes(uint64_t start, uint64_t end, CReadAhead& ahead) const;
    // Lets the system drop the mapped pages that lie more than one view before the start of `record` from
    // the resident set (they are read again from the file when touched): a reading pass that goes through
    // a huge file once calls it as it advances. Answers the offset up to which pages were released.
    uint64_t ReleaseBefore(uint64_t record) const;
    // The raw bytes of a record as they lie in the file.
    std::string RawRecord(uint64_t number) const;

private:
    struct ScanPattern;
    bool LoneReturn(uint64_t offset, const unsigned char* next, const unsigned char* blockEnd) const;
    void ScanRange(uint64_t begin, uint64_t end, C_ASCII_MapTmpFile& target,
                   const ScanPattern& pattern) const;
    void ScanQualified(const ScanPattern& pattern);
    // The line feeds of [begin, end) for a scan with a one-byte qualifier, split by whether an even or an
    // odd number of qualifiers precedes them in the range; true when the range holds an odd number.
    bool ScanQualifiedRange(uint64_t begin, uint64_t end, C_ASCII_MapTmpFile& even, C_ASCII_MapTmpFile& odd,
                            unsigned char qualifier) const;
    void ScanParallel(const ScanPattern& pattern);
    bool ShowCount();
    // The raw bytes of a record into `out` (a file that shrank since it was mapped throws CFileException).
    void CopyRecord(uint64_t number, std::string& out) const;
    void CopyBytes(uint64_t start, uint64_t end, std::string& out) const;
    // The line-end rules of ReadRecord on copied record bytes.
    void EndRecord(std::string& out) const;
    // Sets the longest record from the index: fromOffsets reads the offsets back from the store; else the
    // steps the parallel join measured are taken (m_joinedLongest, m_joinedSound).
    void MeasureLongest(bool fromOffsets);
    // The 1-based line of the file on which the first record longer than kLongestRecordBytes starts (a line
    // ends at a line feed or at a carriage return without one); 0 when no record is that long.
    uint64_t LineOfLongRecord() const;
    // Copies the index and longest record of `like`, built for `qualifier` over the same file.
    void TakeIndex(const C_ASCII_MappedFile& like, char32_t qualifier);

    CTextFileMapping m_map;
    uint32_t m_encoding = 1;
    unsigned m_unit = 1;
    char32_t m_qualifier = 0;  // the qualifier of the last index build
    uint32_t m_longest = 0;
    unsigned m_processors;
    unsigned m_lastWorkers = 0;
    CTextReaderUi* m_ui = nullptr;
    MessagePump* m_pump = nullptr;
    bool m_counterShown = false;
    // Measured by the parallel scan's join as it appends: the longest step between two offsets of the
    // index, and whether the offsets rose throughout in steps of at most 2 GB.
    uint64_t m_joinedLongest = 0;
    bool m_joinedSound = true;
};
