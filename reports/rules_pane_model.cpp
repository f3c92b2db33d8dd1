/*
 * Keeps a table that ties stretches of the report text to the rules printed there, and uses it to
 * tell what lies at the caret and to recolour, mark and find parts of the text. While a report is
 * written the table holds paragraph numbers; ConvertOffsetsToLines turns them into lines, on which
 * the lookups depend. Record numbers are recognised in the text as bold italic digits, so
 * formatting acts as data here. Recolouring that has to move the selection puts it back.
 */
#include "reports/rules_pane_model.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/richtext_pane.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "engine/quality_law.h"
#include "laws/law.h"

namespace {

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Keeps the selection and the redraw lock around an operation that selects text only to restyle it.
class SelectionKeeper {
public:
    // The lock is taken before the selection is read, and the destructor body restores the
    // selection before m_lock is destroyed, so the moves in between stay under the lock.
    explicit SelectionKeeper(ReportText& text) : m_text(text), m_lock(text) { text.GetSel(m_start, m_end); }
    ~SelectionKeeper() { m_text.SetSel(static_cast<long>(m_start), static_cast<long>(m_end)); }
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;

private:
    ReportText& m_text;
    CRichEditRedrawLock m_lock;
    size_t m_start = 0;
    size_t m_end = 0;
};

}  // namespace

int CQrRuleOutputInfoArray::FindLine(int line) const {
    // The last entry that starts at or before the line holds it when the line is within its range.
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), line,
                                        [](int l, const CQrRuleOutputInfo& e) { return l < e.first; });
    if (after == m_entries.begin()) return -1;
    const auto it = std::prev(after);
    return line <= it->last ? static_cast<int>(it - m_entries.begin()) : -1;
}

// An If-Then rule gives one group for each deviating value that has records; another rule gives a
// single group of its exceptions.
std::vector<std::vector<uint32_t>> QrDefaultDeviationGroups(const CQrLaw* rule) {
    std::vector<std::vector<uint32_t>> groups;
    if (!rule) return groups;
    if (const auto* ifThen = dynamic_cast<const CQrQualityLaw*>(rule)) {
        for (const CDeviationValue& value : ifThen->GetDeviations().GetEntries())
            if (!value.records.empty()) groups.push_back(value.records);
        return groups;
    }
    if (rule->GetExceptionCount() == 0) return groups;
    groups.emplace_back();
    for (uint32_t i = 0; i < rule->GetExceptionCount(); ++i) {
        const int64_t record = rule->GetExceptionRecord(static_cast<int>(i));
        if (record >= 0) groups.back().push_back(static_cast<uint32_t>(record));
    }
    return groups;
}

std::vector<QrRuleDeviatingValue> QrDefaultDeviatingValues(const CQrLaw* rule) {
    std::vector<QrRuleDeviatingValue> values;
    const auto* ifThen = dynamic_cast<const CQrQualityLaw*>(rule);
    if (!ifThen || ifThen->GetExceptionCount() == 0) return values;
    for (const CDeviationValue& value : ifThen->GetDeviations().GetEntries())
        values.push_back({value.value, value.records});
    return values;
}

// The test for both flags must come first, or the single-flag lines would hide it. Both give
// orange, the first alone red, the second alone dark green, none black.
QrRgbColour QrRecordNumberColour(int firstFlag, int secondFlag) {
    if (firstFlag && secondFlag) return QrRgb(200, 100, 0);
    if (firstFlag) return QrRgb(200, 0, 0);
    if (secondFlag) return QrRgb(0, 100, 0);
    return QrRgb(0, 0, 0);
}

RulesPaneModel::RulesPaneModel(ReportText& text)
    : m_text(text), m_groups(QrDefaultDeviationGroups), m_values(QrDefaultDeviatingValues) {}

// ---- writing a report
// --------------------------------------------------------------------------------------

void RulesPaneModel::AddRuleOutputInfo(const CQrLaw* rule, int firstParagraph, int lastParagraph) {
    // The numbers are paragraphs until ConvertOffsetsToLines runs. Rules must be added in text
    // order, because FindLine searches the table by bisection.
    CQrRuleOutputInfo info;
    info.first = firstParagraph;
    info.last = lastParagraph;
    info.rule = rule;
    m_entries.Add(info);
}

void RulesPaneModel::ConvertOffsetsToLines() {
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        CQrRuleOutputInfo& info = m_entries[i];
        info.first = QrLineOfParagraph(info.first);
        info.last = std::max(info.first, QrLineOfParagraph(info.last));
        // A rule's text starts with the line end before its number and may end with an empty line: the
        // entry runs from its number line to its last line with text.
        while (info.first < info.last && m_text.LineLength(info.first) == 0) ++info.first;
        while (info.last > info.first && m_text.LineLength(info.last) == 0) --info.last;
        if (info.flags & CQrRuleOutputInfo::SelectedForSql) {
            ++m_nSelected;
            int first = 0, last = 0;
            ConditionLines(i, first, last);
            m_text.SetLinesTextColor(first, last, HighlightColour());
        }
    }
}

// Leaves the text and its colours alone. The highlight positions are cleared because they are
// offsets into the text they were found in.
void RulesPaneModel::Reset() {
    m_entries.RemoveAll();
    m_nSelected = 0;
    m_nHighlightFirst = 0;
    m_nHighlightEnd = 0;
}

// ---- at the caret
// ------------------------------------------------------------------------------------------

int RulesPaneModel::GetRuleOutputInfoAtCaret() const {
    return m_entries.FindLine(m_text.LineFromChar(m_text.GetSelStart()));
}

const CQrRuleOutputInfo* RulesPaneModel::GetEntryAtCaret() const {
    const int entry = GetRuleOutputInfoAtCaret();
    return entry >= 0 ? &m_entries[entry] : nullptr;
}

long RulesPaneModel::GetRecordNumberAtCaret() const {
    if (m_text.GetSelStart() >= m_text.GetSelEnd()) return -1;
    const QrSelFormat format = m_text.GetSelFormat();
    const uint32_t both = QrFmtBold | QrFmtItalic;
    if ((format.mask & both) != both || !format.attr.bold || !format.attr.italic) return -1;
    const std::string text = m_text.GetSelText();
    // strtoull would skip blanks and accept a sign, so the first character must be a digit.
    // Parsing stops at the first other character: "12, 15" gives 12.
    if (text.empty() || !IsDigitChar(text[0])) return -1;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // long has 32 bits on Windows, so 2147483648 gives -1, as does a number too large for
    // strtoull, which then returns its maximum.
    return value > 0x7FFFFFFFull ? -1 : static_cast<long>(value);
}

// Italic text alone is not enough: trimmed, it must equal one of the given names exactly, case
// included.
std::string RulesPaneModel::GetFieldNameAtCaret(const std::vector<std::string>& fieldNames) const {
    if (m_text.GetSelStart() >= m_text.GetSelEnd()) return {};
    const QrSelFormat format = m_text.GetSelFormat();
    if (!(format.mask & QrFmtItalic) || !format.attr.italic) return {};
    const std::string name = Trim(m_text.GetSelText());
    if (name.empty()) return {};
    return std::find(fieldNames.begin(), fieldNames.end(), name) != fieldNames.end() ? name : std::string();
}

// ---- rules selected for SQL
// --------------------------------------------------------------------------------

void RulesPaneModel::ConditionLines(int entry, int& first, int& last) const {
    const CQrRuleOutputInfo& info = m_entries[entry];
    first = info.first;
    last = info.last;
    const long from = m_text.LineIndex(info.first);
    const long to = m_text.LineIndex(info.last);
    if (from < 0 || to < from) return;
    for (const uint32_t label : {IDS_QR_RULE_PROBABILITY_LABEL, IDS_QR_ACCURACY_LEVEL_LABEL}) {
        const long hit = m_text.FindText(QrLoadString(label), static_cast<size_t>(from),
                                         static_cast<size_t>(to), false, false);
        if (hit >= 0) {
            last = m_text.LineFromChar(static_cast<size_t>(hit)) - 1;
            return;
        }
    }
}

// A positive mode selects, a negative one deselects and 0 switches to the opposite. A rule already
// in the wanted state is left alone, which keeps m_nSelected in step with the flags. The callers
// hold the SelectionKeeper.
void RulesPaneModel::SetRuleSelected(int entry, int mode) {
    if (entry < 0 || entry >= m_entries.GetSize()) return;
    CQrRuleOutputInfo& info = m_entries[entry];
    const bool selected = (info.flags & CQrRuleOutputInfo::SelectedForSql) != 0;
    if (mode == 0) mode = selected ? -1 : 1;
    int first = 0, last = 0;
    ConditionLines(entry, first, last);
    if (mode < 0 && selected) {
        --m_nSelected;
        info.flags &= ~static_cast<uint32_t>(CQrRuleOutputInfo::SelectedForSql);
        if (last >= first) m_text.SetLinesTextColor(first, last, QrRgb(0, 0, 0));
    } else if (mode > 0 && !selected) {
        ++m_nSelected;
        info.flags |= CQrRuleOutputInfo::SelectedForSql;
        if (last >= first) m_text.SetLinesTextColor(first, last, HighlightColour());
    }
}

bool RulesPaneModel::ToggleRuleAtCaret() {
    const int entry = GetRuleOutputInfoAtCaret();
    if (entry < 0) return false;
    SelectionKeeper keep(m_text);
    SetRuleSelected(entry, 0);
    return true;
}

// Mode 0 inverts each rule on its own. One keeper around the loop restores the selection once,
// after the last rule.
void RulesPaneModel::SelectAllRules(int mode) {
    SelectionKeeper keep(m_text);
    for (int i = 0; i < m_entries.GetSize(); ++i) SetRuleSelected(i, mode);
}

bool RulesPaneModel::IsEntrySelected(int entry) const {
    return entry >= 0 && entry < m_entries.GetSize() &&
           (m_entries[entry].flags & CQrRuleOutputInfo::SelectedForSql) != 0;
}

// ---- record numbers
// ----------------------------------------------------------------------------------------

bool RulesPaneModel::IsBoldItalicDigit(size_t pos) const {
    if (pos >= m_text.GetLength() || !IsDigitChar(m_text.GetText()[pos])) return false;
    const QrTextAttr attr = m_text.GetAttrAt(pos);
    return attr.bold && attr.italic;
}

// Steps from the selected record number to the next one in the list. In "12, 15" with 12 selected,
// the comma at offset 2 allows the step, the blank at 3 is passed over and offsets 4 to 6 are
// selected. On false the selection is unchanged, and the loops that walk a list end.
bool RulesPaneModel::SelectNextRecordNumber() {
    size_t s = 0, e = 0;
    m_text.GetSel(s, e);
    const std::string& text = m_text.GetText();
    if (e >= text.size()) return false;
    const char separator = text[e];
    if (separator != ',' && separator != '(' && separator != ')') return false;
    // The first bold italic digit from 1 to 9 among the next four characters.
    size_t pos = m_text.PositionAfter(e);
    for (int k = 0; k < 4 && pos < text.size(); ++k) {
        if (IsBoldItalicDigit(pos) && text[pos] != '0') break;
        pos = m_text.PositionAfter(pos);
    }
    size_t end = pos;
    while (end < text.size() && IsBoldItalicDigit(end)) ++end;
    if (end == pos) return false;
    m_text.SetSel(static_cast<long>(pos), static_cast<long>(end));
    return true;
}

// Moves the caret even when no number is there and the result is false, so callers wrap it in a
// SelectionKeeper.
bool RulesPaneModel::SelectNumberAt(size_t pos) {
    m_text.SetSel(static_cast<long>(pos), static_cast<long>(pos));
    return m_text.SelectNumberAtCaret();
}

// The selected number gets the visited colour first, so that the highlight, which recolours only
// numbers in the plain colour, passes over it as long as the two colours differ.
void RulesPaneModel::HighlightDeviationGroup(uint32_t record) {
    if (m_text.GetSelStart() < m_text.GetSelEnd())
        m_text.SetRangeTextColor(m_text.GetSelStart(), m_text.GetSelEnd(), kQrVisitedRecordColour);
    const CQrRuleOutputInfo* info = GetEntryAtCaret();
    if (info && m_groups) {
        for (const std::vector<uint32_t>& group : m_groups(info->rule)) {
            if (std::find(group.begin(), group.end(), record) != group.end()) {
                // The record was found in this group, so front and back exist. They are the first
                // and last in list order, not the smallest and largest number.
                HighlightDeviationRange(group.front(), group.back());
                return;
            }
        }
    }
    // No group holds the record. When no number 0 follows the label, this range clears the old
    // highlight and sets none.
    HighlightDeviationRange(0, 0);
}

int32_t RulesPaneModel::GetDeviatingValueOfRecord(uint32_t record) const {
    const CQrRuleOutputInfo* info = GetEntryAtCaret();
    if (!info || !m_values) return -1;
    for (const QrRuleDeviatingValue& value : m_values(info->rule))
        if (std::find(value.records.begin(), value.records.end(), record) != value.records.end())
            return value.value;
    return -1;
}

void RulesPaneModel::HighlightDeviationRange(uint32_t firstRecord, uint32_t lastRecord) {
    const int entry = GetRuleOutputInfoAtCaret();
    if (entry < 0) return;
    CRichEditRedrawLock lock(m_text);
    HighlightDeviationRangeOfRule(entry, firstRecord, lastRecord);
}

// The entry is not checked here and must be valid. The range is sought only after the rule's
// deviations label, which keeps equal digits in the rule's own wording out; without that label the
// old highlight stays and false is returned.
bool RulesPaneModel::HighlightDeviationRangeOfRule(int entry, uint32_t firstRecord, uint32_t lastRecord) {
    const CQrRuleOutputInfo& info = m_entries[entry];
    const long from = m_text.LineIndex(info.first);
    if (from < 0) return false;
    const long next = m_text.LineIndex(info.last + 1);
    const size_t to = next < 0 ? m_text.GetLength() : static_cast<size_t>(next);
    const long label =
        m_text.FindText(QrLoadString(IDS_QR_DEVIATIONS_LABEL), static_cast<size_t>(from), to, false, false);
    if (label < 0) return false;
    const std::string first = std::to_string(firstRecord);
    const std::string last = std::to_string(lastRecord);
    const long pF = m_text.FindText(first, static_cast<size_t>(label), to, false, true);
    const long pG = m_text.FindText(last, static_cast<size_t>(label), to, false, true);
    const QrRgbColour plain = PlainColour();
    const QrRgbColour highlight = HighlightColour();

    // The old highlight goes back to the plain colour.
    if (m_nHighlightFirst >= 0 && m_nHighlightEnd >= 0 && pF != m_nHighlightFirst) {
        SelectionKeeper keep(m_text);
        if (SelectNumberAt(static_cast<size_t>(m_nHighlightFirst))) {
            while (m_text.GetSelStart() <= static_cast<size_t>(m_nHighlightEnd)) {
                const QrSelFormat format = m_text.GetSelFormat();
                // Only numbers still in the highlight colour go back, so one marked as visited in
                // the meantime keeps its colour.
                if ((format.mask & QrFmtFore) && format.attr.fore == highlight)
                    m_text.SetRangeTextColor(m_text.GetSelStart(), m_text.GetSelEnd(), plain);
                if (!SelectNextRecordNumber()) break;
            }
        }
    }
    if (pF >= 0 && pG >= 0) {
        // The end lies just past the last digit, so the next number starts beyond it and stops the
        // walk: for "12, 15, 18" at offset 112, pG is 120 and the end 122.
        const long end = pG + static_cast<long>(last.size());
        {
            SelectionKeeper keep(m_text);
            if (SelectNumberAt(static_cast<size_t>(pF))) {
                while (m_text.GetSelStart() <= static_cast<size_t>(end)) {
                    const QrSelFormat format = m_text.GetSelFormat();
                    const QrRgbColour colour = (format.mask & QrFmtFore) ? format.attr.fore : kQrAutoColour;
                    // With black as the plain colour, a number without a colour of its own counts
                    // as plain too; numbers in other colours keep them.
                    if (colour == plain || (plain == QrRgb(0, 0, 0) && colour == kQrAutoColour))
                        m_text.SetRangeTextColor(m_text.GetSelStart(), m_text.GetSelEnd(), highlight);
                    if (!SelectNextRecordNumber()) break;
                }
            }
        }
        m_nHighlightFirst = pF;
        m_nHighlightEnd = end;
    } else {
        // At least one position is negative here, so the next call finds no old highlight to
        // clear.
        m_nHighlightFirst = pF;
        m_nHighlightEnd = pG;
    }
    return true;
}

// Recolours a record's number in the rules that list it in a deviation group. A hit counts only
// when it stands alone and is bold italic, so other numbers with the same digits stay as they are.
void RulesPaneModel::MarkRecordNumber(uint32_t record, QrRgbColour colour, bool removeItalics) {
    SelectionKeeper keep(m_text);
    const std::string number = std::to_string(record);
    const std::string& text = m_text.GetText();
    for (int i = 0; i < m_entries.GetSize(); ++i) {
        const CQrRuleOutputInfo& info = m_entries[i];
        if (!info.rule || !m_groups) continue;
        bool listed = false;
        for (const std::vector<uint32_t>& group : m_groups(info.rule))
            if (std::find(group.begin(), group.end(), record) != group.end()) listed = true;
        if (!listed) continue;
        // Starting below the rule's first line leaves the rule number itself out; in a rule of one
        // line nothing remains to search.
        const long from = m_text.LineIndex(info.first + 1);
        if (from < 0) continue;
        const long lastStart = m_text.LineIndex(info.last);
        if (lastStart < 0) continue;
        const size_t to = static_cast<size_t>(lastStart) + m_text.LineLength(info.last);
        size_t pos = static_cast<size_t>(from);
        while (pos < to) {
            const long hit = m_text.FindText(number, pos, to, false, false);
            if (hit < 0) break;
            const size_t start = static_cast<size_t>(hit);
            const size_t end = start + number.size();
            // Moving on before the tests keeps the loop advancing when a hit is refused. For
            // record 12 in "112, 12" the hit at offset 1 follows a digit and is dropped; the one
            // at 5 can be taken.
            pos = end;
            // A position outside the text counts as a non-digit.
            const bool digitBefore = start > 0 && IsDigitChar(text[start - 1]);
            const bool digitAfter = end < text.size() && IsDigitChar(text[end]);
            if (digitBefore || digitAfter) continue;
            const QrSelFormat format = m_text.GetRangeFormat(start, end);
            const uint32_t both = QrFmtBold | QrFmtItalic;
            if ((format.mask & both) != both || !format.attr.bold || !format.attr.italic) continue;
            m_text.SetRangeTextColor(start, end, colour);
            // Without italics the number no longer counts as a record number for
            // GetRecordNumberAtCaret or a later call of this method.
            if (removeItalics) m_text.SetRangeItalic(start, end, false);
        }
    }
}

// ---- moving
// ------------------------------------------------------------------------------------------------

bool RulesPaneModel::GoToRule(long ruleNumber, long firstRuleIndex) {
    // The index counts from 0, rule numbers from 1: on a page starting at index 100, rule 103
    // gives d = 3 and entry 2. A rule on another page returns false.
    const long d = ruleNumber - firstRuleIndex;
    if (d < 1 || d > m_entries.GetSize()) return false;
    const CQrRuleOutputInfo& info = m_entries[static_cast<int>(d - 1)];
    if (info.first < 0) return false;
    const long start = m_text.LineIndex(info.first);
    if (start < 0) return false;
    CRichEditRedrawLock lock(m_text);
    const long lastStart = m_text.LineIndex(info.last);
    m_text.SetSel(start, lastStart < 0 ? start : lastStart);
    // Ends with just the number selected, which relies on the entry starting at its number line,
    // as ConvertOffsetsToLines leaves it.
    m_text.SetSel(start, start + static_cast<long>(std::to_string(ruleNumber).size()));
    return true;
}

std::string RulesPaneModel::TooltipText(int line, size_t columns, size_t maxLines) const {
    if (line < 0 || line >= m_text.LineCount() - 1) return {};
    std::string text = m_text.GetLine(line);
    std::replace(text.begin(), text.end(), '\t', ' ');
    columns = std::max<size_t>(columns, 1);
    maxLines = std::max<size_t>(maxLines, 1);
    // Broken at blanks into lines of at most `columns` characters (a longer word is cut), so that the tip
    // stays as wide as the pane however long the report's line is; past maxLines it ends with an ellipsis.
    std::string out;
    size_t lines = 0;
    size_t pos = text.find_first_not_of(' ');
    while (pos != std::string::npos && pos < text.size()) {
        // Tested before the next piece is added, so a text that fills exactly maxLines lines gets
        // no ellipsis.
        if (lines == maxLines) {
            out += "\n\xE2\x80\xA6";  // U+2026 on a line of its own: the rest is left out
            break;
        }
        const std::string_view rest(text.data() + pos, text.size() - pos);
        size_t take = rest.size();
        if (QrUtf8Length(rest) > columns) {
            const size_t fit = QrUtf8PrefixBytes(rest, columns);
            // The search starts at the byte after the last character that fits, so a word ending
            // at the limit stays whole: with 10 columns "alpha beta gamma" breaks after "beta".
            // The limit counts characters, the cut is in bytes.
            const size_t blank = rest.rfind(' ', fit);
            take = blank != std::string_view::npos && blank > 0 ? blank : fit;
        }
        if (lines) out += '\n';
        std::string_view piece = rest.substr(0, take);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        out += piece;
        ++lines;
        pos = text.find_first_not_of(' ', pos + take);
    }
    return out;
}
