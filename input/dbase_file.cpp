#include "input/dbase_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/exceptions.h"
#include "common/win32file.h"
#include "input/read_only_file.h"
#include "input/text_chars.h"

namespace {

constexpr uint16_t kBacklinkBytes = 264;

// Reads exactly n bytes at offset; false when the file ends first. System errors throw.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            throw CFileException(FileCauseFromErrno(err), err);
        }
        if (got == 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(b, e - b));
}

std::string_view FieldBytes(std::string_view rec, const CQrDbfColumn& c) {
    if (c.offset >= rec.size()) return {};
    return rec.substr(c.offset, std::min<size_t>(c.length, rec.size() - c.offset));
}

}  // namespace

CQrDbaseTable::~CQrDbaseTable() {
    Close();
}

void CQrDbaseTable::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool CQrDbaseTable::Open(const std::string& path) {
    Close();
    m_header = CQrFileHeader();
    m_refusal = kNone;  // the deleted-record bookkeeping stays: it describes the file's last reading
    struct stat st {};
    int fd = QrOpenFileForReading(path, st);
    m_fd = fd;
    m_fileSize = static_cast<uint64_t>(st.st_size);

    auto refuse = [this](Refusal why) {
        m_refusal = why;
        Close();
        return false;
    };
    unsigned char head[32];
    if (!ReadAt(m_fd, 0, head, sizeof head)) return refuse(kShortHeader);
    m_header.m_nVersion = head[0];
    m_header.m_nAnnouncedRecords = static_cast<uint32_t>(head[4] | (head[5] << 8) | (head[6] << 16)) |
                                   (static_cast<uint32_t>(head[7]) << 24);
    m_header.m_nHeaderLength = static_cast<uint16_t>(head[8] | (head[9] << 8));
    m_header.m_nRecordLength = static_cast<uint16_t>(head[10] | (head[11] << 8));
    if (m_header.m_nRecordLength == 0) return refuse(kZeroRecordLength);
    const uint32_t backlink = head[0] == 0x30 ? kBacklinkBytes : 0;
    if (m_header.m_nHeaderLength < 32 + backlink) return refuse(kBadHeaderLength);
    const uint32_t descriptors = (m_header.m_nHeaderLength - 32 - backlink) / 32;
    // The descriptors and the terminator must lie inside the file.
    if (32 + static_cast<uint64_t>(descriptors) * 32 + 1 > m_fileSize) return refuse(kShortDescriptors);

    uint32_t offset = 1;
    for (uint32_t d = 0; d < descriptors; ++d) {
        unsigned char desc[32];
        if (!ReadAt(m_fd, 32 + static_cast<uint64_t>(d) * 32, desc, sizeof desc))
            return refuse(kShortDescriptors);
        const uint16_t length = desc[16];
        if (offset + length > m_header.m_nRecordLength) return refuse(kFieldPastRecord);
        CQrDbfColumn c;
        c.descriptor = static_cast<uint16_t>(d);
        c.length = length;
        c.offset = static_cast<uint16_t>(offset);
        c.type = static_cast<char>(desc[11]);
        size_t nameLength = 0;
        while (nameLength < 10 && desc[nameLength] != 0) ++nameLength;
        c.name = qrtext::Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(desc), nameLength));
        offset += length;
        switch (c.type) {
            case 'C':
                c.sqlType = 1;
                break;
            case 'D':
                c.sqlType = 9;
                break;
            case 'F':
            case 'N':
                c.sqlType = 8;
                break;
            case 'L':
                c.sqlType = -7;
                break;
            default:
                continue;  // memo and other types make no column; their bytes still count
        }
        m_header.m_columns.push_back(std::move(c));
    }
    m_header.m_nFields = static_cast<uint16_t>(m_header.m_columns.size());
    unsigned char terminator = 0;
    if (!ReadAt(m_fd, 32 + static_cast<uint64_t>(descriptors) * 32, &terminator, 1) || terminator != 0x0D)
        return refuse(kNoTerminator);
    return true;
}

uint32_t CQrDbaseTable::GetFileRecordCount() const {
    if (m_header.m_nRecordLength == 0 || m_fileSize <= m_header.m_nHeaderLength) return 0;
    const uint64_t n = (m_fileSize - m_header.m_nHeaderLength) / m_header.m_nRecordLength;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

uint32_t CQrDbaseTable::GetExpectedRecordCountWhenCut() const {
    const uint32_t complete = GetFileRecordCount();
    uint64_t rest = 0;
    if (m_header.m_nRecordLength != 0 && m_fileSize > m_header.m_nHeaderLength)
        rest = (m_fileSize - m_header.m_nHeaderLength) % m_header.m_nRecordLength;
    bool partial = rest > 1;
    if (rest == 1 && m_fd >= 0) {
        // One byte after the last record: the end-of-file mark, or the start of a record cut off.
        unsigned char last = 0;
        partial = !ReadAt(m_fd, m_fileSize - 1, &last, 1) || last != 0x1A;
    }
    const uint64_t expected =
        std::max<uint64_t>(m_header.m_nAnnouncedRecords, static_cast<uint64_t>(complete) + (partial ? 1 : 0));
    return expected > complete ? static_cast<uint32_t>(std::min<uint64_t>(expected, UINT32_MAX)) : 0;
}

bool CQrDbaseTable::ReadFileRecord(uint32_t index, std::string& rec) const {
    rec.resize(m_header.m_nRecordLength);
    if (m_fd < 0) return false;
    const uint64_t at = m_header.m_nHeaderLength + static_cast<uint64_t>(index) * m_header.m_nRecordLength;
    return ReadAt(m_fd, at, rec.data(), rec.size());
}

std::string CQrDbaseTable::GetCharText(std::string_view rec, const CQrDbfColumn& c) {
    return qrtext::Windows1252ToUtf8(FieldBytes(rec, c));
}

std::string CQrDbaseTable::GetNumberText(std::string_view rec, const CQrDbfColumn& c) {
    std::string s;
    for (char ch : FieldBytes(rec, c))
        if (ch != ',') s.push_back(ch);
    return qrtext::Windows1252ToUtf8(TrimBlanks(s));
}

std::string CQrDbaseTable::GetDateText(std::string_view rec, const CQrDbfColumn& c) {
    const std::string_view f = FieldBytes(rec, c);
    if (TrimBlanks(f).empty()) return {};
    if (f.size() < 8) return qrtext::Windows1252ToUtf8(TrimBlanks(f));
    std::string s;
    s.append(f.substr(6, 2));
    s.append(f.substr(4, 2));
    s.append(f.substr(0, 4));
    return qrtext::Windows1252ToUtf8(TrimBlanks(s));
}

std::string CQrDbaseTable::GetLogicalText(std::string_view text) {
    std::string t = TrimBlanks(text);
    for (char& ch : t)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    static const char* const kYes[] = {"Y", "T", "TRUE", "ON", "YES", "1"};
    for (const char* y : kYes)
        if (t == y) return "Yes";
    return "No";
}

std::string CQrDbaseTable::GetColumnText(std::string_view rec, const CQrDbfColumn& c) {
    switch (c.type) {
        case 'D':
            return GetDateText(rec, c);
        case 'F':
        case 'N':
            return GetNumberText(rec, c);
        case 'L':
            return GetLogicalText(FieldBytes(rec, c));
        default:
            return GetCharText(rec, c);
    }
}

bool CQrDbaseTable::CountDeletedRecords() {
    m_nRecordCount = m_nDeleted = m_nFirstDeleted = m_nLastDeleted = 0;
    const uint32_t n = GetFileRecordCount();
    std::string rec;
    for (uint32_t i = 0; i < n; ++i) {
        if (!ReadFileRecord(i, rec)) return false;
        if (IsDeletedRecord(rec)) {
            if (m_nFirstDeleted == 0) m_nFirstDeleted = i + 1;
            m_nLastDeleted = i + 1;
            ++m_nDeleted;
        } else {
            ++m_nRecordCount;
        }
    }
    return true;
}

uint32_t CQrDbaseTable::FindFileRecord(uint32_t n) const {
    if (n == 0) return 0;
    if (m_nDeleted == 0 || n < m_nFirstDeleted) return n <= GetFileRecordCount() ? n : 0;
    if (static_cast<uint64_t>(m_nDeleted) + n > m_nLastDeleted)
        return static_cast<uint64_t>(m_nDeleted) + n <= GetFileRecordCount() ? n + m_nDeleted : 0;
    // Every record before the first deleted one counts: start there and count forward.
    uint32_t counted = m_nFirstDeleted - 1;
    std::string rec;
    const uint32_t total = GetFileRecordCount();
    for (uint32_t i = m_nFirstDeleted - 1; i < total; ++i) {
        if (!ReadFileRecord(i, rec)) return 0;
        if (IsDeletedRecord(rec)) continue;
        if (++counted == n) return i + 1;
    }
    return 0;
}
