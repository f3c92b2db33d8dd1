#include "database/sheet/xlsx_reader.h"

#include <expat.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/numtext.h"
#include "common/read_only_file.h"
#include "common/utf8.h"
#include "database/sheet/workbook_bounds.h"

namespace qrsheet {

namespace {

// The parts are inflated and parsed a slice at a time, so no part is ever held whole: memory follows what
// the reader keeps (the cells and shared strings), not the size a small package inflates to.
constexpr size_t kSlice = size_t{1} << 18;
// Most bytes the XML parser may take in without reporting anything (an element, a text, an end): a
// longer stretch is one tag, attribute or comment, which the parser would have to hold whole.
constexpr uint64_t kMaxSilentBytes = uint64_t{16} << 20;

[[noreturn]] void Refuse(const std::string& name, const std::string& what) {
    throw SheetError("The workbook " + name + " cannot be read: " + what + ".");
}

// What a package may still inflate to over all its reads, and what the cells it keeps may still take (the
// bound every workbook reader holds its cells to).
struct PackageBounds {
    uint64_t inflateLimit, inflateLeft;
    WorkbookBounds keep;

    explicit PackageBounds(size_t fileSize) : keep(fileSize) {
        inflateLimit = inflateLeft = (uint64_t{64} << 20) + 100 * static_cast<uint64_t>(fileSize);
    }
    std::string InflateMessage() const {
        return "it inflates to more than " + WorkbookMegabytes(inflateLimit) +
               " (64 MB and 100 times its own size), more than a workbook of its size holds";
    }
    std::string KeepMessage() const { return keep.KeepMessage(); }
    // Takes `bytes` of the cells' share; false when that passes it.
    bool Keep(uint64_t bytes) { return keep.Keep(bytes); }
};

// Local name of an element: the part after a namespace prefix.
std::string_view LocalName(const XML_Char* name) {
    std::string_view n(name);
    const size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

const XML_Char* Attribute(const XML_Char** atts, std::string_view wanted) {
    for (size_t i = 0; atts[i] != nullptr; i += 2)
        if (LocalName(atts[i]) == wanted) return atts[i + 1];
    return nullptr;
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// How the text of a number cell reads: a number, one that no double holds (an infinity, not-a-number, a
// value beyond the largest double), or no number at all. A value nearer zero than the smallest double
// reads as zero.
enum class NumberText { Number, OutOfRange, None };

NumberText ParseDouble(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    if (begin == end) return NumberText::None;
    if (*begin == '+') ++begin;
    const auto res = std::from_chars(begin, end, value);
    if (res.ptr != end) return NumberText::None;
    if (res.ec == std::errc::result_out_of_range) {
        if (QrDecimalOverflows(std::string_view(begin, static_cast<size_t>(end - begin))))
            return NumberText::OutOfRange;
        value = 0;
        return NumberText::Number;
    }
    if (res.ec != std::errc()) return NumberText::None;
    return std::isfinite(value) ? NumberText::Number : NumberText::OutOfRange;
}

// The text of a number cell without the blanks around it, as it is shown for a number no double holds.
std::string TrimmedNumberText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A cell reference such as "B12": 0-based column and row. False when malformed or past the sheet.
bool ParseCellReference(std::string_view ref, uint32_t& column, uint32_t& row) {
    size_t i = 0;
    uint64_t col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) col = col * 26 + (ref[i++] - 'A' + 1);
    uint64_t r = 0;
    if (col == 0 || col > kMaxColumns || !ParseUnsigned(ref.substr(i), r) || r == 0 || r > kMaxRows)
        return false;
    column = static_cast<uint32_t>(col - 1);
    row = static_cast<uint32_t>(r - 1);
    return true;
}

// The value of the four hex digits at `at`, or -1.
int HexUnit(const std::string& text, size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Decodes the workbook's escapes of characters XML cannot carry: "_xHHHH_" is the UTF-16 unit HHHH (a
// carriage return is written "_x000D_"; a pair of surrogate escapes is one character), and "_x005F_"
// escapes the underscore of a literal "_xHHHH_". An escape of NUL or of a lone surrogate stays as it is.
void DecodeEscapes(std::string& text) {
    if (text.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    const auto unitAt = [&](size_t at) {
        return at + 7 <= text.size() && text[at] == '_' && text[at + 1] == 'x' && text[at + 6] == '_'
                   ? HexUnit(text, at + 2)
                   : -1;
    };
    for (size_t i = 0; i < text.size();) {
        const int unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = unitAt(i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
                i += 14;
                continue;
            }
        } else if (unit > 0 && (unit < 0xDC00 || unit > 0xDFFF)) {
            AppendUtf8(out, static_cast<char32_t>(unit));
            i += 7;
            continue;
        }
        out += text[i++];
    }
    text = std::move(out);
}

class ZipPackage {
public:
    ZipPackage(const void* data, size_t size, const std::string& name) : m_name(name), m_bounds(size) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
        if (source == nullptr) {
            zip_error_fini(&error);
            throw CMemoryException();
        }
        m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (m_zip == nullptr) {
            zip_source_free(source);
            zip_error_fini(&error);
            Refuse(name, "it is not a complete zip package");
        }
        zip_error_fini(&error);
    }
    ~ZipPackage() { zip_discard(m_zip); }
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Runs the XML parser over a part as it is inflated; false when the package has no such part.
    template <class Handler>
    bool Parse(const std::string& part, Handler& handler);

    PackageBounds& Bounds() { return m_bounds; }

private:
    std::string m_name;
    PackageBounds m_bounds;
    zip_t* m_zip = nullptr;
};

struct HandlerBase {
    XML_Parser m_parser = nullptr;
    std::string m_error;                // set by a handler to stop the parse and refuse the workbook
    uint64_t m_fed = 0;                 // bytes given to the parser so far
    uint64_t m_lastEvent = 0;           // m_fed when the parser last reported something
    PackageBounds* m_bounds = nullptr;  // set by the package for the parse
    bool m_done = false;  // set by a handler that needs nothing more of its part: the parse ends

    // Counts `bytes` of kept cells against the package's bounds; false (and the parse stopped) past them.
    bool Keep(uint64_t bytes) {
        if (m_bounds == nullptr || m_bounds->Keep(bytes)) return true;
        Fail(m_bounds->KeepMessage());
        return false;
    }

    void Fail(std::string message) {
        if (m_error.empty()) m_error = std::move(message);
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Appends UTF-8 text to a cell's text of `chars` characters; a text that grows beyond the most a cell
    // may hold refuses the workbook, so a small package cannot make one value of any size.
    bool AppendCellText(std::string& text, size_t& chars, const XML_Char* s, size_t len) {
        static constexpr size_t kMaxCellChars = 32767;
        for (size_t i = 0; i < len; ++i) chars += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
        if (chars > kMaxCellChars) {
            Fail("a cell holds more than 32,767 characters, the most a cell may hold");
            return false;
        }
        if (!Keep(len)) return false;
        text.append(s, len);
        return true;
    }
};

struct WorkbookHandler : HandlerBase {
    struct Entry {
        std::string name, relationId;
    };
    std::vector<Entry> m_sheets;
    bool m_date1904 = false;
    void Start(std::string_view n, const XML_Char** atts) {
        if (n == "sheet") {
            const char* name = Attribute(atts, "name");
            const char* id = Attribute(atts, "id");
            if (name == nullptr || id == nullptr)
                Fail("a sheet of the workbook has no name");
            else
                m_sheets.push_back({name, id});
        } else if (n == "workbookPr") {
            const char* d = Attribute(atts, "date1904");
            m_date1904 = d != nullptr && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
        }
    }
    void End(std::string_view) {}
    void Text(const XML_Char*, size_t) {}
};

struct RelationsHandler : HandlerBase {
    std::map<std::string, std::string> m_targets;
    void Start(std::string_view n, const XML_Char** atts) {
        if (n != "Relationship") return;
        const char* id = Attribute(atts, "Id");
        const char* target = Attribute(atts, "Target");
        if (id != nullptr && target != nullptr) m_targets[id] = target;
    }
    void End(std::string_view) {}
    void Text(const XML_Char*, size_t) {}
};

// Shared strings: each <si> is one string, the concatenated <t> texts outside phonetic runs (<rPh>). Only
// the strings the sheet's cells name are kept; the others are counted and passed over, and the parse ends
// after the last string named, so strings no cell reads cost nothing but their inflating.
struct SharedStringsHandler : HandlerBase {
    const std::vector<uint64_t>& m_wanted;  // ascending indexes the cells name
    std::vector<std::string> m_strings;     // the texts of m_wanted, in its order
    uint64_t m_count = 0;                   // <si> read so far
    size_t m_chars = 0;                     // characters of the string being read
    int m_phonetic = 0;
    bool m_inText = false;
    bool m_inItem = false;
    bool m_keep = false;  // the string being read is one of m_wanted

    explicit SharedStringsHandler(const std::vector<uint64_t>& wanted) : m_wanted(wanted) {
        m_done = wanted.empty();
    }

    void Start(std::string_view n, const XML_Char**) {
        if (n == "si") {
            ++m_count;
            m_keep = std::binary_search(m_wanted.begin(), m_wanted.end(), m_count - 1);
            if (m_keep) m_strings.emplace_back();
            m_chars = 0;
            m_inItem = true;
        } else if (n == "rPh") {
            ++m_phonetic;
        } else if (n == "t") {
            m_inText = m_inItem && m_keep && m_phonetic == 0;
        }
    }
    void End(std::string_view n) {
        if (n == "si") {
            m_inItem = false;
            if (m_keep) DecodeEscapes(m_strings.back());
            if (m_count > m_wanted.back()) {
                m_done = true;
                XML_StopParser(m_parser, XML_FALSE);
            }
        } else if (n == "rPh")
            --m_phonetic;
        else if (n == "t")
            m_inText = false;
    }
    void Text(const XML_Char* s, size_t len) {
        if (m_inText) AppendCellText(m_strings.back(), m_chars, s, len);
    }
};

// Styles: which cell formats (<cellXfs><xf>) show dates. A workbook holds at most some hundreds of number
// formats and 64,000 cell formats; a styles part of more than 65,536 of either is refused.
struct StylesHandler : HandlerBase {
    static constexpr uint64_t kMaxFormats = 65536;
    std::set<uint64_t> m_dateFormats;  // custom number format ids with a date code
    std::vector<bool> m_xfIsDate;
    uint64_t m_numberFormats = 0;
    bool m_inCellXfs = false;
    void Start(std::string_view n, const XML_Char** atts) {
        if (n == "numFmt") {
            if (++m_numberFormats > kMaxFormats) {
                Fail("its styles declare more than 65,536 number formats");
                return;
            }
            const char* id = Attribute(atts, "numFmtId");
            const char* code = Attribute(atts, "formatCode");
            uint64_t value;
            if (id != nullptr && code != nullptr && ParseUnsigned(id, value) && IsDateFormatCode(code))
                m_dateFormats.insert(value);
        } else if (n == "cellXfs") {
            m_inCellXfs = true;
        } else if (n == "xf" && m_inCellXfs) {
            if (m_xfIsDate.size() >= kMaxFormats) {
                Fail("its styles declare more than 65,536 cell formats");
                return;
            }
            const char* id = Attribute(atts, "numFmtId");
            uint64_t value = 0;
            const bool known = id != nullptr && ParseUnsigned(id, value);
            m_xfIsDate.push_back(known && (IsBuiltInDateFormat(value) || m_dateFormats.count(value) != 0));
        }
    }
    void End(std::string_view n) {
        if (n == "cellXfs") m_inCellXfs = false;
    }
    void Text(const XML_Char*, size_t) {}
};

// A sheet's cells. The sheets are read before the shared strings: a cell that names a shared string is kept
// as an empty cell holding the string's index in m_number until ResolveSharedStrings gives it its text.
struct SheetHandler : HandlerBase {
    const std::vector<bool>& m_xfIsDate;
    bool m_date1904;
    Sheet& m_sheet;
    std::vector<uint64_t>& m_stringIndexes;  // the shared strings the cells name, in the order read
    uint64_t& m_cells;                       // <c> elements of all sheets so far
    size_t m_dedupeAt = 4096;                // size of m_stringIndexes at which it is next made distinct

    SheetHandler(const std::vector<bool>& xfIsDate, bool date1904, Sheet& sheet,
                 std::vector<uint64_t>& stringIndexes, uint64_t& cells)
        : m_xfIsDate(xfIsDate),
          m_date1904(date1904),
          m_sheet(sheet),
          m_stringIndexes(stringIndexes),
          m_cells(cells) {}

    bool m_inData = false;
    int64_t m_row = -1;     // current row number, -1 before the first row
    int64_t m_column = -1;  // column of the last cell of the current row
    bool m_inCell = false;
    std::string m_type;
    bool m_dateStyle = false;
    std::string m_value;  // <v> text or inline string
    size_t m_chars = 0;   // its characters
    bool m_hasValue = false;
    bool m_collect = false;  // inside <v> or an inline <t>
    bool m_formula = false;  // the cell has a formula (<f>)
    int m_phonetic = 0;

    void Start(std::string_view n, const XML_Char** atts) {
        if (n == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (n == "row") {
            if (!Keep(sizeof(SheetRow))) return;
            const char* r = Attribute(atts, "r");
            uint64_t value = 0;
            if (r != nullptr) {
                if (!ParseUnsigned(r, value) || value == 0 || value > kMaxRows) {
                    Fail(std::string("a row number lies outside the sheet (") + r + ")");
                    return;
                }
                if (static_cast<int64_t>(value - 1) <= m_row) {
                    Fail("the rows of a sheet are out of order");
                    return;
                }
                m_row = static_cast<int64_t>(value - 1);
            } else {
                ++m_row;
                if (m_row >= kMaxRows) {
                    Fail("a sheet has more rows than a sheet can hold");
                    return;
                }
            }
            m_column = -1;
        } else if (n == "c") {
            ++m_cells;
            if (!Keep(kCellBytes)) return;
            if (m_row < 0) {
                Fail("a cell lies outside a row");
                return;
            }
            const char* r = Attribute(atts, "r");
            if (r != nullptr) {
                uint32_t column, row;
                if (!ParseCellReference(r, column, row) || row != m_row) {
                    Fail(std::string("a cell reference lies outside the sheet or its row (") + r + ")");
                    return;
                }
                if (static_cast<int64_t>(column) <= m_column) {
                    Fail("the cells of a row are out of order");
                    return;
                }
                m_column = column;
            } else if (++m_column >= kMaxColumns) {
                Fail("a row has more cells than a sheet can hold");
                return;
            }
            const char* t = Attribute(atts, "t");
            m_type = t != nullptr ? t : "n";
            const char* s = Attribute(atts, "s");
            uint64_t style = 0;
            m_dateStyle =
                s != nullptr && ParseUnsigned(s, style) && style < m_xfIsDate.size() && m_xfIsDate[style];
            m_inCell = true;
            m_value.clear();
            m_chars = 0;
            m_hasValue = false;
            m_formula = false;
        } else if (m_inCell && n == "f") {
            m_formula = true;
        } else if (m_inCell && n == "v") {
            m_collect = true;
            m_hasValue = true;
        } else if (m_inCell && n == "rPh") {
            ++m_phonetic;
        } else if (m_inCell && n == "t" && m_phonetic == 0) {
            m_collect = true;
            m_hasValue = true;
        }
    }

    void End(std::string_view n) {
        if (n == "sheetData")
            m_inData = false;
        else if (n == "v" || n == "t")
            m_collect = false;
        else if (n == "rPh")
            --m_phonetic;
        else if (n == "c" && m_inCell) {
            m_inCell = false;
            if (m_hasValue)
                StoreCell();
            else if (m_formula)
                m_sheet.m_uncomputed.emplace_back(static_cast<uint32_t>(m_row),
                                                  static_cast<uint32_t>(m_column));
        }
    }

    void Text(const XML_Char* s, size_t len) {
        if (m_collect) AppendCellText(m_value, m_chars, s, len);
    }

    void StoreCell() {
        Cell cell;
        // A formula saved without its value (by a program that does not compute formulas) is an empty cell
        // the sheet counts; so is an empty value (a formula's text result "" aside, which is one).
        if (m_value.empty() && m_type != "str" && m_type != "inlineStr") {
            if (m_formula)
                m_sheet.m_uncomputed.emplace_back(static_cast<uint32_t>(m_row),
                                                  static_cast<uint32_t>(m_column));
            return;
        }
        if (m_type == "s") {
            uint64_t index;
            // Indexes past what a double holds exactly cannot name a string of any table this reader keeps.
            if (!ParseUnsigned(m_value, index) || index >= (uint64_t{1} << 53)) {
                Fail("a cell names a shared string that does not exist");
                return;
            }
            cell.m_number = static_cast<double>(index);
            m_stringIndexes.push_back(index);
            // Many cells name the same strings: the list is kept to its distinct indexes as it grows.
            if (m_stringIndexes.size() >= m_dedupeAt) {
                std::sort(m_stringIndexes.begin(), m_stringIndexes.end());
                m_stringIndexes.erase(std::unique(m_stringIndexes.begin(), m_stringIndexes.end()),
                                      m_stringIndexes.end());
                m_dedupeAt = 2 * m_stringIndexes.size() + 4096;
            }
        } else if (m_type == "inlineStr" || m_type == "str" || m_type == "d") {
            cell.m_kind = CellKind::Text;
            cell.m_text = m_value;
            if (m_type != "d") DecodeEscapes(cell.m_text);
        } else if (m_type == "b") {
            cell.m_kind = CellKind::Boolean;
            cell.m_number = m_value == "1" || m_value == "true" ? 1 : 0;
        } else if (m_type == "e") {
            // An error value (#DIV/0! and the like) reads as an empty cell the sheet lists.
            m_sheet.m_errors.emplace_back(static_cast<uint32_t>(m_row), static_cast<uint32_t>(m_column));
            return;
        } else {
            double value;
            const NumberText read = ParseDouble(m_value, value);
            if (read == NumberText::None) {
                Fail("a number cell holds \"" + m_value.substr(0, 40) + "\"");
                return;
            }
            if (read == NumberText::OutOfRange || (m_dateStyle && !IsDateSerial(value, m_date1904))) {
                // A number no double holds, or a date before 1900 or after 9999, reads as an empty cell the
                // sheet lists.
                m_sheet.m_outOfRange.emplace_back(static_cast<uint32_t>(m_row),
                                                  static_cast<uint32_t>(m_column));
                m_sheet.m_outOfRangeTexts.push_back(TrimmedNumberText(m_value));
                return;
            }
            cell.m_number = value;
            cell.m_kind = CellKind::Number;
            if (m_dateStyle) {
                cell.m_kind = CellKind::Date;
                cell.m_number = SerialToDayNumber(value, m_date1904);
            }
        }
        if (cell.m_kind == CellKind::Text && cell.m_text.empty()) return;
        if (m_sheet.m_rows.empty() || m_sheet.m_rows.back().m_row != m_row)
            m_sheet.m_rows.push_back({static_cast<uint32_t>(m_row), {}});
        m_sheet.m_rows.back().m_cells.push_back({static_cast<uint32_t>(m_column), std::move(cell)});
    }
};

template <class Handler>
bool ZipPackage::Parse(const std::string& part, Handler& handler) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_zip, part.c_str(), ZIP_FL_ENC_GUESS, &st) != 0) return false;
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(m_zip, st.index, 0), zip_fclose);
    if (!file) Refuse(m_name, "the part " + part + " cannot be opened");
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) throw CMemoryException();
    handler.m_parser = parser.get();
    handler.m_bounds = &m_bounds;
    if (handler.m_done) return true;
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(
        parser.get(),
        [](void* user, const XML_Char* n, const XML_Char** atts) {
            auto* h = static_cast<Handler*>(user);
            h->m_lastEvent = h->m_fed;
            h->Start(LocalName(n), atts);
        },
        [](void* user, const XML_Char* n) {
            auto* h = static_cast<Handler*>(user);
            h->m_lastEvent = h->m_fed;
            h->End(LocalName(n));
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* user, const XML_Char* s, int len) {
        auto* h = static_cast<Handler*>(user);
        h->m_lastEvent = h->m_fed;
        h->Text(s, static_cast<size_t>(len));
    });
    // Entity declarations could expand without bound; an Office package never has them.
    XML_SetEntityDeclHandler(parser.get(),
                             [](void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                const XML_Char*, const XML_Char*, const XML_Char*) {
                                 static_cast<Handler*>(user)->Fail("an XML part declares entities");
                             });
    const auto damaged = [&] { Refuse(m_name, "the part " + part + " is damaged"); };
    std::vector<char> slice(kSlice);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), slice.data(), slice.size());
        if (got < 0) damaged();
        if (static_cast<uint64_t>(got) > m_bounds.inflateLeft) Refuse(m_name, m_bounds.InflateMessage());
        m_bounds.inflateLeft -= static_cast<uint64_t>(got);
        handler.m_fed += static_cast<uint64_t>(got);
        if ((st.valid & ZIP_STAT_SIZE) != 0 && handler.m_fed > st.size) damaged();
        const bool last = got == 0;
        const XML_Status status = XML_Parse(parser.get(), slice.data(), static_cast<int>(got), last);
        if (!handler.m_error.empty()) Refuse(m_name, handler.m_error);
        if (handler.m_done) return true;
        if (status != XML_STATUS_OK)
            Refuse(m_name, "the part " + part + " is not well-formed XML (" +
                               XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
        if (handler.m_fed - handler.m_lastEvent > kMaxSilentBytes)
            Refuse(m_name, "the part " + part + " holds a tag or comment of more than 16 MB");
        if (last) break;
    }
    if ((st.valid & ZIP_STAT_SIZE) != 0 && handler.m_fed != st.size) damaged();
    return true;
}

// Resolves a relationship target against the folder of the workbook part ("xl/").
std::string ResolvePart(const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string base = "xl/";
    std::string rest = target;
    while (rest.compare(0, 3, "../") == 0) {
        rest.erase(0, 3);
        const size_t slash = base.find_last_of('/', base.size() >= 2 ? base.size() - 2 : 0);
        base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    }
    return base + rest;
}

// Gives the cells that name shared strings their texts (`wanted` ascending, `texts` beside it); a cell whose
// string is empty is dropped, as an empty text is everywhere, and so is a row left with no cells. Each cell
// keeps a copy of its text, counted against the package's bounds.
void ResolveSharedStrings(Sheet& sheet, const std::vector<uint64_t>& wanted,
                          const std::vector<std::string>& texts, uint64_t count, PackageBounds& bounds,
                          const std::string& name) {
    for (SheetRow& row : sheet.m_rows) {
        for (SheetCell& c : row.m_cells) {
            if (c.m_cell.m_kind != CellKind::Empty) continue;
            const auto index = static_cast<uint64_t>(c.m_cell.m_number);
            if (index >= count) Refuse(name, "a cell names a shared string that does not exist");
            const std::string& text = texts[static_cast<size_t>(
                std::lower_bound(wanted.begin(), wanted.end(), index) - wanted.begin())];
            if (!bounds.Keep(text.size())) Refuse(name, bounds.KeepMessage());
            c.m_cell.m_kind = CellKind::Text;
            c.m_cell.m_number = 0;
            c.m_cell.m_text = text;
        }
        std::erase_if(row.m_cells, [](const SheetCell& c) {
            return c.m_cell.m_kind == CellKind::Text && c.m_cell.m_text.empty();
        });
    }
    std::erase_if(sheet.m_rows, [](const SheetRow& row) { return row.m_cells.empty(); });
}

}  // namespace

struct XlsxWorkbook::State {
    std::string bytes;
    std::string name;
    std::unique_ptr<ZipPackage> package;
    std::vector<std::string> names, parts;  // per sheet
    std::vector<bool> xfIsDate;
    bool date1904 = false;
};

XlsxWorkbook::XlsxWorkbook(std::string bytes, const std::string& name) : m_state(std::make_unique<State>()) {
    State& st = *m_state;
    st.bytes = std::move(bytes);
    st.name = name;
    st.package = std::make_unique<ZipPackage>(st.bytes.data(), st.bytes.size(), name);
    WorkbookHandler workbook;
    if (!st.package->Parse("xl/workbook.xml", workbook)) Refuse(name, "it has no workbook part");
    RelationsHandler relations;
    st.package->Parse("xl/_rels/workbook.xml.rels", relations);
    StylesHandler styles;
    st.package->Parse("xl/styles.xml", styles);
    st.xfIsDate = std::move(styles.m_xfIsDate);
    st.date1904 = workbook.m_date1904;
    // Each sheet has a part of its own: entries that repeat one would make a small package read it again
    // and again.
    std::map<std::string, std::string> sheetOfPart;
    for (const WorkbookHandler::Entry& entry : workbook.m_sheets) {
        const auto target = relations.m_targets.find(entry.relationId);
        if (target == relations.m_targets.end()) Refuse(name, "the sheet " + entry.name + " has no part");
        const std::string part = ResolvePart(target->second);
        const auto [at, added] = sheetOfPart.emplace(part, entry.name);
        if (!added)
            Refuse(name, "the sheets " + at->second + " and " + entry.name + " name the same part " + part);
        st.names.push_back(entry.name);
        st.parts.push_back(part);
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;

const std::vector<std::string>& XlsxWorkbook::GetSheetNames() const {
    return m_state->names;
}

int XlsxWorkbook::FindSheet(const std::string& table) const {
    for (size_t i = 0; i < m_state->names.size(); ++i)
        if (m_state->names[i] == table || m_state->names[i] + "$" == table) return static_cast<int>(i);
    return -1;
}

Sheet XlsxWorkbook::ReadSheet(size_t index) {
    State& st = *m_state;
    Sheet sheet;
    sheet.m_name = st.names.at(index);
    std::vector<uint64_t> wanted;  // the shared strings the cells name
    uint64_t cells = 0;
    SheetHandler handler(st.xfIsDate, st.date1904, sheet, wanted, cells);
    if (!st.package->Parse(st.parts[index], handler))
        Refuse(st.name, "the part " + st.parts[index] + " of the sheet " + sheet.m_name + " is missing");
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    SharedStringsHandler strings(wanted);
    st.package->Parse("xl/sharedStrings.xml", strings);
    ResolveSharedStrings(sheet, wanted, strings.m_strings, strings.m_count, st.package->Bounds(), st.name);
    return sheet;
}

namespace {

Workbook ReadOneSheet(XlsxWorkbook& book, const std::string& table, const std::string& name) {
    Workbook result;
    if (book.GetSheetNames().empty()) return result;
    const int index = table.empty() ? 0 : book.FindSheet(table);
    if (index < 0) Refuse(name, "it has no sheet " + table);
    result.m_sheets.push_back(book.ReadSheet(static_cast<size_t>(index)));
    return result;
}

}  // namespace

Workbook ReadXlsxBytes(const void* data, size_t size, const std::string& name, const std::string& table) {
    XlsxWorkbook book(std::string(static_cast<const char*>(data), size), name);
    return ReadOneSheet(book, table, name);
}

std::unique_ptr<XlsxWorkbook> XlsxWorkbook::OpenFile(const std::string& path) {
    // A pipe, a device or a folder is refused before anything reads (or waits) on it.
    struct stat status {};
    const int fd = QrOpenFileForReading(path, status);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int err = errno;
            ::close(fd);
            throw CFileException(CFileException::hardIO, err, path);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return std::make_unique<XlsxWorkbook>(std::move(bytes), path);
}

Workbook ReadXlsxFile(const std::string& path, const std::string& table) {
    const std::unique_ptr<XlsxWorkbook> book = XlsxWorkbook::OpenFile(path);
    return ReadOneSheet(*book, table, path);
}

}  // namespace qrsheet
