// The text record engine's records: the engine itself, the record index of the mapped file (data and
// physical record numbers), the decoding of a record from the file's encoding, the string replacement, the
// record as the preview shows it, and the warnings with their log.
#include "input/text_record_engine.h"

#include <algorithm>
#include <cstring>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"

namespace {

constexpr size_t kMaxRecentWarnings = 1000;

// The bytes of physical record `physical` of a UTF-8 file without the byte-order mark the file may begin
// with.
std::string_view WithoutUtf8Mark(std::string_view bytes, uint64_t physical) {
    if (physical == 0 && bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        bytes.remove_prefix(3);
    return bytes;
}

}  // namespace

std::string FormatMessageText(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char k = format[i + 1];
            if (k == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (k == 's' || k == 'd') {
                if (next < args.size()) out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        out.push_back(format[i]);
    }
    return out;
}

int CheckSpecialValues(const std::string& special, const std::string& replacement) {
    const std::u32string s = Utf8ToU32(qrtext::TrimSpaces(special));
    const std::u32string r = Utf8ToU32(qrtext::TrimSpaces(replacement));
    if (s == r && !s.empty()) return 64047;
    if (s.size() < r.size()) return 64046;
    return 0;
}

std::string PadReplacement(const std::string& special, const std::string& replacement) {
    std::u32string r = Utf8ToU32(replacement);
    const size_t n = Utf8ToU32(special).size();
    if (r.size() < n) r.append(n - r.size(), U' ');
    return U32ToUtf8(r);
}

CTextRecordEngine::CTextRecordEngine(C_ASCII_File_Settings& settings, CTextReaderUi* ui)
    : m_settings(settings), m_ui(ui), m_regional(CTextRegional::ForDefinition(settings)) {
    m_file.SetUi(ui);
}

CTextRecordEngine::CTextRecordEngine(C_ASCII_File_Settings& settings, const CTextRecordEngine& fileOf)
    : m_settings(settings),
      m_ui(nullptr),
      m_source(fileOf.m_source),
      m_keepWarnings(true),
      m_regional(fileOf.m_regional),
      m_recordLimit(fileOf.m_recordLimit) {}

CTextRecordEngine::~CTextRecordEngine() {
    if (m_log.is_open()) m_log.close();
}

void CTextRecordEngine::OpenFile(const std::string& path, const CTextRecordEngine* like) {
    m_file.Open(path, m_settings.m_nEncoding, m_settings.m_cQualifier, like ? &like->m_file : nullptr);
}

uint32_t CTextRecordEngine::GetDataRecordCount() const {
    const uint64_t physical = m_source->GetRecordCount64();
    const auto& skipped = m_settings.SkippedRecords();
    uint64_t inside = 0;
    uint64_t previous = UINT64_MAX;
    for (uint32_t n : skipped) {
        if (n < physical && n != previous) ++inside;
        previous = n;
    }
    return static_cast<uint32_t>(physical - inside);
}

uint64_t CTextRecordEngine::DataToPhysical(uint32_t dataNumber) const {
    const auto& skipped = m_settings.SkippedRecords();
    int64_t i = m_settings.FindSkipped(dataNumber);
    uint64_t physical = static_cast<uint64_t>(dataNumber) + static_cast<uint64_t>(i + 1);
    // Entries repeated in a hand-made list count once.
    for (int64_t k = 1; k <= i; ++k)
        if (skipped[static_cast<size_t>(k)] == skipped[static_cast<size_t>(k - 1)]) --physical;
    size_t next = static_cast<size_t>(i + 1);
    while (next < skipped.size() && skipped[next] <= physical) {
        if (next == 0 || skipped[next] != skipped[next - 1]) ++physical;
        ++next;
    }
    return physical;
}

bool CTextRecordEngine::ReadRecordBytes(uint64_t physical) const {
    std::string& bytes = m_rawBuffer;
    if (m_offsets) {
        // A worker's engine never reads the index: a record outside the offsets it was handed is not read.
        if (physical < m_offsetsFirst || physical - m_offsetsFirst + 1 >= m_offsets->size()) return false;
        const size_t i = static_cast<size_t>(physical - m_offsetsFirst);
        m_source->ReadRecordBetween((*m_offsets)[i], (*m_offsets)[i + 1], bytes, m_readAhead);
        return true;
    }
    return m_source->ReadRecord(static_cast<int64_t>(physical), bytes);
}

bool CTextRecordEngine::DecodeRecord(uint64_t physical, std::u32string& out) const {
    out.clear();
    if (!ReadRecordBytes(physical)) return false;
    DecodeRawBuffer(physical, out);
    return true;
}

bool CTextRecordEngine::AsciiBytesAreText() const {
    if (!m_settings.m_strSpecial.empty()) return false;
    const int encoding = static_cast<int>(m_settings.m_nEncoding);
    if (encoding == kEncodingUtf8) return true;
    if (encoding == kEncodingUtf16) return false;
    // A single-byte code page whose first half is ASCII (asked once per encoding).
    if (m_asciiCodePage.first != encoding) {
        const qrtext::CSingleByteCodePage& cp =
            encoding == kEncodingOem ? qrtext::OemCodePage() : qrtext::Windows1252();
        bool same = true;
        for (unsigned b = 0; b < 0x80 && same; ++b) same = cp.Decode(static_cast<unsigned char>(b)) == b;
        m_asciiCodePage = {encoding, same};
    }
    return m_asciiCodePage.second;
}

std::string_view CTextRecordEngine::AsciiRecordBytes(uint64_t physical) const {
    if (!AsciiBytesAreText()) return {};
    std::string_view v(m_rawBuffer);
    if (m_settings.m_nEncoding == kEncodingUtf8) v = WithoutUtf8Mark(v, physical);
    // A byte with its high bit set makes the record one to decode.
    return QrIsAscii(v) ? v : std::string_view();
}

bool CTextRecordEngine::GetRawRecord(uint64_t physical, std::u32string& text, std::string_view& bytes,
                                     bool takesBytes) {
    bytes = {};
    text.clear();
    if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return false;
    if (!ReadRecordBytes(physical)) return false;
    if (takesBytes) {
        // The record's bytes without their line feed, when they are its characters.
        if (const std::string_view ascii = AsciiRecordBytes(physical); !ascii.empty()) {
            bytes = ascii.substr(0, ascii.size() - 1);
            return true;
        }
    }
    DecodeRawBuffer(physical, text);
    if (!text.empty()) text.pop_back();
    ApplyReplacement(text, true);
    return true;
}

void CTextRecordEngine::DecodeRawBuffer(uint64_t physical, std::u32string& out) const {
    const std::string& bytes = m_rawBuffer;
    out.clear();
    out.reserve(bytes.size() + 1);
    switch (m_settings.m_nEncoding) {
        case kEncodingUtf16: {
            size_t p = 0;
            if (physical == 0 && bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                static_cast<unsigned char>(bytes[1]) == 0xFE)
                p = 2;
            const size_t n = bytes.size() - 2;  // without the final line feed unit
            for (; p + 2 <= n; p += 2) {
                char32_t u =
                    static_cast<unsigned char>(bytes[p]) | (static_cast<unsigned char>(bytes[p + 1]) << 8);
                if (u >= 0xD800 && u <= 0xDBFF && p + 4 <= n) {
                    char32_t lo = static_cast<unsigned char>(bytes[p + 2]) |
                                  (static_cast<unsigned char>(bytes[p + 3]) << 8);
                    if (lo >= 0xDC00 && lo <= 0xDFFF) {
                        out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                        p += 2;
                        continue;
                    }
                }
                if (u >= 0xD800 && u <= 0xDFFF) u = kReplacementChar;
                out.push_back(u);
            }
            out.push_back(U'\n');
            break;
        }
        case kEncodingUtf8: {
            AppendUtf8AsU32(out, WithoutUtf8Mark(bytes, physical));
            break;
        }
        default: {
            const qrtext::CSingleByteCodePage& cp =
                m_settings.m_nEncoding == kEncodingOem ? qrtext::OemCodePage() : qrtext::Windows1252();
            out.resize(bytes.size());
            for (size_t k = 0; k < bytes.size(); ++k)
                out[k] = cp.Decode(static_cast<unsigned char>(bytes[k]));
            break;
        }
    }
}

const CTextRecordEngine::CReplacement& CTextRecordEngine::Replacement() const {
    CReplacement& r = m_replacement;
    if (r.special != m_settings.m_strSpecial) {
        r.special = m_settings.m_strSpecial;
        r.specialChars = Utf8ToU32(r.special);
    }
    if (r.replacement != m_settings.m_strReplacement) {
        r.replacement = m_settings.m_strReplacement;
        r.replacementChars = Utf8ToU32(r.replacement);
    }
    return r;
}

void CTextRecordEngine::ApplyReplacement(std::u32string& text, bool repeat) const {
    if (m_settings.m_strSpecial.empty()) return;
    const CReplacement& cached = Replacement();
    const std::u32string& special = cached.specialChars;
    const std::u32string& replacement = cached.replacementChars;
    if (special.empty()) return;
    // A replacement that holds the special string would be found again for ever: one pass then.
    if (replacement.find(special) != std::u32string::npos) repeat = false;
    do {
        size_t pos = text.find(special);
        if (pos == std::u32string::npos) return;
        while (pos != std::u32string::npos) {
            text.replace(pos, special.size(), replacement);
            pos = text.find(special, pos + replacement.size());
        }
    } while (repeat);
}

bool CTextRecordEngine::GetRecord(uint64_t physical, std::u32string& out, RecordMode mode) {
    if (m_recordLimit >= 0 && physical >= static_cast<uint64_t>(m_recordLimit)) return false;
    if (!DecodeRecord(physical, out)) return false;
    if (mode == kSplit) {
        ApplyReplacement(out, false);
        SplitDelimited(out);
        return true;
    }
    if (mode == kDisplay) {
        if (m_settings.IsDelimited()) {
            LayOutDelimited(out, m_layoutBuffer);
            out.swap(m_layoutBuffer);
        } else {
            for (size_t i = 0; i + 1 < out.size(); ++i) {
                char32_t c = out[i];
                if ((c != U' ' && m_settings.IsDelimiter(c)) ||
                    (m_settings.m_cQualifier != 0 && c == m_settings.m_cQualifier))
                    out[i] = U' ';
            }
        }
    }
    if (!out.empty()) out.pop_back();
    ApplyReplacement(out, true);
    return true;
}

void CTextRecordEngine::ReleasePagesBefore(uint64_t physical) {
    // A pass reads each record once: pages far behind it need not stay resident.
    if (physical >= m_file.GetRecordCount64()) return;
    const uint64_t offset = m_file.Offset(physical);
    if (offset < m_releasedUpTo) m_releasedUpTo = 0;  // a new pass from the start
    if (offset >= m_releasedUpTo + 4 * C_ASCII_MappedFile::kViewBytes)
        m_releasedUpTo = m_file.ReleaseBefore(physical);
}

void CTextRecordEngine::EnableLogging(bool on) {
    m_logging = on;
    m_logFailed = false;
    m_warningCount = 0;
    m_recent.clear();
}

void CTextRecordEngine::Warn(const std::string& text) {
    if (m_keepWarnings) {
        m_kept.push_back(text);
        return;
    }
    ++m_warningCount;
    if (m_recent.size() < kMaxRecentWarnings) m_recent.push_back(text);
    if (!m_logging || m_logFailed || m_settings.m_strLogFile.empty()) return;
    if (!m_log.is_open()) {
        // A path that came with a loaded document may name any file of the user: ask before emptying it.
        if (m_settings.m_bLogPathFromDocument && !(m_ui && m_ui->ConfirmLogPath(m_settings.m_strLogFile))) {
            m_logFailed = true;
            return;
        }
        m_log.open(m_settings.m_strLogFile, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!m_log.is_open()) {
            m_logFailed = true;
            if (m_ui) m_ui->ReportFileError(CFileException::accessDenied, m_settings.m_strLogFile);
            return;
        }
        m_settings.m_bLogPathFromDocument = false;  // the user agreed to this file
        m_logPath = m_settings.m_strLogFile;
        m_logWritten = true;
    }
    m_log << text << '\n';
}

void CTextRecordEngine::FinishLog() {
    m_logging = false;
    if (m_log.is_open()) m_log.close();
    if (m_logWritten && m_ui) m_ui->OpenInViewer(m_logPath);
    m_logWritten = false;
}
