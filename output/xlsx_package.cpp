#include "output/xlsx_package.h"

#include <expat.h>
#include <zip.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/utf8.h"

namespace {

// The parts are read and parsed in pieces of this size: memory stays the same for any size of sheet, and
// the inflating copies little of what it gives into its window (32K of every piece).
constexpr size_t kPiece = size_t{1} << 18;

struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads entry `index` in pieces of kPiece, each read into the space `room(kPiece)` gives and handed on by
// `take(size, false)` (false stops the reading), the end by `take(0, true)`; false when the entry cannot be
// read, is not `size` bytes long or its checksum does not match (the library compares it when the reading
// passes the end).
template <class Room, class Take>
bool StreamEntryInto(zip_t* archive, zip_uint64_t index, zip_uint64_t size, Room&& room, Take&& take) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, room(kPiece), kPiece);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        total += zip_uint64_t(got);
        if (total > size || !take(size_t(got), false)) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    return ok && total == size && take(0, true);
}

// The same with the pieces read into a buffer of its own and handed to `take(bytes, size, last)`.
template <class Take>
bool StreamEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, Take&& take) {
    const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
    return StreamEntryInto(
        archive, index, size, [&](size_t) { return piece.get(); },
        [&](size_t got, bool last) { return take(piece.get(), got, last); });
}

// Tests on eight bytes at once: the high bit of a lane is set where the byte is past ASCII, below `limit` (at
// most 0x80) or equal to `byte` (and maybe in a lane above one that is, which is as good for "any").
constexpr uint64_t kLanes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
uint64_t LanesBelow(uint64_t word, uint8_t limit) {
    return (word - kLanes * limit) & ~word & kHighBits;
}
uint64_t LanesEqual(uint64_t word, uint8_t byte) {
    const uint64_t x = word ^ (kLanes * byte);
    return (x - kLanes) & ~x & kHighBits;
}
uint64_t Word(const char* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Adds a text to a running checksum (FNV-1a, the texts kept apart).
uint64_t Mix(uint64_t sum, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) sum = (sum ^ uint8_t(text[i])) * 1099511628211ULL;
    return (sum ^ 0xFF) * 1099511628211ULL;
}

// Adds a whole number to a running checksum: most number cells hold one, and this is cheaper than the
// text's checksum on both sides.
uint64_t MixWhole(uint64_t sum, int64_t whole) {
    sum = (sum ^ uint64_t(whole)) * 0x9E3779B97F4A7C15ULL;
    return sum ^ (sum >> 29);
}

// The whole number a text holds in plain digits: "0", or up to 15 digits, the first not 0, after an optional
// "-" ("-0" is not one). False for any other text.
bool PrintedDigits(const char* text, size_t size, int64_t& whole) {
    const bool negative = size > 0 && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    const size_t digits = size - first;
    if (digits == 0 || digits > 15 || (text[first] == '0' && (digits > 1 || negative))) return false;
    int64_t value = 0;
    for (size_t i = first; i < size; ++i) {
        const unsigned digit = unsigned(text[i]) - '0';
        if (digit > 9) return false;
        value = value * 10 + int64_t(digit);
    }
    whole = negative ? -value : value;
    return true;
}

// Adds a number cell's text to a running checksum, the same on both sides (the text written, the text
// read back): a whole number's plain digits by its value, which is cheaper than the text's checksum.
uint64_t MixNumber(uint64_t sum, const char* text, size_t size) {
    int64_t whole = 0;
    return PrintedDigits(text, size, whole) ? MixWhole(sum, whole) : Mix(sum, text, size);
}

// The sheet's rows and cells against what the export wrote, told element by element as the sheet is
// parsed.
class CSheetCheck {
public:
    explicit CSheetCheck(QrXlsxWritten& written) : m_written(written) {}
    bool AllAsWritten() const {
        return !m_failed && m_rows == m_written.rows && m_strings == m_written.strings &&
               m_dates == m_written.dates && m_written.AllNumbersRead();
    }

    // An element starts; `typed` and `styled`: whether it has the attributes t and s.
    void OnStart(std::string_view name, bool typed, bool styled) {
        if (name == "row") {
            ++m_rows;
        } else if (name == "c") {
            m_cell = typed ? Cell::Text : styled ? Cell::Date : Cell::Number;
            m_hasValue = false;
        } else if (name == "v" && (m_cell == Cell::Number || m_cell == Cell::Date)) {
            if (m_hasValue) m_failed = true;
            m_inValue = true;
            m_value.clear();
        }
    }
    // Character data, as it stands in the part.
    void OnText(const char* text, size_t size) {
        if (!m_inValue) return;
        m_value.append(text, size);
    }
    // An element ends.
    void OnEnd(std::string_view name) {
        if (name == "v" && m_inValue) {
            m_inValue = false;
            m_hasValue = true;
            if (m_cell == Cell::Number) Number(m_value.data(), m_value.size());
        } else if (name == "c") {
            if (m_cell == Cell::Text) ++m_strings;
            if (m_cell == Cell::Date) ++m_dates;
            if ((m_cell == Cell::Number || m_cell == Cell::Date) && !m_hasValue) m_failed = true;
            m_cell = Cell::None;
        }
    }

    // Whether no cell or value is open: a whole cell may then be told at once, as what its events do.
    bool BetweenCells() const { return m_cell == Cell::None && !m_inValue; }
    void TextCell() { ++m_strings; }
    void DateCell() { ++m_dates; }
    // A number cell of the text (not empty).
    void NumberCell(const char* text, size_t size) { Number(text, size); }

private:
    enum class Cell { None, Text, Date, Number };

    // The number text of a cell.
    void Number(const char* text, size_t size) {
        if (!m_written.ReadNumber(text, size)) m_failed = true;
    }

    QrXlsxWritten& m_written;
    bool m_failed = false;
    size_t m_rows = 0;
    size_t m_strings = 0;
    size_t m_dates = 0;
    Cell m_cell = Cell::None;
    bool m_hasValue = false;
    bool m_inValue = false;
    std::string m_value;
};

// Hands expat's events to a sheet check.
void ConnectSheetCheck(XML_Parser parser, CSheetCheck& check) {
    struct Link {
        static CSheetCheck& Check(void* parser) {
            return *static_cast<CSheetCheck*>(XML_GetUserData(static_cast<XML_Parser>(parser)));
        }
        static void Start(void* parser, const XML_Char* name, const XML_Char** attributes) {
            bool typed = false, styled = false;
            for (const XML_Char** a = attributes; a && *a; a += 2) {
                typed = typed || std::strcmp(*a, "t") == 0;
                styled = styled || std::strcmp(*a, "s") == 0;
            }
            Check(parser).OnStart(name, typed, styled);
        }
        static void End(void* parser, const XML_Char* name) { Check(parser).OnEnd(name); }
        static void Text(void* parser, const XML_Char* text, int size) {
            Check(parser).OnText(text, size_t(size));
        }
    };
    XML_SetUserData(parser, &check);
    XML_UseParserAsHandlerArg(parser);
    XML_SetElementHandler(parser, &Link::Start, &Link::End);
    XML_SetCharacterDataHandler(parser, &Link::Text);
}

// A quick parse of the one form of XML the workbook library writes for a sheet: the declaration, elements
// with attributes in double quotes, character data with the five named and the numeric references, no
// comments, CDATA sections, processing instructions or document types. What it accepts is well-formed XML
// (names of ASCII letters, each start tag with its end tag, attributes once each, only characters XML
// allows and no "]]>" in character data, one root); whatever else it meets makes it give up, and the sheet
// is parsed by expat instead. The rows and cells in the forms the library writes for nearly all of them are
// taken whole, their texts eight bytes at a time, any other tag on its own. It reads a sheet many times
// faster than expat, which matters for a sheet of a million rows.
class CSheetScanner {
public:
    explicit CSheetScanner(CSheetCheck& check) : m_check(check) {}

    // Room for `size` more bytes of the part after those not yet scanned: the part is inflated straight
    // into the scanner's buffer, which only the few bytes of a cut tag or cell are moved in.
    char* Room(size_t size) {
        if (m_size + size > m_capacity) {
            // With room for the cut bytes a piece usually leaves, so that the buffer is made once.
            m_capacity = m_size + size + size / 4;
            auto bigger = std::make_unique_for_overwrite<char[]>(m_capacity);
            if (m_size > 0) std::memcpy(bigger.get(), m_data.get(), m_size);
            m_data = std::move(bigger);
        }
        return m_data.get() + m_size;
    }

    // The next `size` bytes of the part, put where Room said; false when the scanner gives up (or a handler
    // failed).
    bool Take(size_t size, bool last) {
        if (m_gaveUp) return false;
        m_size += size;
        m_buffer = std::string_view(m_data.get(), m_size);
        size_t at = 0;
        while (at < m_buffer.size()) {
            size_t next = at;
            if (m_buffer[at] != '<')
                next = Text(at, last);
            else if (m_depth == 0 || ((next = Cell(at)) == at && (next = Row(at)) == at))
                next = Tag(at, last);
            if (m_gaveUp) return false;
            if (next == at) break;  // the rest comes with the next piece
            at = next;
        }
        m_base += at;
        m_size -= at;
        if (m_size > 0) std::memmove(m_data.get(), m_data.get() + at, m_size);
        m_buffer = {};
        if (last) return !m_gaveUp && m_size == 0 && m_depth == 0 && m_rootSeen;
        return true;
    }

private:
    // The ASCII characters that start a name (1) and those that continue one (1 or 2).
    static constexpr std::array<uint8_t, 256> kName = [] {
        std::array<uint8_t, 256> table{};
        for (int c = 'a'; c <= 'z'; ++c) table[size_t(c)] = 1;
        for (int c = 'A'; c <= 'Z'; ++c) table[size_t(c)] = 1;
        table['_'] = 1;
        for (int c = '0'; c <= '9'; ++c) table[size_t(c)] = 2;
        table['-'] = table['.'] = table[':'] = 2;
        return table;
    }();
    // The bytes that stand for themselves: ASCII characters XML allows, but "&", "<" and ">" (which ends
    // "]]>", which character data may not hold).
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x80; ++c) table[size_t(c)] = c != '&' && c != '<' && c != '>';
        table['\t'] = table['\n'] = table['\r'] = true;
        return table;
    }();
    static bool NameStart(char c) { return kName[static_cast<unsigned char>(c)] == 1; }
    static bool NameChar(char c) { return kName[static_cast<unsigned char>(c)] != 0; }
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    size_t GiveUp() {
        m_gaveUp = true;
        return 0;
    }

    // The characters of [from, to) as character data or an attribute value allows them: false to give up;
    // `stop` gets where a character cut by the end of the buffer starts (to when none is).
    bool Characters(size_t from, size_t to, bool last, size_t& stop) {
        const auto& plain = kPlain;
        const char* text = m_buffer.data();
        stop = to;
        for (size_t i = from; i < to;) {
            while (i < to && plain[static_cast<unsigned char>(text[i])]) ++i;
            if (i == to) break;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '&') {
                const size_t end = m_buffer.find(';', i);
                if (end == std::string::npos || end >= to) {
                    if (!last && to == m_buffer.size() && to - i < 12) {
                        stop = i;
                        return true;
                    }
                    return false;
                }
                if (!Reference(std::string_view(text + i + 1, end - i - 1))) return false;
                i = end + 1;
                continue;
            }
            if (c == '>') {
                // Character data may not hold "]]>" (an attribute value read here holds no ">" at all).
                if (i >= from + 2 && text[i - 1] == ']' && text[i - 2] == ']') return false;
                ++i;
                continue;
            }
            if (c < 0x80) return false;  // a control, or "<" inside a value
            const size_t length = QrUtf8SequenceLength(m_buffer, i);
            if (length == 0) {
                if (!last && to == m_buffer.size() && to - i < 4) {
                    stop = i;
                    return true;
                }
                return false;
            }
            if (length == 3 && c == 0xEF && uint8_t(text[i + 1]) == 0xBF && uint8_t(text[i + 2]) >= 0xBE)
                return false;  // U+FFFE, U+FFFF
            i += length;
        }
        return true;
    }

    static bool Reference(std::string_view name) {
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
        if (name.size() < 2 || name[0] != '#' || name.size() > 8) return false;
        uint32_t value = 0;
        const bool hex = name[1] == 'x';
        const char* begin = name.data() + (hex ? 2 : 1);
        const auto [end, failure] = std::from_chars(begin, name.data() + name.size(), value, hex ? 16 : 10);
        if (failure != std::errc() || end != name.data() + name.size() || begin == end) return false;
        return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
               (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    }

    size_t Text(size_t at, bool last) {
        size_t end = m_buffer.find('<', at);
        if (end == std::string::npos) end = m_buffer.size();
        size_t stop = end;
        if (!Characters(at, end, last, stop)) return GiveUp();
        // A "]" or two at the end of the piece are read again with the next, so that a "]]>" the pieces cut
        // is seen whole.
        if (!last && stop == m_buffer.size())
            for (int kept = 0; kept < 2 && stop > at && m_buffer[stop - 1] == ']'; ++kept) --stop;
        if (m_depth == 0) {
            // Outside the root only blanks.
            for (size_t i = at; i < stop; ++i)
                if (!Blank(m_buffer[i])) return GiveUp();
        } else if (stop > at) {
            m_check.OnText(m_buffer.data() + at, stop - at);
        }
        return stop;
    }

    // Whether `literal` stands at `p` (before `end`), which then moves past it.
    template <size_t N>
    static bool Skip(const char*& p, const char* end, const char (&literal)[N]) {
        if (size_t(end - p) < N - 1 || std::memcmp(p, literal, N - 1) != 0) return false;
        p += N - 1;
        return true;
    }

    // Whether the eight bytes of `word` all stand for themselves (no "&", "<", ">", control or byte past
    // ASCII).
    static bool PlainWord(uint64_t word) {
        return ((word & kHighBits) | LanesBelow(word, 0x20) | LanesEqual(word, '&') | LanesEqual(word, '<') |
                LanesEqual(word, '>')) == 0;
    }

    // Whether the bytes [p, end) of the buffer all stand for themselves, eight at a time; the last few are
    // taken with the bytes before them, which count as a letter.
    bool Plain(const char* p, const char* end) const {
        for (; end - p >= 8; p += 8)
            if (!PlainWord(Word(p))) return false;
        const ptrdiff_t rest = end - p;
        if (rest == 0) return true;
        if constexpr (std::endian::native == std::endian::little) {
            if (end - m_buffer.data() >= 8) {
                uint64_t word = Word(end - 8) >> (8 * (8 - rest));
                word |= (kLanes * 'A') & (~uint64_t{0} << (8 * rest));
                return PlainWord(word);
            }
        }
        return PlainBytes(p, end);
    }

    // Where the first `stop` stands within `words` eight-byte words from `p`, with only bytes that stand for
    // themselves before it; null when there is no such place (or the buffer ends first).
    static const char* Until(const char* p, const char* end, char stop, int words) {
        for (int k = 0; k < words; ++k, p += 8) {
            if (end - p < 8) {
                const auto* found = static_cast<const char*>(std::memchr(p, stop, size_t(end - p)));
                return found && PlainBytes(p, found) ? found : nullptr;
            }
            const uint64_t word = Word(p);
            if constexpr (std::endian::native == std::endian::little) {
                // The lowest lane that tests equal is the first `stop`: the lanes below it must be plain.
                if (const uint64_t at = LanesEqual(word, uint8_t(stop))) {
                    const int before = std::countr_zero(at) / 8;
                    const uint64_t kept = before == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * before);
                    return PlainWord((word & kept) | (kLanes * 'A' & ~kept)) ? p + before : nullptr;
                }
                if (!PlainWord(word)) return nullptr;
            } else {
                const auto* found = static_cast<const char*>(std::memchr(p, stop, 8));
                if (found) return PlainBytes(p, found) ? found : nullptr;
                if (!PlainBytes(p, p + 8)) return nullptr;
            }
        }
        return nullptr;
    }

    static bool PlainBytes(const char* p, const char* end) {
        for (; p < end; ++p)
            if (!kPlain[static_cast<unsigned char>(*p)]) return false;
        return true;
    }

    // Moves `p` past the rest of a short attribute value (up to 15 bytes that stand for themselves) and its
    // closing quote; false when there is no such value.
    bool Value(const char*& p, const char* end) const {
        const char* quote = Until(p, end, '"', 2);
        if (!quote) return false;
        p = quote + 1;
        return true;
    }

    // Character data from `p` up to the next "<", checked; false when it holds what Characters refuses
    // or the buffer ends first. `close` gets where the "<" stands.
    bool Data(const char* p, const char* end, const char*& close) {
        close = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!close) return false;
        if (Plain(p, close)) return true;
        size_t stop = 0;
        return Characters(size_t(p - m_buffer.data()), size_t(close - m_buffer.data()), true, stop);
    }

    // A whole cell at `at` in one of the forms the workbook library writes for nearly every cell: a number
    // `<c r="B7"><v>12.5</v></c>`, with a style `<c r="B7" s="1">` (a date), or an inline text
    // `<c r="B7" t="inlineStr"><is><t>text</t></is></c>` (`<t xml:space="preserve">` for one with blanks
    // at an end). Such a cell is well-formed XML by its form once its character data passes, and it is told
    // to the check at once. The position after the cell, or `at` when the bytes are no such cell (or the
    // buffer ends inside it, or a value is empty or holds a reference): the tag-by-tag reading then takes
    // them.
    size_t Cell(size_t at) {
        if (!m_check.BetweenCells()) return at;
        const char* const begin = m_buffer.data();
        const char* const end = begin + m_buffer.size();
        const char* p = begin + at;
        if (!Skip(p, end, "<c r=\"") || !Value(p, end)) return at;
        const char* close = nullptr;
        if (Skip(p, end, " t=\"inlineStr\"><is><t")) {
            if ((!Skip(p, end, ">") && !Skip(p, end, " xml:space=\"preserve\">")) || !Data(p, end, close))
                return at;
            if (!Skip(close, end, "</t></is></c>")) return at;
            m_check.TextCell();
            return size_t(close - begin);
        }
        const bool styled = Skip(p, end, " s=\"");
        if (styled && !Value(p, end)) return at;
        if (!Skip(p, end, "><v>")) return at;
        close = Until(p, end, '<', 4);
        if (!close || close == p) return at;
        const char* const value = p;
        p = close;
        if (!Skip(p, end, "</v></c>")) return at;
        if (styled)
            m_check.DateCell();
        else
            m_check.NumberCell(value, size_t(close - value));
        return size_t(p - begin);
    }

    // A row's tags as the workbook library writes them, `<row r="7">` and `</row>`, at `at`: the position
    // after the tag, or `at` when the bytes are not such a tag (the tag-by-tag reading then takes them).
    size_t Row(size_t at) {
        const char* const begin = m_buffer.data();
        const char* const end = begin + m_buffer.size();
        const char* p = begin + at;
        if (Skip(p, end, "</row>")) {
            if (m_open[m_depth - 1].Name() != "row") return at;
            m_check.OnEnd("row");
            --m_depth;
            return size_t(p - begin);
        }
        if (!Skip(p, end, "<row r=\"") || !Value(p, end) || !Skip(p, end, ">")) return at;
        m_check.OnStart("row", false, false);
        Open("row");
        return size_t(p - begin);
    }

    size_t Tag(size_t at, bool last) {
        const size_t close = m_buffer.find('>', at);
        if (close == std::string::npos) return last ? GiveUp() : at;
        const std::string_view tag(m_buffer.data() + at + 1, close - at - 1);
        if (m_base + at == 0) {
            if (tag != "?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?") return GiveUp();
            return close + 1;
        }
        if (!tag.empty() && tag[0] == '/') {
            size_t n = 1;
            while (n < tag.size() && NameChar(tag[n])) ++n;
            const std::string_view name = tag.substr(1, n - 1);
            while (n < tag.size() && Blank(tag[n])) ++n;
            if (n != tag.size() || m_depth == 0 || m_open[m_depth - 1].Name() != name) return GiveUp();
            m_check.OnEnd(name);
            --m_depth;
            return close + 1;
        }
        if (tag.empty() || !NameStart(tag[0]) || (m_depth == 0 && m_rootSeen)) return GiveUp();
        size_t n = 1;
        while (n < tag.size() && NameChar(tag[n])) ++n;
        const std::string_view name = tag.substr(0, n);
        bool typed = false, styled = false;
        size_t attributes = 0;
        for (;;) {
            const size_t blanks = n;
            while (n < tag.size() && Blank(tag[n])) ++n;
            if (n == tag.size() || (tag[n] == '/' && n + 1 == tag.size())) break;
            if (n == blanks || !NameStart(tag[n])) return GiveUp();
            const size_t nameAt = n;
            while (n < tag.size() && NameChar(tag[n])) ++n;
            const std::string_view attribute = tag.substr(nameAt, n - nameAt);
            if (attributes == m_names.size() ||
                std::find(m_names.begin(), m_names.begin() + attributes, attribute) != m_names.begin() + attributes)
                return GiveUp();
            m_names[attributes++] = attribute;
            if (n + 1 >= tag.size() || tag[n] != '=' || tag[n + 1] != '"') return GiveUp();
            const size_t valueAt = n + 2;
            const size_t quote = tag.find('"', valueAt);
            if (quote == std::string_view::npos) return GiveUp();
            size_t stop = 0;
            const size_t from = at + 1 + valueAt, to = at + 1 + quote;
            if (!Characters(from, to, true, stop)) return GiveUp();
            typed = typed || attribute == "t";
            styled = styled || attribute == "s";
            n = quote + 1;
        }
        m_rootSeen = true;
        m_check.OnStart(name, typed, styled);
        if (tag.back() == '/') {
            m_check.OnEnd(name);
        } else if (!Open(name)) {
            return GiveUp();
        }
        return close + 1;
    }

    // Notes an element as open; false when its name is longer than the workbook library's names.
    bool Open(std::string_view name) {
        if (name.size() > sizeof(OpenName::text)) return false;
        if (m_depth == m_open.size()) m_open.emplace_back();
        OpenName& open = m_open[m_depth++];
        std::memcpy(open.text, name.data(), name.size());
        open.size = uint8_t(name.size());
        return true;
    }

    CSheetCheck& m_check;
    std::unique_ptr<char[]> m_data;  // what is not yet scanned, then the room for the next piece
    size_t m_size = 0;               // the bytes of m_data not yet scanned
    size_t m_capacity = 0;
    std::string_view m_buffer;  // the bytes not yet scanned while a piece is scanned
    uint64_t m_base = 0;      // the offset of the buffer's first byte in the part
    // The name of an open element (the names the workbook library writes are short).
    struct OpenName {
        char text[32];
        uint8_t size = 0;
        std::string_view Name() const { return {text, size}; }
    };
    std::vector<OpenName> m_open;  // the open elements, the first m_depth of them
    size_t m_depth = 0;
    std::array<std::string_view, 16> m_names;  // the attributes of the tag being read
    bool m_rootSeen = false;
    bool m_gaveUp = false;
};

using ParserPtr = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// Reads entry `index` through the parser: false when it cannot be read whole or is no well-formed XML.
bool ParseEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, XML_Parser parser) {
    return StreamEntry(archive, index, size, [&](const char* bytes, size_t n, bool last) {
        return XML_Parse(parser, bytes, int(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    });
}

// Whether the byte at `i` starts a character that a cell carries as an escape.
bool Escaped(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return c != '\t' && c != '\n';
    if (c < 0x80) return false;
    const size_t length = QrUtf8SequenceLength(text, i);
    if (length == 0) return true;
    return length == 3 && c == 0xEF && uint8_t(text[i + 1]) == 0xBF && uint8_t(text[i + 2]) >= 0xBE;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void AppendEscape(std::string& out, unsigned unit) {
    char text[8];
    std::snprintf(text, sizeof text, "_x%04X_", unit & 0xFFFF);
    out += text;
}

}  // namespace

void QrXlsxWritten::AddNumber(const char* text, size_t size) {
    m_sum = MixNumber(m_sum, text, size);
    ++m_numbers;
}

bool QrXlsxWritten::ReadNumber(const char* text, size_t size) {
    if (m_read >= m_numbers) return false;
    m_readSum = MixNumber(m_readSum, text, size);
    ++m_read;
    return true;
}

size_t QrXlsxNumberText(double value, char (&text)[40]) {
    // A negative zero keeps its sign: "-0" reads back as the whole number 0.
    if (value == 0 && std::signbit(value)) {
        std::memcpy(text, "-0.0", 4);
        return 4;
    }
    const bool whole = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e21;
    // Below 2^53 a whole number's digits are its integer's, printed by the cheaper integer conversion.
    if (whole && std::fabs(value) < 9007199254740992.0)
        return size_t(std::to_chars(text, text + sizeof text, int64_t(value)).ptr - text);
    const auto [end, failure] = whole ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                      : std::to_chars(text, text + sizeof text, value);
    if (failure != std::errc()) {
        text[0] = '0';
        return 1;
    }
    for (char* c = text; c != end; ++c)
        if (*c == 'e') *c = 'E';
    return size_t(end - text);
}

const char* QrXlsxCellText(const std::string& value, std::string& out) {
    size_t first = 0;
    // Most values need no escape: eight bytes at a time up to the first that may.
    while (first + 8 <= value.size() &&
           ((Word(value.data() + first) & kHighBits) | LanesBelow(Word(value.data() + first), 0x20) |
            LanesEqual(Word(value.data() + first), '_')) == 0)
        first += 8;
    while (first < value.size()) {
        const auto c = static_cast<unsigned char>(value[first]);
        if (c == '_' || c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) break;
        ++first;
    }
    if (first == value.size()) return value.c_str();
    out.assign(value, 0, first);
    out.reserve(value.size() + 16);
    for (size_t i = first; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '_') {
            // "_xHHHH" followed by "_" or by an escape would be read as an escape of its own.
            const bool literal = i + 6 < value.size() && value[i + 1] == 'x' && IsHex(value[i + 2]) &&
                                 IsHex(value[i + 3]) && IsHex(value[i + 4]) && IsHex(value[i + 5]) &&
                                 (value[i + 6] == '_' || Escaped(value, i + 6));
            if (literal)
                AppendEscape(out, '_');
            else
                out += '_';
            ++i;
        } else if (c < 0x80) {
            if (Escaped(value, i))
                AppendEscape(out, c);
            else
                out += char(c);
            ++i;
        } else if (const size_t length = QrUtf8SequenceLength(value, i); length > 0) {
            if (Escaped(value, i)) {
                size_t at = i;
                AppendEscape(out, unsigned(DecodeUtf8(value, at)));  // U+FFFE, U+FFFF
            } else {
                out.append(value, i, length);
            }
            i += length;
        } else if (c == 0xED && i + 2 < value.size() && uint8_t(value[i + 1]) >= 0xA0 &&
                   uint8_t(value[i + 1]) <= 0xBF && (uint8_t(value[i + 2]) & 0xC0) == 0x80) {
            // A surrogate encoded on its own.
            AppendEscape(out, 0xD000u | ((uint8_t(value[i + 1]) & 0x3Fu) << 6) | (uint8_t(value[i + 2]) & 0x3Fu));
            i += 3;
        } else {
            AppendUtf8(out, 0xFFFD);
            ++i;
        }
    }
    return out.c_str();
}

size_t QrXlsxCellLength(const std::string& value) {
    std::string escaped;
    const char* text = QrXlsxCellText(value, escaped);
    size_t characters = 0;
    for (const char* c = text; *c; ++c) characters += (uint8_t(*c) & 0xC0) != 0x80;
    return characters;
}

QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail) {
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_CHECKCONS, &openError));
    if (!archive) {
        detail = "the package";
        return QrXlsxCheck::Damaged;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    bool sawSheet = false;
    bool sawTypes = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !st.name) {
            detail = "the package";
            return QrXlsxCheck::Damaged;
        }
        const std::string name = st.name;
        detail = name;
        if (st.size == 0) return QrXlsxCheck::Damaged;
        const bool xml = EndsWith(name, ".xml") || EndsWith(name, ".rels");
        if (name == written.sheetPart) {
            sawSheet = true;
            const auto sheetIndex = zip_uint64_t(i);
            // The quick scan first; where it gives up, expat decides with the counts read anew.
            const QrXlsxWritten before = written;
            {
                CSheetCheck check(written);
                CSheetScanner scanner(check);
                if (StreamEntryInto(
                        archive.get(), sheetIndex, st.size, [&](size_t n) { return scanner.Room(n); },
                        [&](size_t n, bool last) { return scanner.Take(n, last); }) &&
                    check.AllAsWritten())
                    continue;
            }
            written = before;
            ParserPtr parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
            if (!parser) return QrXlsxCheck::Damaged;
            CSheetCheck check(written);
            ConnectSheetCheck(parser.get(), check);
            if (!ParseEntry(archive.get(), sheetIndex, st.size, parser.get()) || !check.AllAsWritten())
                return QrXlsxCheck::Damaged;
        } else if (xml) {
            ParserPtr parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
            if (!parser || !ParseEntry(archive.get(), zip_uint64_t(i), st.size, parser.get()))
                return QrXlsxCheck::Damaged;
        } else if (!StreamEntry(archive.get(), zip_uint64_t(i), st.size, [](const char*, size_t, bool) {
                       return true;
                   })) {
            return QrXlsxCheck::Damaged;
        }
        if (name == "[Content_Types].xml") sawTypes = true;
    }
    if (!sawTypes) {
        detail = "[Content_Types].xml";
        return QrXlsxCheck::Damaged;
    }
    detail = written.sheetPart;
    if (!sawSheet) return QrXlsxCheck::Damaged;
    detail.clear();
    return QrXlsxCheck::Whole;
}

// ---- the number texts put in as the rows are written ----

namespace {
constexpr uint8_t kKept = 0xFF;

// Where the first "<v>" of [p, end) starts; null when there is none. The sheet's rows are mostly tags, so
// the three bytes are looked for side by side, sixteen places at a time where the processor has the
// instructions for it (every x86-64 processor does).
const char* FindValueTag(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<'), v = _mm_set1_epi8('v'), close = _mm_set1_epi8('>');
    for (; end - p >= 18; p += 16) {
        const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
        const __m128i tags =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), open), _mm_cmpeq_epi8(at(1), v)),
                          _mm_cmpeq_epi8(at(2), close));
        if (const int mask = _mm_movemask_epi8(tags)) return p + std::countr_zero(unsigned(mask));
    }
#endif
    for (; end - p >= 3; ++p)
        if (p[0] == '<' && p[1] == 'v' && p[2] == '>') return p;
    return nullptr;
}

// The row stream's buffer: the library writes a cell at a time, the stream hands on this much at once.
constexpr size_t kRowBuffer = size_t{1} << 16;
}  // namespace

QrXlsxNumberStream::~QrXlsxNumberStream() {
    if (m_stream) std::fclose(m_stream);
}

FILE* QrXlsxNumberStream::Open(FILE* target) {
    if (m_stream || !target) return nullptr;
    cookie_io_functions_t io{};
    io.write = &QrXlsxNumberStream::Write;
    m_target = target;
    m_stream = fopencookie(this, "w", io);
    if (m_stream) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kRowBuffer);
        m_out.reserve(kRowBuffer + kRowBuffer / 4);
        std::setvbuf(m_stream, m_buffer.get(), _IOFBF, kRowBuffer);
    }
    return m_stream;
}

void QrXlsxNumberStream::Next(std::string_view text) {
    if (text.empty() || text.size() >= kKept) {
        m_failed = true;
        return;
    }
    m_texts.append(text);
    m_sizes.push_back(uint8_t(text.size()));
}

void QrXlsxNumberStream::NextKept() {
    m_sizes.push_back(kKept);
}

bool QrXlsxNumberStream::Close() {
    if (!m_stream) return false;
    const bool flushed = std::fflush(m_stream) == 0;
    std::fclose(m_stream);
    m_stream = nullptr;
    return flushed && !m_failed && !m_skipping && m_next == m_sizes.size();
}

ssize_t QrXlsxNumberStream::Write(void* cookie, const char* bytes, size_t size) {
    auto& self = *static_cast<QrXlsxNumberStream*>(cookie);
    // The bytes with their number texts put in are gathered and handed to the target in one write.
    self.m_out.clear();
    self.Take(bytes, size);
    // The texts put in are dropped: what waits is those of the cells still in the stream's buffer and of
    // the row being built, however rarely a write ends where no text waits.
    if (self.m_next > 0) {
        self.m_texts.erase(0, self.m_nextAt);
        self.m_sizes.erase(self.m_sizes.begin(), self.m_sizes.begin() + ptrdiff_t(self.m_next));
        self.m_next = self.m_nextAt = 0;
    }
    if (!self.m_out.empty() &&
        std::fwrite(self.m_out.data(), 1, self.m_out.size(), self.m_target) != self.m_out.size())
        self.m_failed = true;
    return self.m_failed && std::ferror(self.m_target) ? -1 : ssize_t(size);
}

void QrXlsxNumberStream::Put(const char* bytes, size_t size) {
    m_out.append(bytes, size);
}

void QrXlsxNumberStream::Advance() {
    if (m_sizes[m_next] != kKept) m_nextAt += m_sizes[m_next];
    // Every text given so far is put in: the queue starts anew.
    if (++m_next == m_sizes.size()) {
        m_texts.clear();
        m_sizes.clear();
        m_next = m_nextAt = 0;
    }
}

void QrXlsxNumberStream::Take(const char* bytes, size_t size) {
    static constexpr char kValue[] = "<v>";
    const char* const end = bytes + size;
    const char* p = bytes;
    while (p < end) {
        if (m_skipping) {
            // The library's text of the number, up to the end tag, gives way to the text given.
            const auto* close = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            if (!close) return;
            Put(m_texts.data() + m_nextAt, m_sizes[m_next]);
            Advance();
            m_skipping = false;
            p = close;
            continue;
        }
        // Copies up to the end of the next "<v>", which may have begun in the bytes before.
        const char* stop = nullptr;
        if (m_matched > 0) {
            const char* q = p;
            while (q < end && m_matched < 3 && *q == kValue[m_matched]) {
                ++q;
                ++m_matched;
            }
            if (m_matched == 3) {
                stop = q;
            } else if (q == end) {
                Put(p, size_t(end - p));
                return;
            } else {
                m_matched = 0;  // no "<v>" after all: looked for from here on
            }
        }
        if (m_matched == 0) {
            if (const char* found = FindValueTag(p, end)) {
                stop = found + 3;
                m_matched = 3;
            } else {
                // The last bytes may begin a "<v>" that the next bytes end.
                stop = end;
                if (end - p >= 2 && end[-2] == '<' && end[-1] == 'v')
                    m_matched = 2;
                else if (end[-1] == '<')
                    m_matched = 1;
            }
        }
        Put(p, size_t(stop - p));
        p = stop;
        if (m_matched == 3) {
            m_matched = 0;
            if (m_next == m_sizes.size()) {
                m_failed = true;  // a number cell that was not given a text
            } else if (m_sizes[m_next] == kKept) {
                Advance();
            } else {
                m_skipping = true;
            }
        }
    }
}
