/*
 * Opens dBase tables, finds the code page of their texts and turns the bytes of a record into
 * column texts. Open checks the header, builds the columns from the descriptors and then has
 * ChooseCodePage attach a decoder to each column and decode its name. Records are read by
 * zero-based index straight from the open file, and the text functions work on the bytes so read.
 * CountDeletedRecords gathers the figures with which FindFileRecord turns a number that counts
 * undeleted records into a place in the file, so it has to run first.
 */
#include "input/dbase_file.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "common/exceptions.h"
#include "common/utf8.h"
#include "common/win32file.h"
#include "common/read_only_file.h"
#include "input/text_chars.h"

namespace {

// The tail of the header that holds no descriptors when the version byte is 0x30. It includes the
// terminator byte, which Open reads directly after the last descriptor.
constexpr uint16_t kBacklinkBytes = 264;

// Reads exactly n bytes at offset; false when the file ends first. System errors throw.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
    return ReadFileAt(fd, offset, buffer, n) == n;
}

// Zero bytes count as blanks. The result is a view into the caller's bytes, which must outlive it.
std::string_view TrimmedBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return s.substr(b, e - b);
}

std::string TrimBlanks(std::string_view s) {
    return std::string(TrimmedBlanks(s));
}

std::string_view FieldBytes(std::string_view rec, const CQrDbfColumn& c) {
    // The clamping keeps a record shorter than the column's place from being read past its end;
    // such a column gives a short or empty text.
    if (c.offset >= rec.size()) return {};
    return rec.substr(c.offset, std::min<size_t>(c.length, rec.size() - c.offset));
}

std::string Decode(std::string_view bytes, const CQrDbfColumn& c) {
    // A null decoder stands for Windows-1252, as ChooseCodePage leaves it.
    return c.decoder ? c.decoder->Decode(bytes) : qrtext::Windows1252ToUtf8(bytes);
}

// Bytes of valid UTF-8 (the scan over a file's texts); `sawHigh` is set when a byte is not ASCII.
bool IsUtf8(std::string_view bytes, bool& sawHigh) {
    // Once set, sawHigh stays set over all texts of a scan, and the ASCII test is then skipped.
    if (!sawHigh && !QrIsAscii(bytes)) sawHigh = true;
    return QrUtf8IsValid(bytes);
}

bool IconvKnows(const std::string& name) {
    // Opening a conversion is the test itself; the descriptor is closed at once.
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool IsMultiByte(const std::string& name) {
    return name == "CP932" || name == "GBK" || name == "CP949" || name == "BIG5";
}

}  // namespace

// ---- code pages -------------------------------------------------------------------------------------------

struct CQrDbfTextDecoder::Private {
    // Tries all 128 lower bytes once, so that Decode may copy ASCII texts unchanged. One byte that
    // maps elsewhere clears the flag, and each text then goes through the table.
    explicit Private(const std::string& name) : table(name.c_str()) {
        for (unsigned b = 0; b < 0x80; ++b)
            if (table.Decode(static_cast<unsigned char>(b)) != b) asciiAsItself = false;
    }
    qrtext::CSingleByteCodePage table;
    bool asciiAsItself = true;  // the code page maps every byte below 128 to that character
};

// The two last arguments select the way Decode works: a table for a single-byte page, multiByte
// for iconv, and neither for UTF-8.
CQrDbfTextDecoder::CQrDbfTextDecoder(std::string name, std::shared_ptr<const Private> single, bool multiByte)
    : m_name(std::move(name)), m_single(std::move(single)), m_multiByte(multiByte) {}

std::shared_ptr<const CQrDbfTextDecoder> CQrDbfTextDecoder::Utf8() {
    static const auto decoder = std::make_shared<const CQrDbfTextDecoder>("UTF-8", nullptr, false);
    return decoder;
}

std::shared_ptr<const CQrDbfTextDecoder> CQrDbfTextDecoder::Named(const std::string& iconvName) {
    if (iconvName == "UTF-8") return Utf8();
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const CQrDbfTextDecoder>> made;
    // The lock covers the search and the making, so threads that ask for the same name share one
    // decoder. The map keeps each decoder until the program ends.
    std::lock_guard lock(mutex);
    if (auto it = made.find(iconvName); it != made.end()) return it->second;
    // An unknown name is not remembered; the caller gets null and tries its next source for the
    // code page.
    if (!IconvKnows(iconvName)) return nullptr;
    const bool multi = IsMultiByte(iconvName);
    auto decoder = std::make_shared<const CQrDbfTextDecoder>(
        iconvName, multi ? nullptr : std::make_shared<const Private>(iconvName), multi);
    made.emplace(iconvName, decoder);
    return decoder;
}

std::string CQrDbfTextDecoder::Decode(std::string_view bytes) const {
    std::string out;
    if (m_single) {
        if (m_single->asciiAsItself && QrIsAscii(bytes)) return std::string(bytes);
        out.reserve(bytes.size());
        for (unsigned char b : bytes) AppendUtf8(out, m_single->table.Decode(b));
        return out;
    }
    // Neither a table nor multi-byte: the bytes are UTF-8 already and only need their invalid
    // parts dealt with.
    if (!m_multiByte) return QrUtf8Sanitized(bytes);
    // A multi-byte code page: iconv over the whole text; a sequence it cannot take becomes U+FFFD.
    iconv_t cd = iconv_open("UTF-8", m_name.c_str());
    // Without a converter the text is still shown, read as Windows-1252, instead of being lost.
    if (cd == reinterpret_cast<iconv_t>(-1)) return qrtext::Windows1252ToUtf8(bytes);
    std::string in(bytes);
    char* inp = in.data();
    size_t inLeft = in.size();
    std::string buffer(4 * in.size() + 8, '\0');
    // iconv moves inp and inLeft past what it has converted, so each round goes on where the last
    // one stopped.
    while (inLeft > 0) {
        char* outp = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Output made before an error is kept, which is why this comes before rc is looked at.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            // A full buffer is no fault in the text: its content is already appended, and the next
            // round starts with the whole buffer free.
            if (errno == E2BIG) continue;
            AppendUtf8(out, kReplacementChar);  // an invalid or cut sequence: one byte
            // Stepping over a single byte lets a good character right after a bad byte still be
            // read, and it shrinks inLeft, so the loop must end.
            ++inp;
            --inLeft;
            // Puts the converter back into its initial state, so nothing of the failed sequence
            // affects the next bytes.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Maps the language driver byte of the header to a name iconv takes; several drivers share a code
// page. An unlisted byte, zero included, gives an empty name, and ChooseCodePage then judges by
// the texts themselves.
std::string QrDbaseCodePageOfDriver(uint8_t driver) {
    switch (driver) {
        case 0x01:
        case 0x09:
        case 0x0B:
        case 0x0D:
        case 0x0F:
        case 0x11:
        case 0x15:
        case 0x18:
        case 0x19:
        case 0x1B:
            return "CP437";
        case 0x02:
        case 0x0A:
        case 0x0E:
        case 0x10:
        case 0x12:
        case 0x14:
        case 0x16:
        case 0x1A:
        case 0x1D:
        case 0x25:
        case 0x37:
            return "CP850";
        case 0x03:
        case 0x57:
        case 0x58:
        case 0x59:
            return "CP1252";
        case 0x04:
            return "MACINTOSH";
        case 0x08:
        case 0x17:
        case 0x66:
            return "CP865";
        case 0x13:
        case 0x7B:
            return "CP932";
        case 0x1C:
        case 0x6C:
            return "CP863";
        case 0x1F:
        case 0x22:
        case 0x23:
        case 0x40:
        case 0x64:
        case 0x87:
            return "CP852";
        case 0x24:
            return "CP860";
        case 0x26:
        case 0x65:
            return "CP866";
        case 0x4D:
        case 0x7A:
            return "GBK";
        case 0x4E:
        case 0x79:
            return "CP949";
        case 0x4F:
        case 0x78:
            return "BIG5";
        case 0x50:
        case 0x7C:
            return "CP874";
        case 0x67:
            return "CP861";
        case 0x6A:
        case 0x86:
            return "CP737";
        case 0x6B:
        case 0x88:
            return "CP857";
        case 0x7D:
            return "CP1255";
        case 0x7E:
            return "CP1256";
        case 0x96:
            return "MACCYRILLIC";
        case 0x97:
            return "MAC-CENTRALEUROPE";
        case 0xC8:
            return "CP1250";
        case 0xC9:
            return "CP1251";
        case 0xCA:
            return "CP1254";
        case 0xCB:
            return "CP1253";
        case 0xCC:
            return "CP1257";
        default:
            return {};
    }
}

std::string QrDbaseCodePageOfCpg(const std::string& text) {
    std::string t;
    // Only the first line counts. Blanks, hyphens and underscores are dropped and letters raised,
    // so "utf-8" and "UTF_8" both end as "UTF8".
    for (char c : text) {
        if (c == '\n' || c == '\r') break;
        if (c != ' ' && c != '\t' && c != '-' && c != '_')
            t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (t == "UTF8") return "UTF-8";
    // A prefix goes only when a digit follows it: "ANSI 1252" has become "ANSI1252" and is cut to
    // "1252", from which "CP1252" is made below.
    for (const char* prefix : {"ANSI", "WINDOWS", "CP", "OEM", "DOS"})
        if (t.rfind(prefix, 0) == 0 && t.size() > std::strlen(prefix) &&
            std::isdigit(static_cast<unsigned char>(t[std::strlen(prefix)])))
            t.erase(0, std::strlen(prefix));
    // "ISO-8859-15" arrives as "ISO885915", becomes "885915" here and leaves the next line as
    // "ISO-8859-15". This must come before the test for digits only, which would make "CP885915"
    // of it.
    if (t.rfind("ISO8859", 0) == 0) t = "8859" + t.substr(7);
    if (t.rfind("8859", 0) == 0 && t.size() > 4) return "ISO-8859-" + t.substr(4);
    // Names that are not plain numbers, such as "BIG5", are passed on as they are if iconv knows
    // them.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return IconvKnows(t) ? t : "";
    const std::string name = "CP" + t;
    return IconvKnows(name) ? name : "";
}

CQrDbaseTable::~CQrDbaseTable() {
    Close();
}

void CQrDbaseTable::Close() {
    if (m_fd >= 0) ::close(m_fd);
    // Marks the table as closed, so a second Close does nothing and the record readers answer
    // false.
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

    // Records the reason and closes the file. The header fields read so far stay filled, so after
    // a refusal they do not describe a usable table.
    auto refuse = [this](Refusal why) {
        m_refusal = why;
        Close();
        return false;
    };
    unsigned char head[32];
    if (!ReadAt(m_fd, 0, head, sizeof head)) return refuse(kShortHeader);
    m_header.m_nVersion = head[0];
    m_header.m_nLanguageDriver = head[29];
    // The count is stored lowest byte first: 2C 01 00 00 gives 300. The top byte is made unsigned
    // before its shift, because 0x80 or more moved up 24 bits does not fit an int.
    m_header.m_nAnnouncedRecords = static_cast<uint32_t>(head[4] | (head[5] << 8) | (head[6] << 16)) |
                                   (static_cast<uint32_t>(head[7]) << 24);
    m_header.m_nHeaderLength = static_cast<uint16_t>(head[8] | (head[9] << 8));
    m_header.m_nRecordLength = static_cast<uint16_t>(head[10] | (head[11] << 8));
    if (m_header.m_nRecordLength == 0) return refuse(kZeroRecordLength);
    const uint32_t backlink = head[0] == 0x30 ? kBacklinkBytes : 0;
    // Also keeps the unsigned subtraction in the next line from wrapping below zero.
    if (m_header.m_nHeaderLength < 32 + backlink) return refuse(kBadHeaderLength);
    // A plain header of 65 bytes gives (65 - 32) / 32 = 1 descriptor, the division dropping the
    // terminator byte. With version 0x30 a header of 328 bytes gives (328 - 32 - 264) / 32 = 1.
    const uint32_t descriptors = (m_header.m_nHeaderLength - 32 - backlink) / 32;
    // The descriptors and the terminator must lie inside the file.
    if (32 + static_cast<uint64_t>(descriptors) * 32 + 1 > m_fileSize) return refuse(kShortDescriptors);

    // Byte 0 of each record is the deletion mark, so the first field begins at 1.
    uint32_t offset = 1;
    std::string rawName;
    std::vector<std::string> rawNames;
    for (uint32_t d = 0; d < descriptors; ++d) {
        unsigned char desc[32];
        if (!ReadAt(m_fd, 32 + static_cast<uint64_t>(d) * 32, desc, sizeof desc))
            return refuse(kShortDescriptors);
        const uint16_t length = desc[16];
        // Fields lie one after another without gaps, so this bounds the running sum by the record
        // length. That length has 16 bits, hence the offset stored below fits its 16 bits too.
        if (offset + length > m_header.m_nRecordLength) return refuse(kFieldPastRecord);
        CQrDbfColumn c;
        c.descriptor = static_cast<uint16_t>(d);
        c.length = length;
        c.offset = static_cast<uint16_t>(offset);
        c.type = static_cast<char>(desc[11]);
        // A name ends at the first zero byte or after ten bytes.
        size_t nameLength = 0;
        while (nameLength < 10 && desc[nameLength] != 0) ++nameLength;
        // The name stays as raw bytes, because the code page to decode it with is chosen only
        // after all columns are known.
        rawName.assign(reinterpret_cast<const char*>(desc), nameLength);
        // Has to happen before the switch: a type that makes no column leaves through continue,
        // and the fields after it would otherwise start too early.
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
        // Grows in step with m_columns, so ChooseCodePage can match names to columns by index.
        rawNames.push_back(rawName);
    }
    m_header.m_nFields = static_cast<uint16_t>(m_header.m_columns.size());
    unsigned char terminator = 0;
    // The byte after the last descriptor must be 0x0D; a table without it is refused even though
    // its columns could be built.
    if (!ReadAt(m_fd, 32 + static_cast<uint64_t>(descriptors) * 32, &terminator, 1) || terminator != 0x0D)
        return refuse(kNoTerminator);
    // Comes last because the look at the texts needs the finished columns, the record length and
    // the file still open.
    ChooseCodePage(path, rawNames);
    return true;
}

// Tries three sources in turn: the .cpg file, the language driver byte, and the texts themselves.
// Each is used only when the one before gave no decoder.
void CQrDbaseTable::ChooseCodePage(const std::string& path, const std::vector<std::string>& rawNames) {
    std::shared_ptr<const CQrDbfTextDecoder> decoder;
    // A .cpg file beside the table (same name) names the code page.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot counts as the start of an extension only after the last slash. For "/data.v2/table"
    // the whole path is the stem, and "/data.v2/table.cpg" is looked for.
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    for (const char* extension : {".cpg", ".CPG"}) {
        std::ifstream cpg(stem + extension, std::ios::binary);
        if (!cpg) continue;
        std::string text(64, '\0');
        cpg.read(text.data(), static_cast<std::streamsize>(text.size()));
        // Cuts the buffer to the bytes really read, since such a file is mostly shorter than 64
        // bytes.
        text.resize(static_cast<size_t>(cpg.gcount()));
        const std::string name = QrDbaseCodePageOfCpg(text);
        if (!name.empty()) decoder = CQrDbfTextDecoder::Named(name);
        // The first file that opens settles the search, even if its name is not understood; the
        // driver byte is next then.
        break;
    }
    if (!decoder) {
        const std::string name = QrDbaseCodePageOfDriver(m_header.m_nLanguageDriver);
        if (!name.empty()) decoder = CQrDbfTextDecoder::Named(name);
    }
    if (!decoder) {
        // The look at every text is made once per file: the reading passes open the table again.
        if (m_guessedPath != path || m_guessedSize != m_fileSize) {
            m_guessedUtf8 = TextsAreUtf8(rawNames);
            // Path and size together are the key of the remembered guess. A file of another size
            // is looked at again.
            m_guessedPath = path;
            m_guessedSize = m_fileSize;
        }
        decoder = m_guessedUtf8 ? CQrDbfTextDecoder::Utf8() : CQrDbfTextDecoder::Named("CP1252");
    }
    if (decoder && decoder->Name() == "CP1252") decoder = nullptr;  // the program's own Windows-1252
    m_header.m_strCodePage = decoder ? decoder->Name() : "CP1252";
    for (size_t i = 0; i < m_header.m_columns.size(); ++i) {
        CQrDbfColumn& c = m_header.m_columns[i];
        // The decoder must be in place before the next line, since Decode takes it from the
        // column.
        c.decoder = decoder;
        c.name = Decode(i < rawNames.size() ? rawNames[i] : std::string(), c);
    }
}

// True only when every text looked at is valid UTF-8 and at least one has a byte above 127. The
// single byte E9 is invalid and gives false, while the pair C3 A9 passes and sets sawHigh. Pure
// ASCII answers false, which changes no text, as Windows-1252 reads ASCII the same way.
bool CQrDbaseTable::TextsAreUtf8(const std::vector<std::string>& rawNames) const {
    bool sawHigh = false;
    for (const std::string& name : rawNames)
        if (!IsUtf8(name, sawHigh)) return false;
    const uint32_t n = GetFileRecordCount();
    const uint32_t width = m_header.m_nRecordLength;
    // The records are read about a megabyte at a time; a run the file does not hold whole is read record
    // by record, up to the first record it lacks.
    const uint32_t perRead = std::max<uint32_t>(1, (1u << 20) / std::max<uint32_t>(1, width));
    std::string bytes, rec;
    // Stepping by no more than what is left makes first end exactly at n, so it cannot wrap near
    // the 32-bit limit.
    for (uint32_t first = 0; first < n; first += std::min(perRead, n - first)) {
        const uint32_t count = std::min(perRead, n - first);
        if (ReadFileRecords(first, count, bytes)) {
            // A run of ASCII bytes holds valid texts only.
            if (QrIsAscii(bytes)) continue;
            for (uint32_t r = 0; r < count; ++r) {
                // Only the character columns are tested, each on its own: bytes of other types may
                // be anything, and a character must not run from one field into the next.
                const std::string_view record = std::string_view(bytes).substr(size_t{r} * width, width);
                for (const CQrDbfColumn& c : m_header.m_columns)
                    if (c.type == 'C' && !IsUtf8(FieldBytes(record, c), sawHigh)) return false;
            }
            continue;
        }
        for (uint32_t i = first; i < first + count; ++i) {
            // The file ended earlier than its size promised, so the answer rests on the texts seen
            // up to here.
            if (!ReadFileRecord(i, rec)) return sawHigh;
            for (const CQrDbfColumn& c : m_header.m_columns)
                if (c.type == 'C' && !IsUtf8(FieldBytes(rec, c), sawHigh)) return false;
        }
    }
    return sawHigh;
}

uint32_t CQrDbaseTable::GetFileRecordCount() const {
    if (m_header.m_nRecordLength == 0 || m_fileSize <= m_header.m_nHeaderLength) return 0;
    // Counts from the file size, not from the announced number, and the division drops a cut last
    // record. With a header of 65 and records of 11 bytes, 98 bytes hold 3 records, and so do 103.
    const uint64_t n = (m_fileSize - m_header.m_nHeaderLength) / m_header.m_nRecordLength;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

uint32_t CQrDbaseTable::GetExpectedRecordCountWhenCut() const {
    const uint32_t complete = GetFileRecordCount();
    uint64_t rest = 0;
    if (m_header.m_nRecordLength != 0 && m_fileSize > m_header.m_nHeaderLength)
        rest = (m_fileSize - m_header.m_nHeaderLength) % m_header.m_nRecordLength;
    // More than one leftover byte must be the start of a further record; a single one is judged by
    // its value below.
    bool partial = rest > 1;
    if (rest == 1 && m_fd >= 0) {
        // One byte after the last record: the end-of-file mark, or the start of a record cut off.
        unsigned char last = 0;
        partial = !ReadAt(m_fd, m_fileSize - 1, &last, 1) || last != 0x1A;
    }
    // Takes the larger of the announced count and the records begun. With 3 complete records and 5
    // bytes left over, an announced 3 gives 4 and an announced 10 gives 10. The answer 0 means
    // that nothing is missing.
    const uint64_t expected =
        std::max<uint64_t>(m_header.m_nAnnouncedRecords, static_cast<uint64_t>(complete) + (partial ? 1 : 0));
    return expected > complete ? static_cast<uint32_t>(std::min<uint64_t>(expected, UINT32_MAX)) : 0;
}

bool CQrDbaseTable::ReadFileRecords(uint32_t first, uint32_t n, std::string& bytes) const {
    bytes.resize(static_cast<size_t>(n) * m_header.m_nRecordLength);
    if (m_fd < 0) return false;
    // The product is formed in 64 bits, because offsets in large tables pass 4 GB.
    const uint64_t at = m_header.m_nHeaderLength + static_cast<uint64_t>(first) * m_header.m_nRecordLength;
    // All or nothing: if the file ends within the run the answer is false, and the buffer, already
    // at full size, must not be used as records.
    return ReadAt(m_fd, at, bytes.data(), bytes.size());
}

bool CQrDbaseTable::ReadFileRecord(uint32_t index, std::string& rec) const {
    rec.resize(m_header.m_nRecordLength);
    if (m_fd < 0) return false;
    // The index is zero-based, while FindFileRecord answers one-based numbers, so its results need
    // one taken off first.
    const uint64_t at = m_header.m_nHeaderLength + static_cast<uint64_t>(index) * m_header.m_nRecordLength;
    return ReadAt(m_fd, at, rec.data(), rec.size());
}

std::string CQrDbaseTable::GetCharText(std::string_view rec, const CQrDbfColumn& c) {
    return Decode(FieldBytes(rec, c), c);
}

std::string CQrDbaseTable::GetNumberText(std::string_view rec, const CQrDbfColumn& c) {
    const std::string_view f = FieldBytes(rec, c);
    // Without a comma the field is trimmed in place and no copy is made; otherwise "1,234.50"
    // becomes "1234.50".
    if (f.find(',') == std::string_view::npos) return Decode(TrimmedBlanks(f), c);
    std::string s;
    for (char ch : f)
        if (ch != ',') s.push_back(ch);
    return Decode(TrimmedBlanks(s), c);
}

std::string CQrDbaseTable::GetDateText(std::string_view rec, const CQrDbfColumn& c) {
    const std::string_view f = FieldBytes(rec, c);
    if (TrimBlanks(f).empty()) return {};
    // The pieces below need all eight characters, so a shorter field is passed on as it stands.
    if (f.size() < 8) return Decode(TrimBlanks(f), c);
    std::string s;
    // Turns year, month, day into day, month, year without separators: "20240315" becomes
    // "15032024".
    s.append(f.substr(6, 2));
    s.append(f.substr(4, 2));
    s.append(f.substr(0, 4));
    return Decode(TrimBlanks(s), c);
}

std::string CQrDbaseTable::GetLogicalText(std::string_view text) {
    std::string t = TrimBlanks(text);
    // Raises ASCII letters only, so the result does not depend on the locale.
    for (char& ch : t)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    static const char* const kYes[] = {"Y", "T", "TRUE", "ON", "YES", "1"};
    for (const char* y : kYes)
        if (t == y) return "Yes";
    // Whatever is not listed reads as No, a blank field or a question mark included.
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
        // Open makes columns of types C, D, F, N and L only, so for its columns this is type C.
        default:
            return GetCharText(rec, c);
    }
}

// Reads every record once and keeps the number of undeleted ones, the number of deleted ones and
// the first and last deleted place. Places are one-based, so 0 means that none is deleted. After a
// failed read the figures cover just the records before it.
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

// Finds the one-based place in the file of the n-th undeleted record, or 0 when there is none. Say
// 10 records with 3 and 5 deleted: n = 2 lies before the first deleted one and stays 2.
uint32_t CQrDbaseTable::FindFileRecord(uint32_t n) const {
    if (n == 0) return 0;
    if (m_nDeleted == 0 || n < m_nFirstDeleted) return n <= GetFileRecordCount() ? n : 0;
    // Past the last deleted record the shift is the full number of deleted ones: in that example n
    // = 4 gives 2 + 4 = 6, beyond 5, so the place is 6. The sum is made in 64 bits so that a large
    // n cannot wrap.
    if (static_cast<uint64_t>(m_nDeleted) + n > m_nLastDeleted)
        return static_cast<uint64_t>(m_nDeleted) + n <= GetFileRecordCount() ? n + m_nDeleted : 0;
    // Every record before the first deleted one counts: start there and count forward.
    uint32_t counted = m_nFirstDeleted - 1;
    std::string rec;
    const uint32_t total = GetFileRecordCount();
    // Only numbers between the first and last deleted record are searched for. In that example n =
    // 3 starts with counted at 2, skips record 3 and stops at record 4.
    for (uint32_t i = m_nFirstDeleted - 1; i < total; ++i) {
        if (!ReadFileRecord(i, rec)) return 0;
        if (IsDeletedRecord(rec)) continue;
        if (++counted == n) return i + 1;
    }
    return 0;
}
