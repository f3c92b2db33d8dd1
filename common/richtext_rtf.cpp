/*
 * Converts between the styled-text model and RTF in both directions. Writing renders the body
 * first against a colour table that grows as new colours turn up, then builds the header text,
 * splices the additional colours into it and joins the two. Reading is one forward pass: bytes
 * become either control words, which change the current state, or characters, which end in a
 * single sink that sends them to the body, the font table, the colour table or nowhere, depending
 * on that state. Braces save and restore the state, while fonts, colours and pending Unicode
 * fallbacks are kept outside it. Both halves rely on the same header layout, so a change to the
 * header text has to be matched in the colour table and in the reader.
 */
#include "common/richtext_rtf.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "common/utf8.h"
#include "common/windows1252.h"

namespace {

// The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The closing
// semicolon is what ends the entry for a reader, so an entry's number is simply the count of
// semicolons before it.
void AppendColourEntry(std::string& out, QrRgbColour c) {
    out += "\\red" + std::to_string((c >> 16) & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
           "\\blue" + std::to_string(c & 0xFF) + ";";
}

// Plain substring search; the face must already be in lower case, as the words are.
bool ContainsAny(const std::string& lowerFace, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (lowerFace.find(word) != std::string::npos) return true;
    return false;
}

// One entry of the font table: "{\fN<family> Face;}".
void AppendFontEntry(std::string& out, int number, std::string_view face, const char* extra = "") {
    // The extra words go before the space because that space ends the last control word and starts
    // the name: number 1 with "Symbol" gives "{\f1\ftech\fcharset2 Symbol;}".
    out += "{\\f" + std::to_string(number) + QrRtfFontFamily(face) + extra + " ";
    QrRtfAppendUnicodeEscaped(out, face);
    out += ";}";
}

}  // namespace

// ---- Header ----

std::string QrRtfFontFamily(std::string_view face) {
    // Only A to Z are folded, so the bytes of non-ASCII letters stay as they are and simply match
    // none of the words.
    std::string lower(face);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Fixed pitch first ("Sans Mono", "Sans Typewriter"), then sans serif before serif ("Sans Serif").
    if (ContainsAny(lower, {"symbol", "wingding", "webding", "dingbat", "marlett"})) return "\\ftech";
    if (ContainsAny(lower, {"mono", "courier", "consol", "code", "fixed", "typewriter", "terminal"}))
        return "\\fmodern\\fprq1";
    if (ContainsAny(lower, {"sans", "arial", "helvetica", "verdana", "tahoma", "segoe", "calibri", "cantarell",
                             "ubuntu", "trebuchet", "franklin", "gill", "futura", "gothic", "roboto",
                             "system", "swiss"}))
        return "\\fswiss\\fprq2";
    // "MS Serif" gets here because it lacks "sans", while "MS Sans Serif" has already returned as
    // a sans serif face.
    if (ContainsAny(lower, {"serif", "times", "roman", "georgia", "garamond", "cambria", "palatino", "book",
                             "century", "baskerville", "bodoni", "charter", "didot", "minion", "schoolbook",
                             "caslon", "constantia"}))
        return "\\froman\\fprq2";
    if (ContainsAny(lower, {"script", "brush", "chancery", "comic", "hand"})) return "\\fscript\\fprq2";
    return "\\fnil";
}

std::string QrRtfBaseFontCode(int fontSizeTenths) {
    // A size of 100 tenths gives 20 half points, so "\f3\fs20 "; 97 gives 19. The trailing space
    // delimits the number, so text starting with a digit cannot run into it.
    return "\\f3\\fs" + std::to_string(fontSizeTenths / 5) + " ";
}

// The position in the vector is the number written after \cf and \highlight, so the order must
// match the colour table in QrRtfHeaderText, and WriteDocument counts on exactly six entries.
std::vector<QrRgbColour> QrRtfColourTable(bool file, QrRgbColour grey) {
    return {kQrAutoColour,    file ? QrRgb(192, 192, 192) : QrRgb(224, 224, 224),
            QrRgb(200, 0, 0), grey,
            QrRgb(0, 100, 0), QrRgb(200, 100, 0)};
}

std::string QrRtfHeaderText(const QrRtfHeader& header) {
    std::string out = "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl";
    AppendFontEntry(out, 0, "MS Sans Serif");
    AppendFontEntry(out, 1, "Symbol", "\\fcharset2");
    AppendFontEntry(out, 2, "System");
    AppendFontEntry(out, 3, header.file ? std::string_view(header.face) : std::string_view("MS Serif"));
    out += "}";
    // The lone semicolon after \colortbl is the empty entry 0, the automatic colour; without it
    // every colour number would be off by one.
    out += header.file ? "{\\colortbl ;\\red192\\green192\\blue192;\\red200\\green0\\blue0;"
                       : "{\\colortbl ;\\red224\\green224\\blue224;\\red200\\green0\\blue0;";
    AppendColourEntry(out, header.grey);
    // WriteDocument searches for the ";}\ltrpar" at the end of this piece to insert further
    // colours, so the two strings have to change together.
    out += "\\red0\\green100\\blue0;\\red200\\green100\\blue0;}\\ltrpar";
    // With 32 stops or more none is written at all, rather than the first 31.
    if (!header.tabStops.empty() && header.tabStops.size() < 32)
        for (uint32_t stop : header.tabStops) out += "\\tx" + std::to_string(stop);
    // The space before the direction word ends the previous control word, but nothing ends the
    // direction word itself. The reader has a special case for this in ControlWord.
    switch (header.direction) {
        case QrRtfHeader::Direction::LeftToRight:
            out += " \\ltrch";
            break;
        case QrRtfHeader::Direction::RightToLeft:
            out += " \\rtlch";
            break;
        case QrRtfHeader::Direction::None:
            break;
    }
    if (header.file) out += QrRtfBaseFontCode(header.fontSizeTenths);
    return out;
}

QrRgbColour QrRtfGrey(QrRgbColour greyText, QrRgbColour window, QrRgbColour windowText) {
    // Grey text equal to the window colour would be invisible, hence the fallback. For black text
    // on a white window each channel becomes (255 + 0) / 2 = 127.
    if (greyText != window) return greyText;
    const auto mean = [&](int shift) {
        return (((window >> shift) & 0xFF) + ((windowText >> shift) & 0xFF)) / 2;
    };
    return QrRgb(mean(16), mean(8), mean(0));
}

// ---- Unicode escapes ----

void QrRtfAppendUnicodeEscaped(std::string& out, std::string_view text) {
    // Braces and backslashes are ASCII and pass through unescaped, so a caller writing document
    // text must deal with them first, as AppendEscapedText does. For a non-ASCII character it is
    // DecodeUtf8 that moves i forward.
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const char32_t cp = DecodeUtf8(text, i);
        const auto escape = [&out](uint32_t unit) {
            // RTF's \uN takes a signed 16-bit number.
            const int n = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
            out += "\\u" + std::to_string(n) + "?";
        };
        if (cp > 0xFFFF) {
            const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
            escape(0xD800 + (v >> 10));
            escape(0xDC00 + (v & 0x3FF));
        } else {
            escape(static_cast<uint32_t>(cp));
        }
    }
}

std::string QrRtfUnicodeEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    QrRtfAppendUnicodeEscaped(out, text);
    return out;
}

// ---- Reader ----

namespace {

// Where characters go at the moment: into the text, into the font or colour table being collected,
// or nowhere.
enum class Dest { Body, FontTable, ColourTable, Skip };

// Everything that ends with its group: the main loop pushes a copy at "{" and EndGroup brings it
// back at "}". A value that must outlive a group belongs in Parser instead.
struct ReaderState {
    Dest dest = Dest::Body;
    bool bold = false, italic = false, underline = false;
    int fore = 0, back = 0;
    int font = 0;
    int fontSize = 24;  // half points
    int ucSkip = 1;
};

// A byte that stands for itself in the text of the body.
bool IsPlainTextByte(char c) {
    // Bytes that fail this test need their own handling in the main loop, so they end a stretch
    // that is added in one go.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '{' && c != '}' && c != '\\';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Destinations that are left out even without a leading \*. The match is exact and case-sensitive.
bool IsSkippedDestination(std::string_view word) {
    static const char* const kWords[] = {"stylesheet",
                                         "info",
                                         "pict",
                                         "header",
                                         "headerl",
                                         "headerr",
                                         "headerf",
                                         "footer",
                                         "footerl",
                                         "footerr",
                                         "footerf",
                                         "footnote",
                                         "object",
                                         "fldinst",
                                         "listtable",
                                         "revtbl",
                                         "rsidtbl",
                                         "generator",
                                         "themedata",
                                         "xmlnstbl",
                                         "filetbl",
                                         "datastore",
                                         "latentstyles",
                                         "colorschememapping",
                                         "listoverridetable",
                                         "pgdsctbl",
                                         "author",
                                         "title",
                                         "operator",
                                         "company",
                                         "comment",
                                         "keywords",
                                         "subject",
                                         "doccomm"};
    for (const char* w : kWords)
        if (word == w) return true;
    return false;
}

// Good for one run: Run moves the content out at the end. It reads the input through a view, so
// the caller's buffer must stay alive until then.
class Parser {
public:
    explicit Parser(std::string_view rtf) : m_in(rtf) {}

    ReportTextContent Run() {
        // TextNoSkip looks at the last run without checking, so there must be one from the start,
        // even for empty input.
        m_content.runs.push_back({0, QrTextAttr()});
        // Runs in step with the size of m_stack; reaching 0 again means the outermost group has
        // closed, and what follows it is ignored.
        size_t depth = 0;
        while (m_i < m_in.size()) {
            const char c = m_in[m_i];
            if (c == '{') {
                ++m_i;
                // Only the saved copy is set aside; the new group goes on with the same state, so
                // it inherits formatting and also a skipped destination.
                m_stack.push_back(m_state);
                ++depth;
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_i;
                if (m_stack.empty()) break;  // unbalanced: the text ends here
                EndGroup();
                --depth;
                if (depth == 0) break;  // the document's own group closed
                continue;
            }
            // The flag is taken and cleared for every token, so just the first one after an
            // opening brace sees it as true. \* depends on that.
            const bool groupStart = m_groupStart;
            m_groupStart = false;
            if (c == '\\') {
                ControlWord(groupStart);
                continue;
            }
            ++m_i;
            // Raw line ends only lay out the RTF source; a line break in the text comes from \par,
            // \line or a backslash before the line end.
            if (c == '\r' || c == '\n') continue;
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A well-formed UTF-8 sequence is one character; any other byte is a Windows-1252 code, as
                // the raw text of files written by other programs holds code-page bytes.
                const size_t n = QrUtf8SequenceLength(m_in, m_i - 1);
                // m_i already stands behind the first byte, hence m_i - 1 here and n - 1 below. A
                // length of 0 means that no valid sequence starts at this byte.
                if (n) {
                    Text(m_in.substr(m_i - 1, n));
                    m_i += n - 1;
                } else {
                    std::string s;
                    AppendUtf8(s, Windows1252ToCodePoint(static_cast<uint8_t>(c)));
                    Text(s);
                }
                continue;
            }
            // A stretch of plain characters goes in at once.
            size_t end = m_i;
            if (m_skip == 0)
                while (end < m_in.size() && IsPlainTextByte(m_in[end])) ++end;
            Text(m_in.substr(m_i - 1, end - m_i + 1));
            m_i = end;
        }
        Finish();
        return std::move(m_content);
    }

private:
    // Needs a non-empty stack, which Run checks first. A font name still being collected is stored
    // before the state is restored, so an entry that lacks its semicolon is kept; after a
    // semicolon the name is empty and nothing more happens.
    void EndGroup() {
        if (m_state.dest == Dest::FontTable) EndFontEntry();
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    // A control word or symbol at m_i (the backslash).
    void ControlWord(bool groupStart) {
        ++m_i;
        if (m_i >= m_in.size()) return;
        const char c = m_in[m_i];
        if (!IsLetter(c)) {
            ++m_i;
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    Text(std::string_view(&m_in[m_i - 1], 1));
                    break;
                // "\'80" gives 8 * 16 + 0 = 128, the euro sign in Windows-1252. If either digit is
                // missing or not hexadecimal, only the backslash and the quote are consumed and
                // the following characters are read as ordinary text.
                case '\'': {
                    const int hi = m_i < m_in.size() ? HexValue(m_in[m_i]) : -1;
                    const int lo = m_i + 1 < m_in.size() ? HexValue(m_in[m_i + 1]) : -1;
                    if (hi < 0 || lo < 0) break;
                    m_i += 2;
                    std::string s;
                    AppendUtf8(s, Windows1252ToCodePoint(static_cast<uint8_t>(hi * 16 + lo)));
                    Text(s);
                    break;
                }
                case '~':
                    // The UTF-8 bytes of the no-break space, U+00A0.
                    Text("\xC2\xA0");
                    break;
                case '_':
                    Text("-");
                    break;
                case '*':
                    // Marks the group as one to ignore, but only as the group's first token;
                    // elsewhere in the body it has no effect.
                    if (groupStart || m_state.dest == Dest::Skip) m_state.dest = Dest::Skip;
                    break;
                case '\r':
                case '\n':
                    Break("\n");
                    break;
                default:
                    break;
            }
            return;
        }
        const size_t wordStart = m_i;
        while (m_i < m_in.size() && IsLetter(m_in[m_i]) && m_i - wordStart < 32) ++m_i;
        const std::string_view word = m_in.substr(wordStart, m_i - wordStart);
        // The report header ends with its direction word and no delimiter, so a writer's first letters may
        // follow it directly: they are text, not part of the word.
        for (const std::string_view direction : {std::string_view("ltrch"), std::string_view("rtlch")}) {
            // "\ltrchHello" is read as the word "ltrch", and reading resumes at "Hello". The
            // length test is strict so that the exact word takes the normal path below, where a
            // delimiting space is swallowed.
            if (word.size() > direction.size() && word.substr(0, direction.size()) == direction) {
                m_i = wordStart + direction.size();
                Word(direction, false, 0);
                return;
            }
        }
        while (m_i < m_in.size() && IsLetter(m_in[m_i])) ++m_i;  // an over-long word is cut
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A minus sign belongs to the word only when a digit follows; in "\b-x" the hyphen stays
        // in the text.
        if (m_i < m_in.size() && m_in[m_i] == '-' && m_i + 1 < m_in.size() && m_in[m_i + 1] >= '0' &&
            m_in[m_i + 1] <= '9') {
            negative = true;
            ++m_i;
        }
        int digits = 0;
        while (m_i < m_in.size() && m_in[m_i] >= '0' && m_in[m_i] <= '9') {
            // Ten digits fit easily in a long long; further digits are consumed but not added, so
            // a number of any length cannot overflow. The clamp below then brings it into int
            // range.
            if (digits < 10) param = param * 10 + (m_in[m_i] - '0');
            ++digits;
            ++m_i;
            hasParam = true;
        }
        if (negative) param = -param;
        // Exactly one space is the delimiter and vanishes; a second one is text.
        if (m_i < m_in.size() && m_in[m_i] == ' ') ++m_i;
        const int p = static_cast<int>(std::clamp<long long>(param, -2147483647LL, 2147483647LL));
        Word(word, hasParam, p);
    }

    void Word(std::string_view w, bool hasParam, int p) {
        if (m_state.dest == Dest::Skip) return;
        // A new \fN closes the entry before it, which also handles tables that do not put each
        // font in its own group. Family, pitch and charset words have no effect here.
        if (m_state.dest == Dest::FontTable) {
            if (w == "f" && hasParam) {
                EndFontEntry();
                m_fontNumber = p;
            }
            return;
        }
        if (m_state.dest == Dest::ColourTable) {
            if (w == "red") m_red = p, m_colourSet = true;
            if (w == "green") m_green = p, m_colourSet = true;
            if (w == "blue") m_blue = p, m_colourSet = true;
            return;
        }
        // Switches such as \b are on without a number or with a non-zero one, and off with 0, as
        // in "\b0".
        const bool on = !hasParam || p != 0;
        if (w == "par" || w == "line") {
            Break("\n");
        } else if (w == "tab") {
            Break("\t");
        } else if (w == "plain") {
            // Back to the defaults, with the font taken from \deff. The writer starts each run
            // with \plain and so never has to switch an attribute off.
            m_state.bold = m_state.italic = m_state.underline = false;
            m_state.fore = m_state.back = 0;
            m_state.font = m_defaultFont;
            m_state.fontSize = 24;
        } else if (w == "b") {
            m_state.bold = on;
        } else if (w == "i") {
            m_state.italic = on;
        } else if (w == "ul") {
            m_state.underline = on;
        } else if (w == "ulnone") {
            m_state.underline = false;
        } else if (w == "cf") {
            // Only the number is kept; Colour looks it up when text arrives.
            m_state.fore = hasParam ? p : 0;
        } else if (w == "highlight" || w == "cb") {
            m_state.back = hasParam ? p : 0;
        } else if (w == "f") {
            if (hasParam) m_state.font = p;
        } else if (w == "fs") {
            if (hasParam && p > 0) {
                m_state.fontSize = p;
                m_sizeGiven = true;
            }
        } else if (w == "tx") {
            // Stops belong to the content, not to the group state, so a closing brace does not
            // bring old ones back. The limit keeps hostile or broken input from growing the list
            // without end.
            if (hasParam && p >= 0 && m_content.tabStops.size() < 4096)
                m_content.tabStops.push_back(static_cast<uint32_t>(p));
        } else if (w == "pard") {
            m_content.tabStops.clear();
        } else if (w == "deftab") {
            if (hasParam && p > 0) m_content.defaultTab = static_cast<uint32_t>(p);
        } else if (w == "deff") {
            // The current font changes too, so text without any \fN already uses the default.
            if (hasParam) m_defaultFont = m_state.font = p;
        } else if (w == "uc") {
            if (hasParam && p >= 0) m_state.ucSkip = std::min(p, 16);
        } else if (w == "u") {
            if (hasParam) Unicode(p);
        } else if (w == "fonttbl") {
            m_state.dest = Dest::FontTable;
            m_fontNumber = 0;
            m_fontName.clear();
        } else if (w == "colortbl") {
            m_state.dest = Dest::ColourTable;
            m_colourSet = false;
            m_red = m_green = m_blue = 0;
        } else if (IsSkippedDestination(w)) {
            m_state.dest = Dest::Skip;
        }
    }

    void Unicode(int p) {
        // N is signed 16-bit in RTF: -10179 + 65536 = 55357 = 0xD83D.
        uint32_t unit = static_cast<uint32_t>(p < 0 ? p + 0x10000 : p) & 0xFFFF;
        // Set before the surrogate tests, because each half of a pair brings its own fallback
        // characters.
        m_skip = m_state.ucSkip;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = unit;
            return;
        }
        char32_t cp = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low half without a preceding high half yields nothing. With 0xD83D stored and
            // 0xDE00 here, the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (!m_highSurrogate) return;
            cp = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        }
        m_highSurrogate = 0;
        std::string s;
        AppendUtf8(s, cp);
        // Text would count this character as its own fallback, since m_skip has just been set.
        TextNoSkip(s);
    }

    // A break is never taken for a fallback character: it cancels those still due and always
    // reaches the current destination.
    void Break(const char* text) {
        m_skip = 0;
        TextNoSkip(text);
    }

    // One call counts as one character while fallbacks are due, whatever its length in bytes. A
    // dropped character returns before TextNoSkip, so a stored high surrogate survives the "?"
    // between the two halves.
    void Text(std::string_view s) {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        TextNoSkip(s);
    }

    void TextNoSkip(std::string_view s) {
        switch (m_state.dest) {
            case Dest::Skip:
                return;
            case Dest::FontTable:
                for (char c : s) {
                    // The semicolon ends the name, and EndFontEntry files it under the current
                    // font number.
                    if (c == ';')
                        EndFontEntry();
                    else if (m_fontName.size() < 256)
                        m_fontName += c;
                }
                return;
            case Dest::ColourTable:
                for (char c : s)
                    if (c == ';') {
                        // Entries are numbered by the order in which they are pushed. An entry
                        // without any component is the automatic colour, whereas
                        // "\red0\green0\blue0;" is a real black; m_colourSet tells them apart.
                        m_colours.push_back(m_colourSet ? QrRgb(m_red, m_green, m_blue) : kQrAutoColour);
                        m_colourSet = false;
                        m_red = m_green = m_blue = 0;
                    }
                return;
            case Dest::Body:
                break;
        }
        // Real text after a high surrogate means its partner did not follow, so the half is
        // forgotten.
        m_highSurrogate = 0;
        QrTextAttr attr;
        attr.bold = m_state.bold;
        attr.italic = m_state.italic;
        attr.underline = m_state.underline;
        attr.fore = Colour(m_state.fore);
        attr.back = Colour(m_state.back);
        QrTextRun& last = m_content.runs.back();
        if (!(last.attr == attr)) {
            // A run that has no text yet is restyled instead of leaving an empty one behind: for a
            // document that starts in bold, the initial run at 0 becomes the bold run. After the
            // push_back below, the reference last may dangle and must not be used.
            if (last.start == m_content.text.size())
                last.attr = attr;
            else
                m_content.runs.push_back({m_content.text.size(), attr});
            // Restyling can make the run equal to its neighbour; dropping it keeps adjacent runs
            // different.
            if (m_content.runs.size() >= 2 && m_content.runs[m_content.runs.size() - 2].attr == attr &&
                m_content.runs.back().start == m_content.text.size())
                m_content.runs.pop_back();
        }
        m_content.text += s;
        // The model has one face and height for the whole text, so the font of the last piece of
        // body text wins in Finish.
        m_bodyFont = m_state.font;
        m_bodySize = m_state.fontSize;
        m_textSeen = true;
    }

    QrRgbColour Colour(int index) const {
        // Automatic covers index 0, negative numbers and numbers beyond the table, so a bad \cf
        // cannot read outside the vector.
        if (index <= 0 || static_cast<size_t>(index) >= m_colours.size()) return kQrAutoColour;
        return m_colours[static_cast<size_t>(index)];
    }

    void EndFontEntry() {
        size_t b = 0, e = m_fontName.size();
        while (b < e && m_fontName[b] == ' ') ++b;
        while (e > b && m_fontName[e - 1] == ' ') --e;
        // Blank names are not stored, which makes repeated calls harmless. A font number that
        // appears twice takes the later name.
        if (e > b && m_fonts.size() < 1024) m_fonts[m_fontNumber] = m_fontName.substr(b, e - b);
        m_fontName.clear();
    }

    void Finish() {
        if (!m_textSeen) {
            m_bodyFont = m_state.font;
            m_bodySize = m_state.fontSize;
        }
        const auto font = m_fonts.find(m_bodyFont);
        if (font != m_fonts.end()) m_content.fontFace = font->second;
        // Half points times 10 are twips: \fs20 gives 200, which is 10 points. If no \fs was read,
        // the content keeps its own default height.
        if (m_sizeGiven) m_content.fontHeight = m_bodySize * 10;
        // Runs past the end of the text are dropped.
        while (m_content.runs.size() > 1 && m_content.runs.back().start >= m_content.text.size())
            m_content.runs.pop_back();
    }

    std::string_view m_in;
    size_t m_i = 0;
    ReaderState m_state;
    std::vector<ReaderState> m_stack;
    bool m_groupStart = false;
    ReportTextContent m_content;
    std::map<int, std::string> m_fonts;
    int m_fontNumber = 0;
    std::string m_fontName;
    std::vector<QrRgbColour> m_colours;
    bool m_colourSet = false;
    int m_red = 0, m_green = 0, m_blue = 0;
    int m_defaultFont = 0;
    int m_bodyFont = 0;
    int m_bodySize = 24;
    bool m_sizeGiven = false;
    bool m_textSeen = false;
    int m_skip = 0;
    // The high half waiting for its partner; 0 when there is none.
    uint32_t m_highSurrogate = 0;
};

}  // namespace

ReportTextContent RtfSubsetReader::Parse(std::string_view rtf) {
    return Parser(rtf).Run();
}

// ---- Writer ----

namespace {

// Expects entry 0, the automatic colour, to be in the table already; the search starts at 1
// because 0 is never matched by value. A new colour is appended, so the first one beyond the six
// of the header gets number 6.
int ColourIndex(std::vector<QrRgbColour>& colours, QrRgbColour colour) {
    if (colour == kQrAutoColour) return 0;
    for (size_t i = 1; i < colours.size(); ++i)
        if (colours[i] == colour) return static_cast<int>(i);
    colours.push_back(colour);
    return static_cast<int>(colours.size()) - 1;
}

void AppendCodes(std::string& out, const QrTextAttr& attr, std::vector<QrRgbColour>& colours,
                 const std::string& plainSuffix) {
    // The suffix restates the base font because \plain resets font and size as well. It has to end
    // with a space, as QrRtfBaseFontCode's result does.
    out += plainSuffix.empty() ? std::string("\\plain ") : "\\plain" + plainSuffix;
    if (attr.italic) out += "\\i ";
    if (attr.bold) out += "\\b ";
    if (attr.underline) out += "\\ul ";
    if (attr.fore != kQrAutoColour) out += "\\cf" + std::to_string(ColourIndex(colours, attr.fore)) + " ";
    if (attr.back != kQrAutoColour)
        out += "\\highlight" + std::to_string(ColourIndex(colours, attr.back)) + " ";
}

// Stretches between special characters are handed on whole. All special characters are ASCII, so a
// cut never falls inside a UTF-8 sequence. "a", tab, "b" becomes "a\tab b", where the space only
// delimits the word.
void AppendEscapedText(std::string& out, std::string_view text) {
    size_t plainStart = 0;
    const auto flush = [&](size_t upTo) {
        if (upTo > plainStart) QrRtfAppendUnicodeEscaped(out, text.substr(plainStart, upTo - plainStart));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* code = nullptr;
        switch (c) {
            case '\n':
                code = "\\par ";
                break;
            case '\t':
                code = "\\tab ";
                break;
            case '\\':
                code = "\\\\";
                break;
            case '{':
                code = "\\{";
                break;
            case '}':
                code = "\\}";
                break;
            default:
                // Other control characters, such as a carriage return, are dropped: an empty code
                // is not null, so the text before is flushed and the character itself passed over.
                if (static_cast<unsigned char>(c) < 0x20) code = "";
                break;
        }
        if (!code) continue;
        flush(i);
        out += code;
        plainStart = i + 1;
    }
    flush(text.size());
}

}  // namespace

void RtfWriter::WriteBody(std::string& out, const ReportText& text, std::vector<QrRgbColour>& colours,
                          const std::string& plainSuffix) {
    const std::vector<QrTextRun> runs = text.GetRuns();
    const std::string& all = text.GetText();
    for (size_t r = 0; r < runs.size(); ++r) {
        const size_t start = runs[r].start;
        // Runs store only their start, so each ends where the next begins and the last at the end
        // of the text; this relies on ascending starts.
        const size_t end = r + 1 < runs.size() ? runs[r + 1].start : all.size();
        if (start >= end) continue;
        AppendCodes(out, runs[r].attr, colours, plainSuffix);
        AppendEscapedText(out, std::string_view(all).substr(start, end - start));
    }
}

std::string RtfWriter::Write(const ReportText& text, const QrRtfWriteOptions& options) {
    return WriteDocument(options.header, {&text});
}

std::string RtfWriter::WriteDocument(const QrRtfHeader& header, const std::vector<const ReportText*>& texts) {
    // Shared by all the texts, so a colour used in several of them gets one number.
    std::vector<QrRgbColour> colours = QrRtfColourTable(header.file, header.grey);
    const std::string plainSuffix = header.file ? QrRtfBaseFontCode(header.fontSizeTenths) : std::string();
    std::string body;
    size_t reserve = 0;
    // Only an estimate, with 16 bytes for the codes of each run; the body still grows if escapes
    // need more.
    for (const ReportText* text : texts)
        if (text) reserve += text->GetLength() + text->RunCount() * 16;
    body.reserve(reserve);
    for (const ReportText* text : texts)
        if (text) WriteBody(body, *text, colours, plainSuffix);
    std::string out = QrRtfHeaderText(header);
    // Six is the size of the table from QrRtfColourTable, whose entries the header text already
    // contains.
    if (colours.size() > 6) {
        // Colours of the text beyond the header's: the table is extended before its closing brace.
        std::string extra;
        for (size_t i = 6; i < colours.size(); ++i) AppendColourEntry(extra, colours[i]);
        const size_t at = out.find(";}\\ltrpar");
        // Inserting at + 1 puts the new entries after the last semicolon and before the brace that
        // closes the table.
        if (at != std::string::npos) out.insert(at + 1, extra);
    }
    out += body;
    // Closes the group that QrRtfHeaderText opened with "{\rtf1".
    out += "}";
    return out;
}
