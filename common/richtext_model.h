// ReportText: the styled text of one report pane, without a window. UTF-8 text with a line table, attribute
// runs (bold, italic, underline, foreground and background colour), tab stops in twips and one report font.
// Every operation the report panes need runs on it and is tested without a display: line index and length,
// selection and the format of the selection, find, restyling of ranges, the number at the caret. A window
// (common/ui/richedit_view.h) shows it and follows its changes through a ReportTextObserver.
//
// Positions are byte offsets into the UTF-8 text; every "one character" step moves by one code point.
// Lines end with "\n"; the line after the last "\n" is a line too (possibly empty).
//
// Runs are kept per line, so restyling a range costs only the runs of the lines it touches.
//
// Not thread-safe: owned by its pane and used on the interface thread (tests: any one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchive;

// A colour as 0xRRGGBB, or kQrAutoColour (the window's text colour, or no background).
using QrRgbColour = uint32_t;
constexpr QrRgbColour kQrAutoColour = 0xFFFFFFFFu;
constexpr QrRgbColour QrRgb(unsigned r, unsigned g, unsigned b) {
    return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

// The character attributes of one run.
struct QrTextAttr {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QrRgbColour fore = kQrAutoColour;
    QrRgbColour back = kQrAutoColour;

    bool operator==(const QrTextAttr&) const = default;
};

// One attribute run: the attributes hold from start to the start of the next run.
struct QrTextRun {
    size_t start = 0;
    QrTextAttr attr;
};

// The mask of the attributes that are uniform over a range, with their values (GetSelFormat).
enum : uint32_t {
    QrFmtBold = 1,
    QrFmtItalic = 2,
    QrFmtUnderline = 4,
    QrFmtFore = 8,
    QrFmtBack = 16,
    QrFmtAll = 31,
};
struct QrSelFormat {
    uint32_t mask = 0;
    QrTextAttr attr;
};

// The whole content as the RTF reader delivers it: text, runs (sorted, the first at 0), tab stops, font.
struct ReportTextContent {
    std::string text;
    std::vector<QrTextRun> runs;
    std::vector<uint32_t> tabStops;  // twips
    uint32_t defaultTab = 720;       // twips
    std::string fontFace;            // empty: keep the model's
    int fontHeight = 0;              // twips, 0: keep the model's
};

// What a window showing the text is told.
class ReportTextObserver {
public:
    virtual ~ReportTextObserver() = default;
    // The whole text, runs, tab stops or font were replaced.
    virtual void OnTextReplaced() = 0;
    // The report font changed (text and runs stay).
    virtual void OnFontChanged() = 0;
    // The attributes of [start, end) changed.
    virtual void OnStyleChanged(size_t start, size_t end) = 0;
    // The selection changed.
    virtual void OnSelectionChanged() = 0;
    // The outermost redraw lock was taken (true) or released (false, the window repaints completely).
    virtual void OnRedrawLock(bool locked) = 0;
};

// The default character format of the control: effects (1 italic, 2 bold, 4 underline), height in twips,
// face, offset and colour.
struct COrvRichEditCtrlFormat {
    enum : uint32_t { Italic = 1, Bold = 2, Underline = 4 };
    uint32_t effects = 0;
    int32_t height = 220;
    std::string face = "Arial";
    int32_t offset = 0;
    QrRgbColour colour = QrRgb(153, 180, 209);  // the active-caption colour of the default desktop

    QrTextAttr ToAttr() const;
    // A font dialog's choice: bold when the weight is 700, italic, underline, the size in tenths of a
    // point (twips = tenths x 2) and the face; each only where the dialog defines it.
    void SetFromFontChoice(int weight, bool italic, bool underline, int sizeTenths,
                           const std::string& fontFace);
    // Effects (32 bits), height (32 bits), face name, colour (32 bits, as 0x00BBGGRR).
    void Serialize(CArchive& ar);
};

// The font dialog's height for a height in twips at the screen's vertical resolution, and back.
int32_t LogFontHeightFromTwips(int32_t twips, int dpi);
int32_t TwipsFromLogFontHeight(int32_t height, int dpi);

// A find request filled from the selection (GetSelectionTextAndFormat).
struct QrFindRequest {
    bool fromSelection = false;  // take the text from the selection
    bool word = false;           // whole words: the text is trimmed, all three effects are taken
    bool format = false;         // take bold, italic and underline from the selection
    std::string text;
    bool bold = false, italic = false, underline = false;
};

class ReportText {
public:
    ReportText();

    // ---- Content ----
    // Replaces everything with the content (runs clipped to the text, sorted; gaps take the previous run).
    void Load(ReportTextContent content);
    // Replaces the text with one plain run.
    void SetText(std::string text);
    void Clear() { SetText({}); }
    // Appends the text in the given attributes at the end (the control's AppendStyledText).
    void AppendStyledText(std::string_view text, const QrTextAttr& attr);

    const std::string& GetText() const { return m_text; }
    size_t GetLength() const { return m_text.size(); }

    // ---- Lines ----
    int LineCount() const { return static_cast<int>(m_lineStarts.size()); }
    // Offset of a line's first character; -1 when the line does not exist.
    long LineIndex(int line) const;
    // Length of a line without its line end; 0 for a line that does not exist.
    size_t LineLength(int line) const;
    // The line holding the position (positions past the end give the last line).
    int LineFromChar(size_t pos) const;
    // The text of a line without its line end.
    std::string GetLine(int line) const;

    // ---- Characters ----
    // The position one code point after / before pos (clamped to the text).
    size_t PositionAfter(size_t pos) const;
    size_t PositionBefore(size_t pos) const;

    // ---- Selection ----
    // end -1 means the end of the text; start -1 removes the selection (the caret stays at its start).
    // Positions are clamped to the text and to code-point boundaries.
    void SetSel(long start, long end);
    void GetSel(size_t& start, size_t& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    size_t GetSelStart() const { return m_selStart; }
    size_t GetSelEnd() const { return m_selEnd; }
    std::string GetSelText() const;
    // Takes a selection made in a window without telling the observer again.
    void SyncSelection(size_t start, size_t end);

    // ---- Attributes ----
    QrTextAttr GetAttrAt(size_t pos) const;
    // Attributes uniform over [start, end); an empty range answers for the character before it (the first
    // character at position 0).
    QrSelFormat GetRangeFormat(size_t start, size_t end) const;
    QrSelFormat GetSelFormat() const { return GetRangeFormat(m_selStart, m_selEnd); }
    // The runs of one line (the first starts at the line's first character).
    const std::vector<QrTextRun>& LineRuns(int line) const { return m_lineRuns[static_cast<size_t>(line)]; }
    // All runs, merged across lines.
    std::vector<QrTextRun> GetRuns() const;
    size_t RunCount() const;

    // ---- Restyling ----
    // Sets the attributes picked by mask (QrFmt* bits) from attr over [start, end).
    void SetRangeFormat(size_t start, size_t end, uint32_t mask, const QrTextAttr& attr);
    void SetRangeTextColor(size_t start, size_t end, QrRgbColour colour);
    void SetRangeItalic(size_t start, size_t end, bool on);
    // From the first character of the first line to the end of the last line (to the end of the text when
    // the last line does not exist); false when the first line does not exist.
    bool SetLinesTextColor(int firstLine, int lastLine, QrRgbColour colour);
    // Sets the selection's bold, italic, underline and colour from the default format.
    void ApplyDefaultFormat();

    // ---- Find ----
    // The first hit of what in [from, to), or -1. Word characters are letters, digits and "_"; a whole-word
    // hit has none of them on either side. Case folding works per code point.
    long FindText(std::string_view what, size_t from, size_t to, bool matchCase, bool wholeWord) const;
    // From the larger end of the selection to the end of the text; when not found one beep, then once from
    // the start. A hit is selected. A final miss with report set shows "The string '...' was not found.".
    bool FindAndSelect(std::string_view what, bool report, bool matchCase, bool wholeWord);

    // Fills a find request from a non-empty selection; false when the selection is empty (or, with the
    // word option, only blanks).
    bool GetSelectionTextAndFormat(QrFindRequest& request) const;

    // Selects the run of digits around the caret (the start of the selection); false when the caret touches
    // no digit.
    bool SelectNumberAtCaret();

    // ---- Tabs and font ----
    const std::vector<uint32_t>& GetTabStops() const { return m_tabStops; }
    uint32_t GetDefaultTab() const { return m_defaultTab; }
    void SetTabStops(std::vector<uint32_t> stops, uint32_t defaultTab = 720);
    const std::string& GetFontFace() const { return m_fontFace; }
    int GetFontHeight() const { return m_fontHeight; }  // twips
    // The report font of the whole text, under the redraw lock; the selection stays.
    void SetWholeTextFont(const std::string& face, int heightTwips);

    // ---- Default format ----
    COrvRichEditCtrlFormat& DefaultFormat() { return m_defaultFormat; }
    const COrvRichEditCtrlFormat& DefaultFormat() const { return m_defaultFormat; }

    // ---- Redraw lock (nested; the observer hears the outermost lock and unlock) ----
    void LockRedraw();
    void UnlockRedraw();
    int GetRedrawLockCount() const { return m_redrawLocks; }

    void SetObserver(ReportTextObserver* observer) { m_observer = observer; }
    ReportTextObserver* GetObserver() const { return m_observer; }

private:
    void RebuildLines(const std::vector<QrTextRun>& runs);
    void SetSelInternal(size_t start, size_t end, bool notify);
    size_t ClampToBoundary(size_t pos) const;
    bool IsWordAt(size_t pos) const;

    std::string m_text;
    std::vector<size_t> m_lineStarts;                // first offset of each line
    std::vector<std::vector<QrTextRun>> m_lineRuns;  // runs of each line
    size_t m_selStart = 0;
    size_t m_selEnd = 0;
    std::vector<uint32_t> m_tabStops;
    uint32_t m_defaultTab = 720;
    std::string m_fontFace = "Arial";
    int m_fontHeight = 220;
    COrvRichEditCtrlFormat m_defaultFormat;
    int m_redrawLocks = 0;
    ReportTextObserver* m_observer = nullptr;
};

// Brackets an operation that selects text only to reformat it: the first lock stops redrawing, the last
// unlock repaints.
class CRichEditRedrawLock {
public:
    explicit CRichEditRedrawLock(ReportText& text) : m_text(text) { m_text.LockRedraw(); }
    ~CRichEditRedrawLock() { m_text.UnlockRedraw(); }
    CRichEditRedrawLock(const CRichEditRedrawLock&) = delete;
    CRichEditRedrawLock& operator=(const CRichEditRedrawLock&) = delete;

private:
    ReportText& m_text;
};

// String-table id of the find failure text.
constexpr uint32_t IDS_QR_STRING_NOT_FOUND = 47950;  // "The string '%s' was not found."
