// Sectioned temporary stores: a long sequence of fixed-width records kept outside the ordinary heap.
//
// The analysis context keeps the loaded values of the analysed table in three of them (2-byte value codes
// of the categorical fields, 8-byte numbers and 2-byte interval codes of the numeric fields); the text
// index keeps its record offsets in one; other parts keep working tables in them. A store is cut into
// sections of about 2 MB, each one spill buffer (CMemMapBuffer) made the first time the section is touched;
// at most one section of a store is mapped at a time, so a store of many gigabytes costs the process only
// one section of address space.
//
// Geometry: record width r = items per record x item width. One section when the expected bytes are at
// most 2 MB (or a record has no items): its buffer is sized for the expected records and may grow up to
// 2 MB, no further. Otherwise every section holds a whole number of records (r x floor(2 MB / r), or one
// record when r >= 2 MB) and the table has floor(total / section size) + 1 sections. Records may be written
// beyond the expected count up to the end of the last section; a position past it shows the section
// message and throws CMemoryException.
//
// Reading and writing: set m_nPosition (record index x record width), then MapPosition + the current
// buffer's Reserve (or Locate, which does both), or Write (copies and advances).
//
// Threading: no lock; one thread uses a store at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/object.h"

class CMemMapBuffer;
struct CMemMapOptions;

class CQrTmpFile : public CObject {
public:
    static constexpr uint32_t kSectionBytes = 0x200000;  // 2 MB
    static constexpr uint32_t kMaxSections = 0x7FFFFFFE;

    // itemsPerRecord: the number of items of one record (fields of the store's kind); itemWidth: bytes of
    // one item; recordCount: the records the caller expects. Makes the first section at once. Throws
    // CMemoryException when the section count is out of range or memory runs out; spill-buffer failures
    // pass through.
    CQrTmpFile(uint16_t itemsPerRecord, uint32_t itemWidth, uint64_t recordCount);
    ~CQrTmpFile() override;
    CQrTmpFile(const CQrTmpFile&) = delete;
    CQrTmpFile& operator=(const CQrTmpFile&) = delete;

    // Makes the section that holds [position, position + length) current when it is not, or maps the
    // current one again when it was closed. Returns position - section start. The position is also taken
    // as the store's position.
    uint64_t MapPosition(uint64_t position, uint32_t length);
    // MapPosition for the `span` first bytes of the row at `position`, answering how many rows of `width`
    // bytes lie in the section from that row on, each reached as far as its `span` first bytes (one at
    // least): the rows a run may reach at one address.
    uint64_t MapRows(uint64_t position, uint32_t span, uint64_t width);
    // MapPosition followed by the current buffer's Reserve: the address of `length` bytes at `position`.
    // A null address is a memory exception.
    uint8_t* Locate(uint64_t position, uint32_t length);
    // Copies `length` bytes to the store's position and advances the position by `length`. A store made
    // read-only refuses writes (CFileException, access denied).
    void Write(const void* source, uint32_t length);
    // Copies `length` bytes from the store's position and advances the position (a convenience of the
    // walks and tests; the bytes are read in place through Locate otherwise).
    void Read(void* target, uint32_t length);
    // Copy `length` bytes at `position` (inside one section, which becomes current) out of the store or
    // into it through the section's file rather than its view (CMemMapBuffer::ReadAt): for runs of rows
    // that are touched once, where a page fault per page would cost more than the copy.
    void ReadAt(uint64_t position, void* target, uint32_t length);
    void WriteAt(uint64_t position, const void* source, uint32_t length);
    // Makes the section that holds the current position current; past the last section: the section
    // message in an OK box, then CMemoryException.
    void ChangeSection();
    // Switches every existing section to a read-only view (once).
    void MakeReadOnly();
    // Back to the first record (the stores are rewound between reading batches).
    void Rewind() { m_nPosition = 0; }

    uint32_t GetItemWidth() const { return m_nItemWidth; }
    uint32_t GetRecordWidth() const { return m_nRecordWidth; }
    uint16_t GetItemsPerRecord() const { return m_nItemsPerRecord; }
    uint32_t GetSectionSize() const { return m_nSectionSize; }
    uint32_t GetSectionCount() const { return m_nSections; }
    int32_t GetCurrentSectionIndex() const { return m_nCurrentSection; }
    uint64_t GetSectionStart() const { return m_nSectionStart; }
    uint64_t GetSectionEnd() const { return m_nSectionEnd; }
    bool IsReadOnly() const { return m_bReadOnly != 0; }
    // The current section's buffer (never null after construction).
    CMemMapBuffer* GetCurrentBuffer() const { return m_pCurrent; }
    // A section's buffer, or null when the section was never touched.
    CMemMapBuffer* GetSectionBuffer(uint32_t k) const {
        return k < m_sections.size() ? m_sections[k].get() : nullptr;
    }

    // The text of the section message for section k of `sections`.
    static std::string FormatSectionMessage(uint64_t k, uint32_t sections);

    // The spill-buffer options of all stores: memory first (single-section stores) and file (sections of
    // multi-section stores).
    static const CMemMapOptions& MemoryFirstOptions();
    static const CMemMapOptions& FileOptions();

    // Byte offset of the next read or write; callers set it directly.
    uint64_t m_nPosition = 0;

private:
    CMemMapBuffer* m_pCurrent = nullptr;
    std::vector<std::unique_ptr<CMemMapBuffer>> m_sections;
    uint32_t m_nSections = 1;
    uint32_t m_nItemWidth = 0;
    uint32_t m_nRecordWidth = 0;
    uint8_t m_bReadOnly = 0;
    uint16_t m_nItemsPerRecord = 0;
    uint64_t m_nSectionStart = 0;
    uint64_t m_nSectionEnd = 0;
    uint32_t m_nSectionSize = kSectionBytes;
    int32_t m_nCurrentSection = 0;
};

// A store of 2-byte value codes (categorical values, interval codes).
class CQrQualTmpFile : public CQrTmpFile {
public:
    using CQrTmpFile::CQrTmpFile;
};

// A store of 8-byte numbers.
class CQrQuantTmpFile : public CQrTmpFile {
public:
    using CQrTmpFile::CQrTmpFile;
};
