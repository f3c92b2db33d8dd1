#include "output/xlsx_package.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/utf8.h"

namespace {

// The parts are read and parsed in pieces of this size: memory stays the same for any size of sheet.
constexpr size_t kPiece = size_t{1} << 16;

struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);
    }
};

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads entry `index` in pieces, each handed to `take` (false stops the reading); false when the entry
// cannot be read, is not `size` bytes long or its checksum does not match (the library compares it when
// the reading passes the end).
template <class Take>
bool StreamEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, Take&& take) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return false;
    std::unique_ptr<char[]> piece(new char[kPiece]);
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, piece.get(), kPiece);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        total += zip_uint64_t(got);
        if (total > size || !take(piece.get(), size_t(got), false)) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    return ok && total == size && take(nullptr, 0, true);
}

// Adds a text to a running checksum (FNV-1a, the texts kept apart).
uint64_t Mix(uint64_t sum, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) sum = (sum ^ uint8_t(text[i])) * 1099511628211ULL;
    return (sum ^ 0xFF) * 1099511628211ULL;
}

// The library's text of a number (with C numbers in force, as the export runs): "%.16G", which prints a
// whole number below 10^15 in its plain digits.
size_t Printed(double value, char (&text)[40]) {
    if (std::fabs(value) < 1e15 && std::trunc(value) == value && !(value == 0 && std::signbit(value)))
        return size_t(std::to_chars(text, text + sizeof text, int64_t(value)).ptr - text);
    const int n = std::snprintf(text, sizeof text, "%.16G", value);
    return n > 0 ? size_t(n) : 0;
}

// Whether a reader takes the text as the number: the same double, and a negative zero not read as the
// whole number 0.
bool ReadsBackAs(const char* text, size_t size, double value) {
    if (value == 0 && std::signbit(value)) return false;
    double read = 0;
    const auto [end, failure] = std::from_chars(text, text + size, read);
    return failure == std::errc() && end == text + size && read == value;
}

// One number text of the sheet to replace: its place in the part's bytes and the text it gets.
struct Rewrite {
    uint64_t at = 0;
    uint64_t size = 0;
    std::string text;
};

// The sheet's rows and cells against what the export wrote, parsed as it streams by; the number texts to
// rewrite are noted with their places.
class CSheetCheck {
public:
    CSheetCheck(XML_Parser parser, QrXlsxWritten& written) : m_parser(parser), m_written(written) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &CSheetCheck::Start, &CSheetCheck::End);
        XML_SetCharacterDataHandler(parser, &CSheetCheck::Text);
    }
    bool Failed() const { return m_failed; }
    bool AllAsWritten() const {
        return !m_failed && m_rows == m_written.rows && m_strings == m_written.strings &&
               m_dates == m_written.dates && m_written.AllNumbersRead();
    }
    std::vector<Rewrite>& Rewrites() { return m_rewrites; }

private:
    enum class Cell { None, Text, Date, Number };

    static void Start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<CSheetCheck*>(self)->OnStart(name, attributes);
    }
    static void End(void* self, const XML_Char* name) { static_cast<CSheetCheck*>(self)->OnEnd(name); }
    static void Text(void* self, const XML_Char* text, int size) {
        auto* check = static_cast<CSheetCheck*>(self);
        if (!check->m_inValue) return;
        if (check->m_value.empty()) check->m_valueAt = XML_GetCurrentByteIndex(check->m_parser);
        check->m_value.append(text, size_t(size));
    }

    void OnStart(const XML_Char* name, const XML_Char** attributes) {
        if (std::strcmp(name, "row") == 0) {
            ++m_rows;
        } else if (std::strcmp(name, "c") == 0) {
            m_cell = Cell::Number;
            for (const XML_Char** a = attributes; a && *a; a += 2) {
                if (std::strcmp(*a, "t") == 0) m_cell = Cell::Text;
                if (std::strcmp(*a, "s") == 0 && m_cell == Cell::Number) m_cell = Cell::Date;
            }
            m_hasValue = false;
        } else if (std::strcmp(name, "v") == 0 && (m_cell == Cell::Number || m_cell == Cell::Date)) {
            if (m_hasValue) m_failed = true;
            m_inValue = true;
            m_value.clear();
            m_valueAt = -1;
        }
    }

    void OnEnd(const XML_Char* name) {
        if (std::strcmp(name, "v") == 0 && m_inValue) {
            m_inValue = false;
            m_hasValue = true;
            if (m_cell != Cell::Number) return;
            if (!m_written.ReadNumber(m_value.data(), m_value.size(), m_exact) || m_valueAt < 0) {
                m_failed = true;
                return;
            }
            if (!m_exact.empty())
                m_rewrites.push_back({uint64_t(m_valueAt),
                                      uint64_t(XML_GetCurrentByteIndex(m_parser) - m_valueAt), m_exact});
        } else if (std::strcmp(name, "c") == 0) {
            if (m_cell == Cell::Text) ++m_strings;
            if (m_cell == Cell::Date) ++m_dates;
            if ((m_cell == Cell::Number || m_cell == Cell::Date) && !m_hasValue) m_failed = true;
            m_cell = Cell::None;
        }
    }

    XML_Parser m_parser;
    QrXlsxWritten& m_written;
    bool m_failed = false;
    size_t m_rows = 0;
    size_t m_strings = 0;
    size_t m_dates = 0;
    Cell m_cell = Cell::None;
    bool m_hasValue = false;
    bool m_inValue = false;
    std::string m_value;
    XML_Index m_valueAt = -1;
    std::string m_exact;
    std::vector<Rewrite> m_rewrites;
};

using ParserPtr = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// Reads entry `index` through the parser: false when it cannot be read whole or is no well-formed XML.
bool ParseEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, XML_Parser parser) {
    return StreamEntry(archive, index, size, [&](const char* bytes, size_t n, bool last) {
        return XML_Parse(parser, bytes, int(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    });
}

// Writes all of `bytes` to the descriptor; false with errno set when a write fails.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            return false;
        }
        bytes += wrote;
        size -= size_t(wrote);
    }
    return true;
}

// The sheet entry with its rewrites, streamed into the file `fd`.
bool WriteRewritten(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const std::vector<Rewrite>& rewrites,
                    int fd, int& cause) {
    uint64_t at = 0;
    uint64_t skipTo = 0;
    size_t next = 0;
    bool written = true;
    const bool read = StreamEntry(archive, index, size, [&](const char* bytes, size_t n, bool) {
        size_t pos = 0;
        while (pos < n && written) {
            const uint64_t here = at + pos;
            if (here < skipTo) {
                pos += size_t(std::min<uint64_t>(n - pos, skipTo - here));
            } else if (next < rewrites.size() && rewrites[next].at < at + n) {
                if (rewrites[next].at > here) {
                    const size_t run = size_t(rewrites[next].at - here);
                    written = WriteAll(fd, bytes + pos, run);
                    pos += run;
                } else {
                    written = WriteAll(fd, rewrites[next].text.data(), rewrites[next].text.size());
                    skipTo = rewrites[next].at + rewrites[next].size;
                    ++next;
                }
            } else {
                written = WriteAll(fd, bytes + pos, n - pos);
                pos = n;
            }
        }
        at += n;
        return written;
    });
    if (!written) cause = errno;
    return read && written;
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

void QrXlsxWritten::AddNumber(double value) {
    char printed[40];
    const size_t size = Printed(value, printed);
    m_sum = Mix(m_sum, printed, size);
    if (!ReadsBackAs(printed, size, value)) m_exact.emplace_back(m_numbers, value);
    ++m_numbers;
}

bool QrXlsxWritten::ReadNumber(const char* text, size_t size, std::string& exact) {
    exact.clear();
    if (m_read >= m_numbers) return false;
    m_readSum = Mix(m_readSum, text, size);
    if (m_nextExact < m_exact.size() && m_exact[m_nextExact].first == m_read) {
        const double value = m_exact[m_nextExact++].second;
        char printed[40];
        if (std::string_view(printed, Printed(value, printed)) != std::string_view(text, size)) return false;
        exact = QrXlsxNumberText(value);
    }
    ++m_read;
    return true;
}

std::string QrXlsxNumberText(double value) {
    // A negative zero keeps its sign: "-0" reads back as the whole number 0.
    if (value == 0 && std::signbit(value)) return "-0.0";
    char text[40];
    const bool whole = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e21;
    const auto [end, failure] = whole ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                      : std::to_chars(text, text + sizeof text, value);
    if (failure != std::errc()) return "0";
    std::string out(text, end);
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

std::string QrXlsxCellText(std::string_view value) {
    size_t first = 0;
    while (first < value.size()) {
        const auto c = static_cast<unsigned char>(value[first]);
        if (c == '_' || c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) break;
        ++first;
    }
    std::string out(value.substr(0, first));
    if (first == value.size()) return out;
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
    return out;
}

QrXlsxCheck QrCheckXlsxPackage(const std::string& path, QrXlsxWritten& written, std::string& detail,
                               int& cause) {
    cause = 0;
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_CHECKCONS, &openError));
    if (!archive) {
        detail = "the package";
        return QrXlsxCheck::Damaged;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    bool sawSheet = false;
    bool sawTypes = false;
    zip_uint64_t sheetIndex = 0;
    zip_uint64_t sheetSize = 0;
    std::vector<Rewrite> rewrites;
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
            sheetIndex = zip_uint64_t(i);
            sheetSize = st.size;
            ParserPtr parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
            if (!parser) return QrXlsxCheck::Damaged;
            CSheetCheck check(parser.get(), written);
            if (!ParseEntry(archive.get(), sheetIndex, st.size, parser.get()) || !check.AllAsWritten())
                return QrXlsxCheck::Damaged;
            rewrites = std::move(check.Rewrites());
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
    if (rewrites.empty()) return QrXlsxCheck::Whole;  // nothing to write again

    // The sheet with its exact numbers goes to a file beside the package, which is written anew beside
    // itself and takes its place only when complete.
    const size_t slash = path.find_last_of('/');
    std::string sheetFile = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                            ".sheet-XXXXXX";
    const int fd = ::mkstemp(sheetFile.data());
    if (fd < 0) {
        cause = errno;
        detail = std::strerror(cause);
        return QrXlsxCheck::NotSaved;
    }
    struct Remover {
        const std::string& file;
        ~Remover() { ::unlink(file.c_str()); }
    } remover{sheetFile};
    const bool copied = WriteRewritten(archive.get(), sheetIndex, sheetSize, rewrites, fd, cause);
    if (::close(fd) != 0 && copied) cause = errno;
    if (!copied || cause != 0) {
        if (cause == 0) {
            detail = written.sheetPart;
            return QrXlsxCheck::Damaged;
        }
        detail = std::strerror(cause);
        return QrXlsxCheck::NotSaved;
    }
    zip_source_t* source = zip_source_file(archive.get(), sheetFile.c_str(), 0, -1);
    if (!source || zip_file_replace(archive.get(), sheetIndex, source, 0) != 0) {
        if (source) zip_source_free(source);
        detail = zip_error_strerror(zip_get_error(archive.get()));
        return QrXlsxCheck::NotSaved;
    }
    if (zip_close(archive.get()) != 0) {
        zip_error_t* error = zip_get_error(archive.get());
        cause = zip_error_code_system(error);
        detail = zip_error_strerror(error);
        return QrXlsxCheck::NotSaved;
    }
    archive.release();
    return QrXlsxCheck::Whole;
}
