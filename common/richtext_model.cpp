/*
 * Keeps styled text as one UTF-8 string beside two tables derived from it: the line starts and the
 * attribute runs of each line. Load and AppendStyledText change the string and then call
 * RebuildLines, because line lookups, format queries and restyling trust the tables to match the
 * text. SetRangeFormat edits the runs of the touched lines in place and leaves text and line
 * starts alone. Finds only read the text and pass a hit to SetSel. The observer is called after
 * the state is complete, so it can query the model from inside the call.
 */
#include "common/richtext_model.h"

#include <algorithm>

#include "common/archive.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "common/windows1252.h"

namespace {

// Lower case of a code point for case-insensitive finds: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals; other code points fold to themselves.
char32_t FoldCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    // U+00D7 is the multiplication sign, which sits among the capitals but has no small form.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    if (cp >= 0x100 && cp <= 0x17F) {
        // Pairs of capital and small letters; the block shifts its parity at U+0138 and U+0179.
        const bool oddPairs = (cp >= 0x139 && cp <= 0x148) || cp >= 0x179;
        // These stand outside the pairing; without this exit U+0138, for one, would fold to
        // U+0139, a letter of another pair.
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return cp;
        // The capital is the odd member where oddPairs holds and the even one elsewhere: U+0139
        // folds to U+013A, U+0100 to U+0101, and small letters stay.
        return oddPairs ? ((cp & 1) ? cp + 1 : cp) : ((cp & 1) ? cp : cp + 1);
    }
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    // These capitals lie 0x50 below their small letters, not 0x20: U+0401 folds to U+0451.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

// Letters, digits and "_": ASCII by class, other code points that are letters of the common scripts.
bool IsWordCodePoint(char32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_';
    if (cp == 0xAA || cp == 0xB5 || cp == 0xBA) return true;
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;  // punctuation, symbols, arrows
    if (cp >= 0x3000 && cp <= 0x303F) return false;  // CJK punctuation
    // Whatever no test above excludes counts as a word character, so a letter of any further
    // script still blocks a whole-word hit beside it.
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Height, face and offset have no place in QrTextAttr and are dropped. The background stays
// kQrAutoColour, so a caller must leave QrFmtBack out of its mask to keep an existing background.
QrTextAttr COrvRichEditCtrlFormat::ToAttr() const {
    QrTextAttr attr;
    attr.italic = (effects & Italic) != 0;
    attr.bold = (effects & Bold) != 0;
    attr.underline = (effects & Underline) != 0;
    attr.fore = colour;
    return attr;
}

void COrvRichEditCtrlFormat::SetFromFontChoice(int weight, bool italic, bool underline, int sizeTenths,
                                               const std::string& fontFace) {
    // The effects are rebuilt whole: an option that is off clears its bit, and so does any weight
    // other than exactly 700.
    effects = (weight == 700 ? uint32_t{Bold} : 0u) | (italic ? uint32_t{Italic} : 0u) |
              (underline ? uint32_t{Underline} : 0u);
    // A size of zero or less keeps the present height; 110 tenths (11 points) become 220 twips.
    if (sizeTenths > 0) height = sizeTenths * 2;
    if (!fontFace.empty()) face = fontFace;
}

// The fields carry no tags, so both branches must keep the same order and widths. The offset is
// not stored and keeps its value on loading.
void COrvRichEditCtrlFormat::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Red and blue change places: the default 0x99B4D1 is written as 0x00D1B499, and the
        // loading branch swaps them back.
        const uint32_t bgr = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        ar << effects << height;
        ar.WriteString(face);
        ar << bgr;
    } else {
        uint32_t bgr = 0;
        ar >> effects >> height;
        face = ar.ReadString();
        ar >> bgr;
        colour = QrRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
}

// The negative sign is the Windows LOGFONT convention for a character height instead of a cell
// height. The product is formed in 64 bits and the division truncates: 220 twips at 96 dpi are
// 14.67 pixels and give -14.
int32_t LogFontHeightFromTwips(int32_t twips, int dpi) {
    return -static_cast<int32_t>(static_cast<int64_t>(dpi) * twips / 1440);
}

// Dropping the sign makes both LOGFONT conventions give a positive size. A round trip can lose a
// little to truncation: -14 at 96 dpi returns 210, not the 220 it came from.
int32_t TwipsFromLogFontHeight(int32_t height, int dpi) {
    if (dpi <= 0) return 0;
    const int64_t twips = static_cast<int64_t>(height) * 1440 / dpi;
    return static_cast<int32_t>(twips < 0 ? -twips : twips);
}

// Even empty text needs its one line with one run, because LineFromChar and GetAttrAt use the
// tables without testing for emptiness.
ReportText::ReportText() {
    RebuildLines({});
}

// ---- Content ----

void ReportText::Load(ReportTextContent content) {
    m_text = std::move(content.text);
    std::vector<QrTextRun> runs = std::move(content.runs);
    // RebuildLines needs ascending starts. The sort is stable so that among runs with the same
    // start the last one given wins there.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QrTextRun& a, const QrTextRun& b) { return a.start < b.start; });
    RebuildLines(runs);
    m_tabStops = std::move(content.tabStops);
    m_defaultTab = content.defaultTab ? content.defaultTab : 720;
    if (!content.fontFace.empty()) m_fontFace = std::move(content.fontFace);
    if (content.fontHeight > 0) m_fontHeight = content.fontHeight;
    // Old offsets could lie beyond the new text, where the substr in GetSelText would throw.
    m_selStart = m_selEnd = 0;
    if (m_observer) m_observer->OnTextReplaced();
}

// Having no runs gives default attributes throughout. Load replaces the tab stops, so they are
// copied in first; the font fields left empty and 0 make it keep the present font.
void ReportText::SetText(std::string text) {
    ReportTextContent content;
    content.text = std::move(text);
    content.tabStops = m_tabStops;
    content.defaultTab = m_defaultTab;
    Load(std::move(content));
}

void ReportText::AppendStyledText(std::string_view text, const QrTextAttr& attr) {
    std::vector<QrTextRun> runs = GetRuns();
    const size_t start = m_text.size();
    m_text.append(text);
    // No run from GetRuns starts later than this one, so the list stays sorted. If an empty last
    // line already has a run at this offset, the later entry wins.
    runs.push_back({start, attr});
    const size_t selStart = m_selStart, selEnd = m_selEnd;
    RebuildLines(runs);
    m_selStart = selStart;
    m_selEnd = selEnd;
    if (m_observer) m_observer->OnTextReplaced();
}

void ReportText::RebuildLines(const std::vector<QrTextRun>& runs) {
    m_lineStarts.clear();
    m_lineRuns.clear();
    m_lineStarts.push_back(0);
    for (size_t i = 0; i < m_text.size(); ++i)
        if (m_text[i] == '\n') m_lineStarts.push_back(i + 1);
    m_lineRuns.resize(m_lineStarts.size());

    QrTextAttr current;
    size_t r = 0;
    for (size_t line = 0; line < m_lineStarts.size(); ++line) {
        const size_t begin = m_lineStarts[line];
        const size_t end = line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] : m_text.size();
        // The attributes in force at the line's start.
        while (r < runs.size() && runs[r].start <= begin) current = runs[r++].attr;
        std::vector<QrTextRun>& lineRuns = m_lineRuns[line];
        // Each line opens with a run of its own even when the style carries over, so it can be
        // read or restyled without looking back at earlier lines.
        lineRuns.push_back({begin, current});
        // A run that starts past the end of the text passes neither loop's test and is dropped.
        while (r < runs.size() && runs[r].start < end) {
            current = runs[r].attr;
            if (lineRuns.back().start == runs[r].start)
                lineRuns.back().attr = current;
            else if (!(lineRuns.back().attr == current))
                lineRuns.push_back({runs[r].start, current});
            ++r;
        }
    }
}

// ---- Lines ----

long ReportText::LineIndex(int line) const {
    if (line < 0 || line >= LineCount()) return -1;
    return static_cast<long>(m_lineStarts[static_cast<size_t>(line)]);
}

size_t ReportText::LineLength(int line) const {
    if (line < 0 || line >= LineCount()) return 0;
    const size_t begin = m_lineStarts[static_cast<size_t>(line)];
    // The next line's start less one leaves out the "\n"; the last line has none to leave out.
    const size_t end =
        line + 1 < LineCount() ? m_lineStarts[static_cast<size_t>(line) + 1] - 1 : m_text.size();
    return end - begin;
}

int ReportText::LineFromChar(size_t pos) const {
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
    return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

std::string ReportText::GetLine(int line) const {
    const long begin = LineIndex(line);
    if (begin < 0) return {};
    return m_text.substr(static_cast<size_t>(begin), LineLength(line));
}

// ---- Characters ----

size_t ReportText::PositionAfter(size_t pos) const {
    return QrUtf8NextChar(m_text, pos);
}

size_t ReportText::PositionBefore(size_t pos) const {
    return QrUtf8PreviousChar(m_text, pos);
}

size_t ReportText::ClampToBoundary(size_t pos) const {
    return QrUtf8CharStart(m_text, pos);
}

// ---- Selection ----

void ReportText::SetSel(long start, long end) {
    if (start < 0) {
        SetSelInternal(m_selStart, m_selStart, true);
        return;
    }
    const size_t s = ClampToBoundary(static_cast<size_t>(start));
    const size_t e = end < 0 ? m_text.size() : ClampToBoundary(static_cast<size_t>(end));
    // The ends may come in either order; GetSelText relies on the smaller being stored first.
    SetSelInternal(std::min(s, e), std::max(s, e), true);
}

void ReportText::SyncSelection(size_t start, size_t end) {
    SetSelInternal(ClampToBoundary(std::min(start, end)), ClampToBoundary(std::max(start, end)), false);
}

void ReportText::SetSelInternal(size_t start, size_t end, bool notify) {
    m_selStart = start;
    m_selEnd = end;
    if (notify && m_observer) m_observer->OnSelectionChanged();
}

std::string ReportText::GetSelText() const {
    return m_text.substr(m_selStart, m_selEnd - m_selStart);
}

// ---- Attributes ----

QrTextAttr ReportText::GetAttrAt(size_t pos) const {
    const int line = LineFromChar(pos);
    const std::vector<QrTextRun>& runs = m_lineRuns[static_cast<size_t>(line)];
    // Picks the last run starting at or before pos; the line's first run starts at the line start,
    // so there is one for each position in the line.
    const auto it = std::upper_bound(runs.begin(), runs.end(), pos,
                                     [](size_t p, const QrTextRun& run) { return p < run.start; });
    return it == runs.begin() ? runs.front().attr : std::prev(it)->attr;
}

QrSelFormat ReportText::GetRangeFormat(size_t start, size_t end) const {
    QrSelFormat format;
    start = std::min(start, m_text.size());
    end = std::min(std::max(start, end), m_text.size());
    if (start == end) {
        format.mask = QrFmtAll;
        format.attr = GetAttrAt(start > 0 ? PositionBefore(start) : 0);
        return format;
    }
    format.mask = QrFmtAll;
    format.attr = GetAttrAt(start);
    const QrTextAttr& first = format.attr;
    // The last character inside the range is at end - 1, so a range that stops at a line start
    // does not take in that line. The loop ends early once no attribute is uniform.
    for (int line = LineFromChar(start), last = LineFromChar(end - 1); line <= last && format.mask; ++line) {
        for (const QrTextRun& run : m_lineRuns[static_cast<size_t>(line)]) {
            // The style at start already supplied the reference values, so only runs beginning
            // inside the range can differ from it.
            if (run.start <= start || run.start >= end) continue;
            const QrTextAttr& a = run.attr;
            if (a.bold != first.bold) format.mask &= ~QrFmtBold;
            if (a.italic != first.italic) format.mask &= ~QrFmtItalic;
            if (a.underline != first.underline) format.mask &= ~QrFmtUnderline;
            if (a.fore != first.fore) format.mask &= ~QrFmtFore;
            if (a.back != first.back) format.mask &= ~QrFmtBack;
        }
    }
    return format;
}

std::vector<QrTextRun> ReportText::GetRuns() const {
    std::vector<QrTextRun> runs;
    runs.reserve(RunCount());
    // The opening run of a line often just repeats the style of the line before; such repeats are
    // dropped here and RebuildLines puts them back.
    for (const auto& line : m_lineRuns)
        for (const QrTextRun& run : line)
            if (runs.empty() || !(runs.back().attr == run.attr)) runs.push_back(run);
    return runs;
}

// Counts the opening run of each line too, so the result can exceed the number of runs GetRuns
// returns and serves it as an upper bound.
size_t ReportText::RunCount() const {
    size_t n = 0;
    for (const auto& line : m_lineRuns) n += line.size();
    return n;
}

// ---- Restyling ----

void ReportText::SetRangeFormat(size_t start, size_t end, uint32_t mask, const QrTextAttr& attr) {
    start = ClampToBoundary(start);
    end = ClampToBoundary(std::max(start, end));
    // Nothing to change means no call to the observer either.
    if (start >= end || !mask) return;
    const auto apply = [&](QrTextAttr a) {
        if (mask & QrFmtBold) a.bold = attr.bold;
        if (mask & QrFmtItalic) a.italic = attr.italic;
        if (mask & QrFmtUnderline) a.underline = attr.underline;
        if (mask & QrFmtFore) a.fore = attr.fore;
        if (mask & QrFmtBack) a.back = attr.back;
        return a;
    };
    // Each touched line gets a new run list, cut at the range's ends. One plain run over [0, 10)
    // with bold set on [3, 6) becomes plain at 0, bold at 3 and plain at 6.
    for (int line = LineFromChar(start), last = LineFromChar(end - 1); line <= last; ++line) {
        std::vector<QrTextRun>& runs = m_lineRuns[static_cast<size_t>(line)];
        const size_t lineEnd =
            line + 1 < LineCount() ? m_lineStarts[static_cast<size_t>(line) + 1] : m_text.size();
        const size_t s = std::max(start, m_lineStarts[static_cast<size_t>(line)]);
        const size_t e = std::min(end, lineEnd);
        std::vector<QrTextRun> out;
        // Cutting at s and at e adds at most two runs.
        out.reserve(runs.size() + 2);
        // Keeps neighbouring runs of a line different: a run styled like the one before it is
        // merged into it, so repeated restyling does not pile up runs.
        const auto push = [&out](size_t at, const QrTextAttr& a) {
            if (!out.empty() && out.back().start == at)
                out.back().attr = a;
            else if (out.empty() || !(out.back().attr == a))
                out.push_back({at, a});
            if (out.size() >= 2 && out[out.size() - 2].attr == out.back().attr) out.pop_back();
        };
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t rs = runs[i].start;
            const size_t re = i + 1 < runs.size() ? runs[i + 1].start : lineEnd;
            if (re <= s || rs >= e) {
                push(rs, runs[i].attr);
                continue;
            }
            if (rs < s) push(rs, runs[i].attr);
            push(std::max(rs, s), apply(runs[i].attr));
            // The rest of a run that reaches beyond the range takes its old attributes back from e
            // on.
            if (re > e) push(e, runs[i].attr);
        }
        runs.swap(out);
    }
    if (m_observer) m_observer->OnStyleChanged(start, end);
}

void ReportText::SetRangeTextColor(size_t start, size_t end, QrRgbColour colour) {
    QrTextAttr attr;
    attr.fore = colour;
    SetRangeFormat(start, end, QrFmtFore, attr);
}

void ReportText::SetRangeItalic(size_t start, size_t end, bool on) {
    QrTextAttr attr;
    attr.italic = on;
    SetRangeFormat(start, end, QrFmtItalic, attr);
}

// A last line before the first gives an empty range: nothing changes, yet the result is true.
bool ReportText::SetLinesTextColor(int firstLine, int lastLine, QrRgbColour colour) {
    const long start = LineIndex(firstLine);
    if (start < 0) return false;
    const long lastStart = LineIndex(lastLine);
    const size_t end = lastStart < 0 ? m_text.size() : static_cast<size_t>(lastStart) + LineLength(lastLine);
    SetRangeTextColor(static_cast<size_t>(start), end, colour);
    return true;
}

// The mask leaves out the background, which therefore survives. With an empty selection nothing
// happens.
void ReportText::ApplyDefaultFormat() {
    SetRangeFormat(m_selStart, m_selEnd, QrFmtBold | QrFmtItalic | QrFmtUnderline | QrFmtFore,
                   m_defaultFormat.ToAttr());
}

// ---- Find ----

bool ReportText::IsWordAt(size_t pos) const {
    // The end of the text counts as a word boundary.
    if (pos >= m_text.size()) return false;
    size_t p = pos;
    return IsWordCodePoint(DecodeUtf8(m_text, p));
}

long ReportText::FindText(std::string_view what, size_t from, size_t to, bool matchCase,
                          bool wholeWord) const {
    to = std::min(to, m_text.size());
    from = ClampToBoundary(from);
    if (what.empty() || from >= to) return -1;
    const bool asciiNeedle =
        std::all_of(what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (asciiNeedle) {
        // Bytes compare directly: an ASCII byte is never part of a longer character, and no character
        // outside ASCII folds into ASCII.
        const auto fold = [matchCase](char c) {
            return matchCase ? c : (c >= 'A' && c <= 'Z' ? char(c + 0x20) : c);
        };
        const char first = fold(what[0]);
        // The whole hit must lie inside [from, to), not just its first byte.
        for (size_t pos = from; pos + what.size() <= to; ++pos) {
            if (fold(m_text[pos]) != first) continue;
            size_t k = 1;
            while (k < what.size() && fold(m_text[pos + k]) == fold(what[k])) ++k;
            if (k != what.size()) continue;
            // The neighbours are looked up in the whole text, even outside [from, to), so a range
            // that cuts a word does not create a whole-word hit.
            if (wholeWord && ((pos > 0 && IsWordAt(PositionBefore(pos))) || IsWordAt(pos + what.size())))
                continue;
            return static_cast<long>(pos);
        }
        return -1;
    }
    // The needle is decoded and folded once; the text is decoded again at each start position.
    std::u32string needle;
    for (size_t p = 0; p < what.size();)
        needle.push_back(matchCase ? DecodeUtf8(what, p) : FoldCase(DecodeUtf8(what, p)));
    for (size_t pos = from; pos < to; pos = PositionAfter(pos)) {
        size_t p = pos;
        size_t k = 0;
        while (k < needle.size() && p < to) {
            const char32_t cp = DecodeUtf8(m_text, p);
            if ((matchCase ? cp : FoldCase(cp)) != needle[k]) break;
            ++k;
        }
        if (k != needle.size()) continue;
        // Decoding has moved p just past the hit, so it points at the character that follows.
        if (wholeWord && ((pos > 0 && IsWordAt(PositionBefore(pos))) || IsWordAt(p))) continue;
        return static_cast<long>(pos);
    }
    return -1;
}

bool ReportText::FindAndSelect(std::string_view what, bool report, bool matchCase, bool wholeWord) {
    // The hit's end is found by stepping over as many code points in the text as the needle has,
    // since a match pairs them one to one.
    const auto select = [&](long hit) {
        size_t end = static_cast<size_t>(hit);
        for (size_t p = 0; p < what.size(); end = PositionAfter(end)) DecodeUtf8(what, p);
        SetSel(hit, static_cast<long>(end));
    };
    // Starting at the selection's end lets repeated calls walk from hit to hit instead of finding
    // the selected one again.
    long hit = FindText(what, std::max(m_selStart, m_selEnd), m_text.size(), matchCase, wholeWord);
    if (hit >= 0) {
        select(hit);
        return true;
    }
    QrMessageBeep(MB_ICONEXCLAMATION);
    // This covers the whole text, so a sole occurrence that is already selected is found again and
    // counts as success.
    hit = FindText(what, 0, m_text.size(), matchCase, wholeWord);
    if (hit >= 0) {
        select(hit);
        return true;
    }
    if (report) {
        std::string message = QrLoadString(IDS_QR_STRING_NOT_FOUND);
        const size_t at = message.find("%s");
        // Plain replacement keeps any "%" in the searched text literal.
        if (at != std::string::npos) message.replace(at, 2, what);
        ShowMessageText(message, MB_OK | MB_ICONINFORMATION, 0);
    }
    return false;
}

bool ReportText::GetSelectionTextAndFormat(QrFindRequest& request) const {
    if (m_selStart == m_selEnd) return false;
    if (request.fromSelection) {
        std::string text = GetSelText();
        if (request.word) {
            const size_t b = text.find_first_not_of(" \t\r\n");
            // A blank selection is refused before the request is written to. Otherwise "  foo "
            // has its first non-blank at 2 and its last at 4, which keeps 3 characters.
            if (b == std::string::npos) return false;
            text = text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
        }
        request.text = std::move(text);
    }
    if (request.format) {
        const QrSelFormat format = GetSelFormat();
        // Without the word option an effect that varies over the selection leaves the request's
        // earlier value; with it, the value at the selection's start is taken.
        if (request.word || (format.mask & QrFmtBold)) request.bold = format.attr.bold;
        if (request.word || (format.mask & QrFmtItalic)) request.italic = format.attr.italic;
        if (request.word || (format.mask & QrFmtUnderline)) request.underline = format.attr.underline;
    }
    return true;
}

bool ReportText::SelectNumberAtCaret() {
    size_t pos = m_selStart;
    const bool after = pos < m_text.size() && IsDigit(m_text[pos]);
    const bool before = pos > 0 && IsDigit(m_text[pos - 1]);
    if (!after && !before) return false;
    size_t start = pos, end = pos;
    while (start > 0 && IsDigit(m_text[start - 1])) --start;
    while (end < m_text.size() && IsDigit(m_text[end])) ++end;
    SetSel(static_cast<long>(start), static_cast<long>(end));
    return true;
}

// ---- Tabs and font ----

void ReportText::SetTabStops(std::vector<uint32_t> stops, uint32_t defaultTab) {
    m_tabStops = std::move(stops);
    // Zero falls back to 720 twips, half an inch, as in Load.
    m_defaultTab = defaultTab ? defaultTab : 720;
    if (m_observer) m_observer->OnTextReplaced();
}

void ReportText::SetWholeTextFont(const std::string& face, int heightTwips) {
    // The lock lives until the function returns, so the observer hears of the font change before
    // the release that makes it repaint.
    CRichEditRedrawLock lock(*this);
    m_defaultFormat.height = heightTwips;
    if (!face.empty()) m_fontFace = face;
    if (heightTwips > 0) m_fontHeight = heightTwips;
    if (m_observer) m_observer->OnFontChanged();
}

// ---- Redraw lock ----

void ReportText::LockRedraw() {
    // Locks are counted even without an observer; only the step from 0 to 1 is reported.
    if (m_redrawLocks++ == 0 && m_observer) m_observer->OnRedrawLock(true);
}

void ReportText::UnlockRedraw() {
    // A surplus unlock is ignored; a negative count would keep the next lock from being reported.
    if (m_redrawLocks <= 0) return;
    if (--m_redrawLocks == 0 && m_observer) m_observer->OnRedrawLock(false);
}
