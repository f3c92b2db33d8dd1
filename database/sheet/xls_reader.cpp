#include "database/sheet/xls_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "common/read_only_file.h"
#include "common/utf8.h"
#include "database/sheet/workbook_bounds.h"

namespace qrsheet {

namespace {

// The name of the one worksheet of a stream that lists none (a lone worksheet of BIFF4 and older), and the
// name documents saved by earlier versions of the program gave it.
constexpr const char* kLoneSheetName = "Sheet1";
constexpr const char* kLoneSheetFormerName = "Worksheet";

[[noreturn]] void Refuse(const std::string& name, const std::string& what) {
    throw SheetError("The workbook " + name + " cannot be read: " + what + ".");
}

uint16_t Le16(const std::string& b, size_t at) {
    const auto low = static_cast<unsigned char>(b[at]), high = static_cast<unsigned char>(b[at + 1]);
    return static_cast<uint16_t>(low | high << 8);
}

uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(Le16(b, at)) | static_cast<uint32_t>(Le16(b, at + 2)) << 16;
}

double LeDouble(const std::string& b, size_t at) {
    const uint64_t bits = static_cast<uint64_t>(Le32(b, at)) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    double number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// The stream named `wanted` ("Workbook", or "Book" of older files) of a compound file, or empty when the
// file holds none or its structure does not hold together. Every chain of sectors visits each sector once
// (a chain that comes back to a sector it passed is damaged), so no chain is longer than the file; the mini
// stream is the chain of the first root entry, read once. The work is linear in the file's size.
std::string CompoundStream(const std::string& file, const std::vector<std::u16string>& wanted) {
    if (file.size() < 512 || file.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) return {};
    const unsigned shift = Le16(file, 0x1E), miniShift = Le16(file, 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6) return {};
    const size_t sector = size_t{1} << shift;
    const size_t sectors = (file.size() - 512 + sector - 1) / sector;
    auto at = [&](uint32_t s) { return 512 + static_cast<size_t>(s) * sector; };
    auto whole = [&](uint32_t s) { return s < sectors && at(s) + sector <= file.size(); };
    // The sectors of the allocation table: 109 named in the header, the rest in a chain of their own; no
    // more than the file's sectors need.
    const size_t tableNeeded = (sectors + sector / 4 - 1) / (sector / 4);
    std::vector<uint32_t> tableSectors;
    for (size_t i = 0; i < 109 && tableSectors.size() < tableNeeded; ++i)
        tableSectors.push_back(Le32(file, 0x4C + 4 * i));
    std::vector<bool> passed(sectors, false);
    for (uint32_t more = Le32(file, 0x44); whole(more) && tableSectors.size() < tableNeeded;
         more = Le32(file, at(more) + sector - 4)) {
        if (passed[more]) return {};
        passed[more] = true;
        for (size_t i = 0; i + 1 < sector / 4 && tableSectors.size() < tableNeeded; ++i)
            tableSectors.push_back(Le32(file, at(more) + 4 * i));
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : tableSectors) {
        if (!whole(s)) continue;
        for (size_t i = 0; i < sector / 4 && fat.size() < sectors; ++i)
            fat.push_back(Le32(file, at(s) + 4 * i));
    }
    // The sectors of a chain in order; false when it comes back to a sector it passed.
    auto chain = [](uint32_t first, const std::vector<uint32_t>& table, size_t count,
                    std::vector<uint32_t>& list) {
        std::vector<bool> seen(std::min(count, table.size()), false);
        for (uint32_t s = first; s < seen.size(); s = table[s]) {
            if (seen[s]) return false;
            seen[s] = true;
            list.push_back(s);
        }
        return true;
    };
    bool sound = true;
    auto read = [&](uint32_t first) {
        std::string bytes;
        std::vector<uint32_t> list;
        sound = sound && chain(first, fat, sectors, list);
        for (uint32_t s : list)
            if (whole(s)) bytes.append(file, at(s), sector);
        return bytes;
    };
    const std::string directory = read(Le32(file, 0x30));
    std::string root;
    bool rootRead = false;
    for (size_t e = 0; sound && e + 128 <= directory.size(); e += 128) {
        const unsigned type = static_cast<unsigned char>(directory[e + 0x42]);
        const uint32_t start = Le32(directory, e + 0x74), size = Le32(directory, e + 0x78);
        if (type == 5 && !rootRead) {
            root = read(start);
            rootRead = true;
        }
        const size_t length = std::min<size_t>(Le16(directory, e + 0x40), 64);
        if (type != 2 || length < 2) continue;
        std::u16string name;
        for (size_t i = 0; i + 2 < length; i += 2)
            name.push_back(static_cast<char16_t>(Le16(directory, e + i)));
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        std::string stream;
        if (size >= Le32(file, 0x38)) {
            stream = read(start);
        } else {
            // A small stream lies in the mini stream, in sectors of 64 bytes.
            std::string miniFat = read(Le32(file, 0x3C));
            std::vector<uint32_t> mini, list;
            for (size_t i = 0; i + 4 <= miniFat.size(); i += 4) mini.push_back(Le32(miniFat, i));
            if (!chain(start, mini, root.size() / 64, list)) return {};
            for (uint32_t s : list) stream.append(root, static_cast<size_t>(s) * 64, 64);
        }
        if (!sound || stream.size() < size) return {};
        stream.resize(size);
        return stream;
    }
    return {};
}

constexpr uint16_t kEof = 0x000A, kContinue = 0x003C;

// One record of the stream: its type and its body, which lies whole inside the stream.
struct Record {
    uint16_t type = 0;
    size_t body = 0, length = 0;
};

// The record at `p`; false when no whole record starts there.
bool RecordAt(const std::string& book, size_t p, Record& r) {
    if (p + 4 > book.size()) return false;
    r.type = Le16(book, p);
    r.length = Le16(book, p + 2);
    r.body = p + 4;
    return r.body + r.length <= book.size();
}

bool IsBof(uint16_t type) {
    return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009;
}

// The body of a record and of the CONTINUE records that follow it, read as one run of bytes. Every read
// says whether the bytes were there. A text whose characters go on in the next record starts that record
// with a flags byte of its own (Chars).
class Body {
public:
    Body(const std::string& book, const Record& first, size_t from = 0) : m_book(book) {
        m_parts.push_back({first.body, first.body + first.length});
        Record r;
        for (size_t p = first.body + first.length; RecordAt(book, p, r) && r.type == kContinue;
             p = r.body + r.length)
            m_parts.push_back({r.body, r.body + r.length});
        m_at = first.body + std::min(from, first.length);
    }

    bool Byte(uint8_t& value) {
        if (!Settle()) return false;
        value = static_cast<uint8_t>(m_book[m_at++]);
        return true;
    }
    bool U16(uint16_t& value) {
        uint8_t low = 0, high = 0;
        if (!Byte(low) || !Byte(high)) return false;
        value = static_cast<uint16_t>(low | high << 8);
        return true;
    }
    bool U32(uint32_t& value) {
        uint16_t low = 0, high = 0;
        if (!U16(low) || !U16(high)) return false;
        value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
        return true;
    }
    bool Skip(uint64_t count) {
        while (count > 0) {
            if (!Settle()) return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(count, m_parts[m_part].second - m_at));
            m_at += take;
            count -= take;
        }
        return true;
    }
    // `count` characters, of two bytes each when `wide` (UTF-16 units) or else one (Latin-1), as UTF-8.
    bool Chars(size_t count, bool wide, std::string& text) {
        while (count > 0) {
            if (m_at == m_parts[m_part].second) {
                if (m_part + 1 == m_parts.size()) return false;
                m_at = m_parts[++m_part].first;
                uint8_t flags = 0;
                if (m_at == m_parts[m_part].second) continue;
                flags = static_cast<uint8_t>(m_book[m_at++]);
                wide = (flags & 1) != 0;
                continue;
            }
            if (m_at + (wide ? 2 : 1) > m_parts[m_part].second) return false;
            char32_t unit = wide ? Le16(m_book, m_at) : static_cast<unsigned char>(m_book[m_at]);
            m_at += wide ? 2 : 1;
            --count;
            // A pair of UTF-16 surrogates is one character.
            if (wide && unit >= 0xD800 && unit < 0xDC00 && count > 0 && m_at + 2 <= m_parts[m_part].second) {
                const char16_t low = Le16(m_book, m_at);
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    m_at += 2;
                    --count;
                }
            }
            AppendUtf8(text, unit);
        }
        return true;
    }
    // `count` bytes as they stand.
    bool Bytes(size_t count, std::string& bytes) {
        while (count > 0) {
            if (!Settle()) return false;
            const size_t take = std::min(count, m_parts[m_part].second - m_at);
            bytes.append(m_book, m_at, take);
            m_at += take;
            count -= take;
        }
        return true;
    }
    // The text after a character count of a BIFF8 string: a flags byte (bit 0: two bytes a character; bit
    // 3: a count of formatting runs follows; bit 2: the size of extra data follows), the characters, then
    // the runs (four bytes each) and the extra data, which are passed over.
    bool UnicodeText(size_t count, std::string& text) {
        uint8_t flags = 0;
        uint16_t runs = 0;
        uint32_t extra = 0;
        if (!Byte(flags) || ((flags & 8) != 0 && !U16(runs)) || ((flags & 4) != 0 && !U32(extra)))
            return false;
        return Chars(count, (flags & 1) != 0, text) && Skip(uint64_t{4} * runs + extra);
    }

private:
    // Moves to the next part when the current one is read; false at the end of the last one.
    bool Settle() {
        while (m_at == m_parts[m_part].second) {
            if (m_part + 1 == m_parts.size()) return false;
            m_at = m_parts[++m_part].first;
        }
        return true;
    }

    const std::string& m_book;
    std::vector<std::pair<size_t, size_t>> m_parts;  // [begin, end) of each record's body
    size_t m_part = 0;
    size_t m_at = 0;
};

// The code page of the texts of BIFF5 and older workbooks (CODEPAGE record; Windows-1252 when none).
class CodePage {
public:
    ~CodePage() { Close(); }

    void Set(unsigned codePage) {
        Close();
        // 1200 (UTF-16) names the texts of BIFF8, which carry their own form; the Macintosh Roman code page
        // has two numbers, and 32769 is Windows-1252.
        std::string name = "CP" + std::to_string(codePage);
        if (codePage == 10000 || codePage == 32768) name = "MACINTOSH";
        if (codePage == 1200 || codePage == 32769) name = "CP1252";
        if (codePage == 367) name = "ASCII";
        m_iconv = iconv_open("UTF-8", name.c_str());
    }

    std::string Decode(const std::string& bytes) {
        if (QrIsAscii(bytes)) return bytes;
        if (m_iconv == kNone) Set(1252);
        std::string text;
        if (m_iconv == kNone) {
            for (unsigned char c : bytes) AppendUtf8(text, c);
            return text;
        }
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char buffer[256];
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t done = iconv(m_iconv, &in, &inLeft, &out, &outLeft);
            text.append(buffer, static_cast<size_t>(out - buffer));
            if (done == static_cast<size_t>(-1) && errno != E2BIG) {
                // A byte the code page does not define, or a cut sequence: one replacement character.
                AppendUtf8(text, kReplacementChar);
                ++in;
                --inLeft;
                iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return text;
    }

private:
    void Close() {
        if (m_iconv != kNone) iconv_close(m_iconv);
        m_iconv = kNone;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t m_iconv = kNone;
};

// What the stream's first part (the workbook globals, or a lone worksheet) says about the whole.
struct Globals {
    int biff = 8;  // 2, 3, 4, 5 or 8
    bool date1904 = false;
    std::vector<uint16_t> xfFormats;                     // the number format of each cell format, in order
    std::set<uint16_t> dateFormats;                      // the numbers of the custom formats that show dates
    std::vector<std::string> shared;                     // the shared strings (SST)
    std::vector<std::pair<size_t, std::string>> sheets;  // the worksheets: offset of their BOF, name
    CodePage codePage;

    bool IsDateFormat(uint16_t format) const {
        // Up to BIFF4 every format of the workbook is written out, numbered in order.
        return (biff >= 5 && IsBuiltInDateFormat(format)) || dateFormats.count(format) != 0;
    }
    bool IsDateXf(uint16_t xf) const { return xf < xfFormats.size() && IsDateFormat(xfFormats[xf]); }
};

// A text of `count` bytes in the workbook's code page (BIFF5 and older) or a BIFF8 string of `count`
// characters.
bool ReadText(Body& body, Globals& g, size_t count, std::string& text) {
    if (g.biff == 8) return body.UnicodeText(count, text);
    std::string bytes;
    if (!body.Bytes(count, bytes)) return false;
    text = g.codePage.Decode(bytes);
    return true;
}

// The shared-string table: strings as long as the SST record and its CONTINUE records hold whole ones.
// Each string is counted against the workbook's bounds (false past them).
bool ReadSharedStrings(const std::string& book, const Record& r, Globals& g, WorkbookBounds& bounds) {
    Body body(book, r);
    uint32_t total = 0, count = 0;
    if (!body.U32(total) || !body.U32(count)) return true;
    g.shared.reserve(std::min<size_t>(count, r.length / 3));
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t characters = 0;
        std::string text;
        if (!body.U16(characters) || !body.UnicodeText(characters, text)) return true;
        if (!bounds.Keep(sizeof(std::string) + text.size())) return false;
        g.shared.push_back(std::move(text));
    }
    return true;
}

// Reads the records of the first part of the stream up to its end: code page, date system, formats, cell
// formats, shared strings and the list of worksheets.
void ReadGlobals(const std::string& book, Globals& g, WorkbookBounds& bounds, const std::string& name) {
    Record r;
    uint16_t formatsInOrder = 0;  // up to BIFF4 a format's number is its place
    for (size_t p = 0; RecordAt(book, p, r) && r.type != kEof; p = r.body + r.length) {
        const size_t body = r.body, length = r.length;
        switch (r.type) {
            case 0x0042:
                if (length >= 2) g.codePage.Set(Le16(book, body));
                break;
            case 0x0022:
                if (length >= 2) g.date1904 = Le16(book, body) == 1;
                break;
            case 0x00E0:  // XF of BIFF5 and BIFF8
                if (length >= 4) g.xfFormats.push_back(Le16(book, body + 2));
                break;
            case 0x0243:  // XF of BIFF3 and BIFF4
            case 0x0443:
                if (length >= 2) g.xfFormats.push_back(static_cast<unsigned char>(book[body + 1]));
                break;
            case 0x0043:  // XF of BIFF2
                if (length >= 3) g.xfFormats.push_back(static_cast<unsigned char>(book[body + 2]) & 0x3F);
                break;
            case 0x001E:  // FORMAT of BIFF2 and BIFF3: a byte count and the code
            case 0x041E: {
                Body b(book, r);
                uint16_t number = formatsInOrder++;
                uint8_t shortCount = 0;
                uint16_t count = 0;
                std::string code;
                bool read = false;
                if (r.type == 0x001E) {
                    read = b.Byte(shortCount) && ReadText(b, g, shortCount, code);
                } else if (g.biff == 4) {
                    read = b.Skip(2) && b.Byte(shortCount) && ReadText(b, g, shortCount, code);
                } else if (g.biff == 5) {
                    read = b.U16(number) && b.Byte(shortCount) && ReadText(b, g, shortCount, code);
                } else {
                    read = b.U16(number) && b.U16(count) && ReadText(b, g, count, code);
                }
                if (read && IsDateFormatCode(code)) g.dateFormats.insert(number);
                break;
            }
            case 0x00FC:
                if (g.shared.empty() && !ReadSharedStrings(book, r, g, bounds))
                    Refuse(name, bounds.KeepMessage());
                break;
            case 0x0085: {  // BOUNDSHEET: offset of the sheet's BOF, visibility, kind, name
                Body b(book, r);
                uint32_t offset = 0;
                uint8_t visibility = 0, kind = 0, count = 0;
                std::string name;
                if (b.U32(offset) && b.Byte(visibility) && b.Byte(kind) && b.Byte(count) &&
                    ReadText(b, g, count, name) && kind == 0)
                    g.sheets.emplace_back(offset, std::move(name));
                break;
            }
            default:
                break;
        }
    }
}

// What a cell of the sheet holds once read.
enum class Holds { Value, Error, Uncomputed, OutOfRange };

struct Entry {
    uint32_t row = 0, column = 0;
    Holds holds = Holds::Value;
    Cell cell;
};

// The records of one worksheet, from its BOF to its EOF or to where the next sheet the workbook lists
// begins (charts embedded in it, each between a BOF and an EOF of its own, are passed over). Every cell
// kept, and its text, is counted against the workbook's bounds: past them the workbook is refused.
class SheetReader {
public:
    SheetReader(const std::string& book, Globals& g, WorkbookBounds& bounds, const std::string& file)
        : m_book(book), m_g(g), m_bounds(bounds), m_file(file) {}

    Sheet Read(size_t offset, size_t end, std::string name) {
        Record r;
        int depth = 0;
        size_t pendingText = kNoText;  // the formula whose text result the next STRING record holds
        for (size_t p = offset; p < end && RecordAt(m_book, p, r); p = r.body + r.length) {
            if (IsBof(r.type)) ++depth;
            if (r.type == kEof && --depth <= 0) break;
            if (depth != 1) continue;
            if ((r.type == 0x0207 || r.type == 0x0007) && pendingText != kNoText) {
                ReadFormulaText(r, pendingText);
                pendingText = kNoText;
                continue;
            }
            // Shared and array formulas and data tables may stand between a formula and its text.
            if (r.type != 0x04BC && r.type != 0x0221 && r.type != 0x0236 && r.type != 0x0021)
                pendingText = kNoText;
            ReadCellRecord(r, pendingText);
        }
        return Assemble(std::move(name));
    }

private:
    static constexpr size_t kNoText = static_cast<size_t>(-1);

    // Room for a cell record: row, column, the cell format (three attribute bytes in BIFF2, whose second
    // byte holds the number format) and `fields` bytes after them; the cell is left out when the record is
    // too short or its column lies past the format's 256.
    bool CellAt(const Record& r, size_t fields, bool biff2, size_t& at, bool& date) {
        const size_t head = biff2 ? 7 : 6;
        if (r.length < head + fields || Le16(m_book, r.body + 2) > 0xFF) return false;
        m_row = Le16(m_book, r.body);
        m_column = Le16(m_book, r.body + 2);
        date = biff2 ? m_g.IsDateFormat(static_cast<unsigned char>(m_book[r.body + 5]) & 0x3F)
                     : m_g.IsDateXf(Le16(m_book, r.body + 4));
        at = r.body + head;
        return true;
    }

    // Counts `bytes` of kept cells against the workbook's bounds; past them the workbook is refused.
    void Keep(uint64_t bytes) {
        if (!m_bounds.Keep(bytes)) Refuse(m_file, m_bounds.KeepMessage());
    }

    void Put(Holds holds, Cell cell = {}) {
        Keep(kCellBytes);
        m_entries.push_back({m_row, m_column, holds, std::move(cell)});
    }

    // A number, a date where its cell format shows one; a number that is not finite (infinity, not a
    // number) or a date before 1900 or after 9999 reads as an empty cell the sheet lists.
    void PutNumber(double number, bool date) {
        if (!std::isfinite(number) || (date && !IsDateSerial(number, m_g.date1904))) {
            Put(Holds::OutOfRange);
            return;
        }
        Cell cell;
        cell.m_kind = date ? CellKind::Date : CellKind::Number;
        cell.m_number = date ? SerialToDayNumber(number, m_g.date1904) : number;
        Put(Holds::Value, std::move(cell));
    }

    // (A shared text is counted before it is copied into the cell.)
    void PutText(const std::string& text) {
        Cell cell;
        // An empty text is an empty cell.
        if (!text.empty()) {
            Keep(text.size());
            cell.m_kind = CellKind::Text;
            cell.m_text = text;
        }
        Put(Holds::Value, std::move(cell));
    }

    // The number of an RK value: a 30-bit integer or the high 30 bits of a double, divided by 100 when
    // bit 0 says so.
    static double RkNumber(uint32_t rk) {
        double number;
        if ((rk & 2) != 0) {
            number = static_cast<double>(static_cast<int32_t>(rk) >> 2);
        } else {
            const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
            std::memcpy(&number, &bits, sizeof number);
        }
        return (rk & 1) != 0 ? number / 100 : number;
    }

    void ReadCellRecord(const Record& r, size_t& pendingText) {
        size_t at = 0;
        bool date = false;
        const bool biff2 = m_g.biff == 2;
        switch (r.type) {
            case 0x0203:  // NUMBER
                if (CellAt(r, 8, false, at, date)) PutNumber(LeDouble(m_book, at), date);
                break;
            case 0x0003:  // NUMBER (BIFF2)
                if (biff2 && CellAt(r, 8, true, at, date)) PutNumber(LeDouble(m_book, at), date);
                break;
            case 0x0002:  // INTEGER (BIFF2)
                if (biff2 && CellAt(r, 2, true, at, date)) PutNumber(Le16(m_book, at), date);
                break;
            case 0x027E:  // RK
                if (CellAt(r, 4, false, at, date)) PutNumber(RkNumber(Le32(m_book, at)), date);
                break;
            case 0x00BD: {  // MULRK: row, first column, (cell format, RK value) per cell, last column
                if (r.length < 6 || Le16(m_book, r.body + 2) > 0xFF) break;
                m_row = Le16(m_book, r.body);
                const size_t first = Le16(m_book, r.body + 2), cells = (r.length - 6) / 6;
                for (size_t i = 0; i < cells && first + i <= 0xFF; ++i) {
                    const size_t cell = r.body + 4 + 6 * i;
                    m_column = static_cast<uint32_t>(first + i);
                    PutNumber(RkNumber(Le32(m_book, cell + 2)), m_g.IsDateXf(Le16(m_book, cell)));
                }
                break;
            }
            case 0x0204:  // LABEL and RSTRING: a character count, then the characters
            case 0x00D6:
            case 0x0004: {
                const bool short2 = r.type == 0x0004;
                if (short2 != biff2 || !CellAt(r, short2 ? 1 : 2, short2, at, date)) break;
                Body body(m_book, r, at - r.body);
                uint16_t count = 0;
                uint8_t shortCount = 0;
                std::string text;
                if (short2 ? body.Byte(shortCount) && ReadText(body, m_g, shortCount, text)
                           : body.U16(count) && ReadText(body, m_g, count, text))
                    PutText(text);
                break;
            }
            case 0x00FD:  // LABELSST: the index of a shared string
                if (CellAt(r, 4, false, at, date)) {
                    const uint32_t index = Le32(m_book, at);
                    if (index < m_g.shared.size()) PutText(m_g.shared[index]);
                }
                break;
            case 0x0205:  // BOOLERR: a truth value (as the number 0 or 1) or an error value
            case 0x0005:
                if ((r.type == 0x0005) == biff2 && CellAt(r, 2, biff2, at, date)) {
                    if (m_book[at + 1] != 0) {
                        Put(Holds::Error);
                    } else {
                        Cell cell;
                        cell.m_kind = CellKind::Number;
                        cell.m_number = m_book[at] != 0 ? 1 : 0;
                        Put(Holds::Value, std::move(cell));
                    }
                }
                break;
            case 0x0006:  // FORMULA
            case 0x0206:
            case 0x0406:
                if (CellAt(r, 8, biff2 && r.type == 0x0006, at, date)) ReadFormula(at, date, pendingText);
                break;
            default:
                break;
        }
    }

    // The result a FORMULA record stores with its formula (8 bytes at `at`): a number unless its last two
    // bytes are FF FF; then its first byte tells a text (in the STRING record that follows), a truth value
    // or an error value (in its third byte), or the empty result a program that computes no formulas
    // writes.
    void ReadFormula(size_t at, bool date, size_t& pendingText) {
        if (Le16(m_book, at + 6) != 0xFFFF) {
            PutNumber(LeDouble(m_book, at), date);
            return;
        }
        switch (static_cast<unsigned char>(m_book[at])) {
            case 0:
                // Until its STRING record comes, the formula has no result.
                pendingText = m_entries.size();
                Put(Holds::Uncomputed);
                break;
            case 1: {
                Cell cell;
                cell.m_kind = CellKind::Number;
                cell.m_number = m_book[at + 2] != 0 ? 1 : 0;
                Put(Holds::Value, std::move(cell));
                break;
            }
            case 2:
                Put(Holds::Error);
                break;
            default:
                Put(Holds::Uncomputed);
                break;
        }
    }

    void ReadFormulaText(const Record& r, size_t entry) {
        Body body(m_book, r);
        uint16_t count = 0;
        uint8_t shortCount = 0;
        std::string text;
        const bool read = r.type == 0x0007 ? body.Byte(shortCount) && ReadText(body, m_g, shortCount, text)
                                           : body.U16(count) && ReadText(body, m_g, count, text);
        if (!read) return;
        Entry& e = m_entries[entry];
        e.holds = Holds::Value;
        if (!text.empty()) {
            Keep(text.size());
            e.cell.m_kind = CellKind::Text;
            e.cell.m_text = std::move(text);
        }
    }

    // The sheet of the cells read, the last record of a cell standing.
    Sheet Assemble(std::string name) {
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        Sheet sheet;
        sheet.m_name = std::move(name);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            Entry& e = m_entries[i];
            if (i + 1 < m_entries.size() && m_entries[i + 1].row == e.row &&
                m_entries[i + 1].column == e.column)
                continue;
            switch (e.holds) {
                case Holds::Error:
                    sheet.m_errors.emplace_back(e.row, e.column);
                    break;
                case Holds::Uncomputed:
                    sheet.m_uncomputed.emplace_back(e.row, e.column);
                    break;
                case Holds::OutOfRange:
                    sheet.m_outOfRange.emplace_back(e.row, e.column);
                    break;
                case Holds::Value:
                    if (e.cell.m_kind == CellKind::Empty) break;
                    if (sheet.m_rows.empty() || sheet.m_rows.back().m_row != e.row)
                        sheet.m_rows.push_back({e.row, {}});
                    sheet.m_rows.back().m_cells.push_back({e.column, std::move(e.cell)});
                    break;
            }
        }
        m_entries.clear();
        return sheet;
    }

    const std::string& m_book;
    Globals& m_g;
    WorkbookBounds& m_bounds;
    const std::string& m_file;
    std::vector<Entry> m_entries;
    uint32_t m_row = 0, m_column = 0;  // the cell of the record being read
};

}  // namespace

Workbook ReadXlsBytes(const std::string& file, const std::string& name, const std::string& table) {
    // The workbook stream of a compound file, or a lone worksheet of BIFF4 or older that is its own stream.
    std::string book = CompoundStream(file, {u"Workbook", u"Book"});
    Record first;
    if (book.empty() && RecordAt(file, 0, first) && IsBof(first.type) && first.type != 0x0809) book = file;
    if (!RecordAt(book, 0, first) || !IsBof(first.type) || first.length < 4)
        Refuse(name, "it is not an .xls workbook or it is damaged");
    WorkbookBounds bounds(file.size());
    Globals g;
    g.biff = first.type == 0x0009 ? 2 : first.type == 0x0209 ? 3 : first.type == 0x0409 ? 4 : 8;
    if (first.type == 0x0809 && Le16(book, first.body) == 0x0500) g.biff = 5;
    ReadGlobals(book, g, bounds, name);
    // A stream without a list of worksheets (BIFF4 and older) is one worksheet.
    const uint16_t kind = Le16(book, first.body + 2);
    const bool lone = g.sheets.empty() && (g.biff <= 4 || kind == 0x0010);
    if (lone) g.sheets.emplace_back(0, kLoneSheetName);
    // Each sheet is read from its BOF to its EOF, and no further than where the next sheet in the stream
    // begins: every record is read once, however the list names the sheets. A list that names one place
    // twice is damaged.
    std::vector<size_t> starts;
    for (const auto& sheet : g.sheets) starts.push_back(sheet.first);
    std::sort(starts.begin(), starts.end());
    if (std::adjacent_find(starts.begin(), starts.end()) != starts.end())
        Refuse(name, "the list of sheets names one sheet twice");
    Workbook result;
    SheetReader reader(book, g, bounds, name);
    for (auto& [offset, sheetName] : g.sheets) {
        const bool named =
            table == sheetName || table == sheetName + "$" ||
            (lone && (table == kLoneSheetFormerName || table == kLoneSheetFormerName + std::string("$")));
        if (!table.empty() && !named) continue;
        Record bof;
        if (!RecordAt(book, offset, bof) || !IsBof(bof.type))
            Refuse(name, "the list of sheets names a sheet where the workbook has none");
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        result.m_sheets.push_back(
            reader.Read(offset, next == starts.end() ? book.size() : *next, std::move(sheetName)));
        if (lone) result.m_sheets.back().m_formerName = kLoneSheetFormerName;
    }
    return result;
}

Workbook ReadXlsFile(const std::string& path, const std::string& table) {
    QrCheckRegularFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CFileException(CFileException::fileNotFound, errno, path);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CFileException(CFileException::genericException, errno, path);
    return ReadXlsBytes(file, path, table);
}

}  // namespace qrsheet
