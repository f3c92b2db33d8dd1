/*
 * Presents a long run of fixed-width records as one byte range, cut into sections that each have
 * their own spill buffer. Reads and writes pass through MapPosition, which compares the range with
 * the cached bounds of the current section and either stays there, maps its buffer again, or lets
 * ChangeSection swap buffers. The constructor fixes the section size and count once; later calls
 * only fill empty slots and move the current pointer, index and bounds, which must change
 * together.
 */
#include "input/tmpfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "common/message_sink.h"

namespace {

CMemMapOptions MakeOptions(uint32_t memoryLimit) {
    CMemMapOptions o;
    o.memoryLimit = memoryLimit;
    o.folderOrder = 0;
    o.prefix = "orv";
    o.growthStep = 0xFFFF;
    o.sectionMultiple = 0;
    o.reserveExact = false;
    return o;
}

// A buffer held in memory has no view to restore, so only a closed buffer outside memory
// qualifies; null answers false.
bool NeedsRemap(const CMemMapBuffer* b) {
    return b && !b->IsInMemory() && !b->IsMapped();
}

}  // namespace

const CMemMapOptions& CQrTmpFile::MemoryFirstOptions() {
    static const CMemMapOptions options = MakeOptions(0x100000);
    return options;
}

const CMemMapOptions& CQrTmpFile::FileOptions() {
    static const CMemMapOptions options = MakeOptions(0);
    return options;
}

CQrTmpFile::CQrTmpFile(uint16_t itemsPerRecord, uint32_t itemWidth, uint64_t recordCount)
    : m_nItemWidth(itemWidth), m_nItemsPerRecord(itemsPerRecord) {
    const uint32_t n = itemsPerRecord;
    m_nRecordWidth = n * itemWidth;
    const uint32_t r = m_nRecordWidth;
    // MakeOptions sets this to 0, so the one-section limit is kSectionBytes.
    const uint32_t multiple = MemoryFirstOptions().sectionMultiple;
    uint64_t sectionSize = multiple != 0 ? static_cast<uint64_t>(r) * multiple : kSectionBytes;
    const uint64_t total = static_cast<uint64_t>(r) * recordCount;

    // A zero record width makes total 0 and ends up here, which keeps the divisions by r below
    // from dividing by zero.
    if (total <= sectionSize || n == 0) {
        // One section: its buffer is sized for the expected records and lives in memory while small.
        const uint64_t items = n == 0 || recordCount == 0 ? 1 : n;
        const uint64_t records = n == 0 || recordCount == 0 ? 1 : recordCount;
        m_nSections = 1;
        m_sections.resize(1);
        m_sections[0] =
            std::make_unique<CMemMapBuffer>(0, 0, items * itemWidth * records, &MemoryFirstOptions());
        // The section spans the full 2 MB whatever the buffer's first size, so positions beyond
        // the expected records still map to section 0.
        m_nSectionSize = kSectionBytes;
    } else {
        // With r = 24, 87381 records fit and a section takes 2097144 bytes; 100000 records
        // (2400000 bytes) then give 1 + 1 = 2 sections.
        sectionSize = kSectionBytes > r ? static_cast<uint64_t>(r) * (kSectionBytes / r) : r;
        const uint64_t sections = total / sectionSize + 1;
        // The limit keeps each section index within the signed 32-bit m_nCurrentSection.
        if (sections > kMaxSections) throw CMemoryException();
        m_nSections = static_cast<uint32_t>(sections);
        try {
            m_sections.resize(m_nSections);
        } catch (const std::bad_alloc&) {
            throw CMemoryException();
        }
        m_nSectionSize = static_cast<uint32_t>(sectionSize);
        m_sections[0] = std::make_unique<CMemMapBuffer>(0, 0, m_nSectionSize, &FileOptions());
    }
    m_pCurrent = m_sections[0].get();
    m_nCurrentSection = 0;
    m_nSectionStart = 0;
    m_nSectionEnd = m_nSectionSize;
}

CQrTmpFile::~CQrTmpFile() = default;

std::string CQrTmpFile::FormatSectionMessage(uint64_t k, uint32_t sections) {
    char text[160];
    std::snprintf(text, sizeof text, "ChangeTmpSection\nSection: 0x%xH+%x\nSections: 0x%xH+%x",
                  static_cast<unsigned>(k >> 32), static_cast<unsigned>(k & 0xFFFFFFFFu), 0u, sections);
    return text;
}

void CQrTmpFile::ChangeSection() {
    // The section comes from m_nPosition alone, so MapPosition must store the position before
    // calling.
    const uint64_t k = m_nPosition / m_nSectionSize;
    if (k >= m_nSections) {
        // The current section stays as it is, so the store remains usable inside its sections.
        QrMessageBox(FormatSectionMessage(k, m_nSections), MB_OK);
        throw CMemoryException();
    }
    const auto index = static_cast<uint32_t>(k);
    // The old view is closed before the next is mapped, which keeps one section mapped at a time;
    // its buffer stays in the slot for a later Remap.
    if (m_pCurrent && static_cast<int64_t>(index) != m_nCurrentSection) m_pCurrent->Close();

    auto& slot = m_sections[index];
    if (slot) {
        if (NeedsRemap(slot.get())) slot->Remap();
    } else {
        slot = std::make_unique<CMemMapBuffer>(index, 0, m_nSectionSize, &FileOptions());
        // MakeReadOnly reaches only the buffers that exist when it runs, so one made later is
        // switched here.
        if (m_bReadOnly) slot->MakeReadOnly();
    }
    m_pCurrent = slot.get();
    m_nCurrentSection = static_cast<int32_t>(index);
    // Widened before multiplying: section 3000 of 2 MB starts at 6291456000, beyond 32 bits.
    m_nSectionStart = static_cast<uint64_t>(m_nSectionSize) * index;
    m_nSectionEnd = m_nSectionStart + m_nSectionSize;
}

uint64_t CQrTmpFile::MapPosition(uint64_t position, uint32_t length) {
    m_nPosition = position;
    // The last test catches a sum that wraps around 64 bits. The range must lie inside one
    // section, since it is never split.
    if (position < m_nSectionStart || position + length > m_nSectionEnd || position + length < position)
        ChangeSection();
    else if (NeedsRemap(m_pCurrent))
        m_pCurrent->Remap();
    return position - m_nSectionStart;
}

uint64_t CQrTmpFile::MapRows(uint64_t position, uint32_t span, uint64_t width) {
    MapPosition(position, span);
    // With the section end at 2097144, position 2097096, span 8 and width 24, 40 / 24 = 1 gives 2
    // rows.
    return m_nSectionEnd >= position + span && width > 0 ? 1 + (m_nSectionEnd - position - span) / width : 1;
}

uint8_t* CQrTmpFile::Locate(uint64_t position, uint32_t length) {
    const uint64_t offset = MapPosition(position, length);
    // Moving to another section closes this buffer, so the address must not be kept across such a
    // call.
    uint8_t* address = m_pCurrent->Reserve(offset, length);
    if (!address) throw CMemoryException();
    return address;
}

void CQrTmpFile::Write(const void* source, uint32_t length) {
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, -1, m_pCurrent->FileName());
    uint8_t* target = Locate(m_nPosition, length);
    std::memcpy(target, source, length);
    // Advanced only after the copy, so a failed Locate leaves the position where it was.
    m_nPosition += length;
}

void CQrTmpFile::Read(void* target, uint32_t length) {
    const uint8_t* source = Locate(m_nPosition, length);
    std::memcpy(target, source, length);
    m_nPosition += length;
}

void CQrTmpFile::ReadAt(uint64_t position, void* target, uint32_t length) {
    // Unlike Read, this leaves the store's position at the start of the range, not after it.
    const uint64_t offset = MapPosition(position, length);
    m_pCurrent->ReadAt(offset, target, length);
}

void CQrTmpFile::WriteAt(uint64_t position, const void* source, uint32_t length) {
    if (m_bReadOnly) throw CFileException(CFileException::accessDenied, -1, m_pCurrent->FileName());
    const uint64_t offset = MapPosition(position, length);
    m_pCurrent->WriteAt(offset, source, length);
}

void CQrTmpFile::MakeReadOnly() {
    if (m_bReadOnly) return;
    m_bReadOnly = 1;
    for (auto& section : m_sections) {
        if (!section) continue;
        // A closed section is mapped again read-only when it becomes current.
        section->MakeReadOnly();
    }
}
