/*
 * Turns each command into a move of the summary's navigation position and then copies what is
 * found there into the texts, lists and switches. A step command finds an entry through the
 * summary, reports it with ChangeDeviation, and only afterwards fills the value list or selects in
 * it. The host may answer ChangeDeviation by calling SelectDeviation before it returns, so
 * m_currentField, m_currentRecord and the step flags can differ after that call. Filtering
 * rebuilds the summary's index, so ApplyFilters finds its place again and refreshes the lists. The
 * record list has to stay sorted and free of duplicates, because it is searched by halving.
 */
#include "reports/deviation_index_model.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "common/columnstring.h"
#include "common/sort.h"

const char* const CQrDeviationIndexModel::kSignificanceBoxText =
    "Display significant deviations only (where the record's value deviates from the rule by at least one "
    "standard deviation).   ";
const char* const CQrDeviationIndexModel::kCaseLimitBoxFormat =
    "Display deviation cases having no more than %d deviations ";

namespace {

constexpr double kShownLevel = 0.5;

// Record numbers ascending as unsigned numbers.
class CRecordsSort : public COrvSort {
public:
    explicit CRecordsSort(std::vector<uint32_t>& records)
        : COrvSort(static_cast<int>(records.size())), m_records(records) {}
    int Compare(int i, int j) override {
        const uint32_t a = m_records[static_cast<size_t>(i)], b = m_records[static_cast<size_t>(j)];
        // Compared rather than subtracted: 0 minus 4000000000 is 294967296 in unsigned arithmetic,
        // which would put 0 after the larger number.
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    void Swap(int i, int j) override {
        std::swap(m_records[static_cast<size_t>(i)], m_records[static_cast<size_t>(j)]);
    }

private:
    // The sort works in place on the caller's vector, whose size was given to the base at
    // construction and must not change while sorting.
    std::vector<uint32_t>& m_records;
};

// Value entries by text (byte-wise) or by code (unsigned).
class CQrValuesSort : public COrvSort {
public:
    CQrValuesSort(std::vector<QrListItem>& items, bool byText)
        : COrvSort(static_cast<int>(items.size())), m_items(items), m_byText(byText) {}
    int Compare(int i, int j) override {
        const QrListItem& a = m_items[static_cast<size_t>(i)];
        const QrListItem& b = m_items[static_cast<size_t>(j)];
        // Byte order places "Z" before "a". The field list differs here, as it ignores case.
        if (m_byText) return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
        // Compares the whole item data, so the sort must run while the count bits above the code
        // are still zero, as they are in FillValueList before equal texts are merged.
        return a.data < b.data ? -1 : (a.data > b.data ? 1 : 0);
    }
    void Swap(int i, int j) override {
        std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(j)]);
    }

private:
    std::vector<QrListItem>& m_items;
    bool m_byText;
};

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast is needed because std::tolower is undefined for negative values, which a plain
        // char above 127 can be.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

int DigitCount(uint64_t n) {
    // Starts at one so that 0 counts as one digit; 1234567 is divided six times and gives 7.
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

// Keeps references to the summary, the field source and the host, so all three must outlive the
// model. Nothing is read from them until InitialUpdate.
CQrDeviationIndexModel::CQrDeviationIndexModel(CQrDeviationsSummary& summary, CQrDeviationFieldSource& fields,
                                               CQrDeviationIndexHost& host, std::string thousand,
                                               std::string decimal, int digits)
    : m_summary(summary),
      m_fields(fields),
      m_host(host),
      m_thousand(std::move(thousand)),
      m_decimal(std::move(decimal)),
      m_digits(digits) {}

const CQrRecordSummary* CQrDeviationIndexModel::CurrentEntry() const {
    // Position -1 stands for no current entry, and the shown count can shrink under a filter, so
    // both ends are tested before indexing.
    const int p = m_summary.navigationPosition;
    if (p < 0 || p >= m_summary.GetShownCount()) return nullptr;
    return &m_summary.GetAtIndex(p);
}

std::string CQrDeviationIndexModel::DisplayName(int field) const {
    return field >= 0 && field < m_fields.GetFieldCount() ? m_fields.GetDisplayName(field) : std::string();
}

std::string CQrDeviationIndexModel::FormatRecord(long record) const {
    CColumnString text;
    text.m_nWidth = m_recordWidth;
    text.AppendText(std::to_string(record));
    return text.GetText();
}

std::string CQrDeviationIndexModel::RecordItemText(size_t item) const {
    return item < m_records.size() ? FormatRecord(m_records[item]) : std::string();
}

std::string CQrDeviationIndexModel::CaseLimitBoxText() const {
    std::string text = kCaseLimitBoxFormat;
    // The number is put in by replacing the two characters "%d", so the text is never used as a
    // printf format.
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(m_fields.GetCaseLimit()));
    return text;
}

int CQrDeviationIndexModel::GetFieldSelection() const {
    // Matched by name and not by field index, because fields with the same display name share one
    // list item.
    for (size_t i = 0; i < m_fieldItems.size(); ++i)
        if (m_fieldItems[i].text == m_fieldText) return static_cast<int>(i);
    return -1;
}

int CQrDeviationIndexModel::GetRecordSelection() const {
    // A record selected through SelectRecordNumber takes precedence over the current deviation's
    // record.
    const long record = m_recordBoxRecord >= 0 ? m_recordBoxRecord : m_currentRecord;
    if (record < 0) return -1;
    // lower_bound gives the first number not below the record, so equality is checked after it. In
    // 3, 8, 20 the record 8 gives index 1, while 9 lands on 20 and gives -1.
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), static_cast<uint32_t>(record));
    if (it == m_records.end() || *it != static_cast<uint32_t>(record)) return -1;
    return static_cast<int>(it - m_records.begin());
}

void CQrDeviationIndexModel::ShowInRecordBox(long record) {
    m_recordBoxRecord = record;
    m_recordText = FormatRecord(record);
}

void CQrDeviationIndexModel::SetRecordWidth() {
    // At least six columns: 900 records give width 6, and 1234567 records give 7.
    m_recordWidth = std::max(6, DigitCount(m_fields.GetRecordCount()));
}

// ---- refresh ---------------------------------------------------------------------------------------------

void CQrDeviationIndexModel::RefreshControls() {
    bool previous = false, next = false;
    // The answer depends on m_mode as well as on the summary's position, so this has to run again
    // after either changes.
    m_summary.GetNavigationState(previous, next, m_mode);
    m_previousAllowed = previous;
    m_nextAllowed = next;
}

void CQrDeviationIndexModel::EnableFilterBoxes() {
    const std::vector<uint8_t>& flags = m_summary.GetFieldFlags();
    // No current field, or one past the flags, counts as having no flags, which disables both
    // boxes.
    const uint8_t flag = m_currentField >= 0 && static_cast<size_t>(m_currentField) < flags.size()
                             ? flags[static_cast<size_t>(m_currentField)]
                             : 0;
    m_significanceEnabled = (flag & CQrDeviationsSummary::FlagFarValue) != 0;
    m_caseLimitEnabled = (flag & CQrDeviationsSummary::FlagWithinCaseLimit) != 0;
}

void CQrDeviationIndexModel::FillRecordList() {
    const int shown = m_summary.GetShownCount();
    m_records.clear();
    m_records.reserve(static_cast<size_t>(shown));
    for (int p = 0; p < shown; ++p) m_records.push_back(m_summary.GetAtIndex(p).recordNumber);
    // Sorting comes first because std::unique removes only neighbouring duplicates: 20, 3, 20
    // becomes 3, 20, 20 and then 3, 20. GetRecordSelection and SelectRecordNumber also depend on
    // this order.
    CRecordsSort(m_records).Sort();
    m_records.erase(std::unique(m_records.begin(), m_records.end()), m_records.end());
}

// ---- initial update ----------------------------------------------------------------------------------

void CQrDeviationIndexModel::InitialUpdate(bool significantOnly, bool caseLimitOnly) {
    // Only the switches are taken over here. No filter is applied, and the lists below are built
    // from the entries the summary shows at this moment.
    if (m_summary.HasFilterSource()) {
        m_significantOnly = significantOnly;
        if (m_summary.HasCaseEntries()) m_caseLimitOnly = caseLimitOnly;
    }
    const int shown = m_summary.GetShownCount();
    SetRecordWidth();
    m_countText = std::to_string(shown);

    m_fieldItems.clear();
    m_fieldItems.reserve(static_cast<size_t>(std::max(m_fields.GetFieldCount(), 0)));
    // Fields are listed once per display name; the item's data is the field index of the first
    // shown deviation with that name.
    std::unordered_set<std::string> names;
    for (int p = 0; p < shown; ++p) {
        const int field = m_summary.GetAtIndex(p).field;
        if (field >= m_fields.GetFieldCount()) continue;  // a source that lost columns since the run
        std::string name = m_fields.GetDisplayName(field);
        // The set takes a copy of the name, so the original can still be moved into the list item.
        if (names.insert(name).second)
            m_fieldItems.push_back({std::move(name), static_cast<uint32_t>(field)});
    }
    // A stable sort keeps names that differ only in case in the order in which their first
    // deviations appear.
    std::stable_sort(m_fieldItems.begin(), m_fieldItems.end(),
                     [](const QrListItem& a, const QrListItem& b) { return LessNoCase(a.text, b.text); });
    FillRecordList();
    m_host.StripChanged();

    // Makes the first entry current without reporting it to the host, so the level, field and
    // record texts stay empty until SelectDeviation is called.
    const CQrRecordSummary* first = m_summary.FindNext(CQrDeviationsSummary::NavEntry, 0);
    if (!first || shown == 0) return;
    m_currentField = first->field;
    if (m_mode == LevelMode) {
        ShowDeviationValue(*first, false);
    } else if (m_mode == FieldMode) {
        // FillValueList picks entries by navigationField but makes their texts with
        // m_currentField, so both must name the same field before the call.
        m_summary.navigationField = m_currentField;
        m_summary.navigationValue = first->value;
        FillValueList();
    }
    EnableFilterBoxes();
    RefreshControls();
}

// ---- operations of the document and the frame ------------------------------------------------------------

bool CQrDeviationIndexModel::SelectDeviation(const CQrRecordSummary* entry) {
    if (!entry) return false;
    CColumnString level;
    // At least three decimals are written: m_digits of 2 still gives 3, and 5 gives 5.
    level.AppendGroupedNumber(entry->shownLevel, m_thousand, m_decimal, std::max(m_digits, 3));
    m_levelText = level.GetText();
    // Record and field are stored before the field index is checked, so they and the level text
    // have changed even when false is returned for a field past the list.
    m_currentRecord = static_cast<long>(entry->recordNumber);
    m_currentField = entry->field;
    if (entry->field >= m_fields.GetFieldCount()) return false;
    m_fieldText = m_fields.GetDisplayName(entry->field);
    ShowInRecordBox(m_currentRecord);
    RefreshControls();
    m_host.ShowDeviationRecord(m_currentRecord);
    m_host.StripChanged();
    return true;
}

bool CQrDeviationIndexModel::SelectRecordNumber(long record) {
    // The sign is tested before the cast, since -1 would become 4294967295. On success only the
    // Record box moves; the current deviation and the summary's position stay as they are.
    if (record >= 0 &&
        std::binary_search(m_records.begin(), m_records.end(), static_cast<uint32_t>(record))) {
        ShowInRecordBox(record);
        return true;
    }
    m_host.RefuseRecord();
    return false;
}

std::string CQrDeviationIndexModel::GetValueText(int field, int code) const {
    if (field < 0 || field >= m_fields.GetFieldCount()) return {};
    // Codes of other field kinds number intervals, so the value part and plain value readings
    // below apply to categorical kinds alone.
    if (!m_fields.IsCategoricalKind(field)) return m_fields.GetIntervalText(field, code);
    // Codes from 16000 on name value parts: 16002 is part 2. The dots are added when the field has
    // a part length, as the text is then just the beginning of the value.
    if (code >= kValuePartBase) {
        std::string text = m_fields.GetValuePartText(field, code - kValuePartBase);
        if (m_fields.GetPartLength(field) > 0) text += "...";
        return text;
    }
    return m_fields.GetValueText(field, code);
}

std::string CQrDeviationIndexModel::GetEntryValueText(const CQrRecordSummary& entry) const {
    std::string text, reason;
    if (m_summary.GetUnreadTexts(entry, text, reason)) return text;
    return GetValueText(entry.field, entry.value);
}

void CQrDeviationIndexModel::ShowDeviationValue(const CQrRecordSummary& entry, bool keepWhenEmpty) {
    // No rule expects anything of a value that could not be read.
    std::string text = entry.IsUnread() ? std::string() : m_fields.GetExpectedValueText(entry);
    // Leaves before the list is touched, so the items, the selection and the enabled state all
    // survive.
    if (text.empty() && keepWhenEmpty) return;
    text = text.empty() ? GetEntryValueText(entry) : "Expected: " + text;
    // The list is cut down to this one item and disabled. A disabled list is also what allows
    // ShowValueCode to replace the item later.
    m_valueItems.assign(1, {std::move(text), entry.value, entry.IsUnread()});
    m_valueSelection = 0;
    m_valueEnabled = false;
}

bool CQrDeviationIndexModel::ShowValueCode(int code) {
    if (code < 0) return false;
    // The search goes by text and not by code, so an item that reads "Expected: ..." does not
    // match the plain text of the same code.
    const std::string text = GetValueText(m_currentField, code);
    for (size_t i = 0; i < m_valueItems.size(); ++i) {
        if (m_valueItems[i].text == text) {
            m_valueSelection = static_cast<int>(i);
            return true;
        }
    }
    // An enabled list holds a field's real values and is left alone. The result is false even when
    // the single text was replaced, because the code was not in the list before.
    if (!m_valueEnabled) {
        m_valueItems.assign(1, {text, static_cast<uint32_t>(code)});
        m_valueSelection = 0;
    }
    return false;
}

void CQrDeviationIndexModel::GetDeviationFieldMarks(std::vector<uint8_t>& marks) const {
    if (const CQrRecordSummary* entry = CurrentEntry()) m_fields.MarkDeviationFields(marks, *entry);
}

// ---- commands ----------------------------------------------------------------------------------------

void CQrDeviationIndexModel::GoToPosition(int position) {
    // Level mode is set before the position is checked, so a position out of range still leaves
    // the other modes.
    m_valueEnabled = false;
    m_valueCountShown = false;
    m_mode = LevelMode;
    if (position < 0 || position >= m_summary.GetShownCount()) return;
    // Already on this entry: the host is not asked to write the same report again.
    if (position == m_summary.navigationPosition) {
        RefreshControls();
        return;
    }
    const CQrRecordSummary* entry = m_summary.FindNext(CQrDeviationsSummary::NavEntry, position);
    if (!entry) return;
    ChangeDeviation(*entry);
    ShowDeviationValue(*entry, false);
    EnableFilterBoxes();
    RefreshControls();
}

void CQrDeviationIndexModel::OnFieldMode() {
    m_mode = FieldMode;
    m_summary.navigationValue = 0xFFFF;
    const std::vector<uint8_t>& flags = m_summary.GetFieldFlags();
    // Reads m_currentField at each call. The first ApplyFilters below may move to another field,
    // and the second test then looks at that field's flags.
    auto hasFlag = [&](uint8_t flag) {
        return m_currentField >= 0 && static_cast<size_t>(m_currentField) < flags.size() &&
               (flags[static_cast<size_t>(m_currentField)] & flag) != 0;
    };
    // A filter that the field's flags do not allow is switched off and the index rebuilt before
    // the field is looked up. The field list is not narrowed by filters, so such a field can be
    // chosen while one is on.
    if (m_significantOnly && !hasFlag(CQrDeviationsSummary::FlagFarValue)) {
        m_significantOnly = false;
        ApplyFilters(false);
    }
    if (m_caseLimitOnly && !hasFlag(CQrDeviationsSummary::FlagWithinCaseLimit)) {
        m_caseLimitOnly = false;
        ApplyFilters(false);
    }
    // Set again because ApplyFilters passes through Level mode and can return in it when no entry
    // is found.
    m_mode = FieldMode;
    const CQrRecordSummary* entry =
        m_summary.FindNext(CQrDeviationsSummary::NavField, std::max(m_currentField, 0));
    // The search may end on another field's entry, which is then not taken as the current
    // deviation.
    if (entry && entry->field == m_currentField) {
        // Set before the host is called, since its answer may refresh the step flags in Field
        // mode.
        m_summary.navigationValue = entry->value;
        ChangeDeviation(*entry);
        FillValueList();
    }
    EnableFilterBoxes();
    RefreshControls();
}

void CQrDeviationIndexModel::OnRecordMode() {
    m_valueEnabled = false;
    m_valueCountShown = false;
    m_mode = RecordMode;
    const CQrRecordSummary* entry =
        m_summary.FindNext(CQrDeviationsSummary::NavRecord, static_cast<int>(std::max(m_currentRecord, 0L)));
    // The entry counts only if it belongs to the wanted record; otherwise no deviation is reported
    // and the value list keeps its items.
    if (entry && static_cast<long>(entry->recordNumber) == m_currentRecord) {
        ChangeDeviation(*entry);
        ShowDeviationValue(*entry, false);
    }
    EnableFilterBoxes();
    RefreshControls();
}

void CQrDeviationIndexModel::OnPrevious() {
    bool previous = false, next = false;
    // Asked afresh instead of relying on m_previousAllowed, which holds the state of the last
    // refresh.
    m_summary.GetNavigationState(previous, next, m_mode);
    if (!previous) return;
    const CQrRecordSummary* entry = m_summary.FindPrevious(m_mode);
    if (!entry) return;
    ChangeDeviation(*entry);
    // In Field mode the list already holds the field's values, so selecting is enough. The other
    // modes replace it with the value of the new entry.
    if (m_mode == FieldMode)
        SelectEntryValue(*entry);
    else
        ShowDeviationValue(*entry, false);
    EnableFilterBoxes();
    RefreshControls();
}

void CQrDeviationIndexModel::OnNext() {
    bool previous = false, next = false;
    m_summary.GetNavigationState(previous, next, m_mode);
    if (!next) return;
    // Field mode keeps the value as well as the field.
    const CQrRecordSummary* entry = m_summary.FindNext(m_mode, m_mode == FieldMode ? -2 : -1);
    if (!entry) return;
    ChangeDeviation(*entry);
    if (m_mode == FieldMode)
        SelectEntryValue(*entry);
    else
        ShowDeviationValue(*entry, false);
    EnableFilterBoxes();
    RefreshControls();
}

void CQrDeviationIndexModel::OnFieldChosen(int item) {
    if (item < 0 || static_cast<size_t>(item) >= m_fieldItems.size()) return;
    const int chosen = static_cast<int>(m_fieldItems[static_cast<size_t>(item)].data);
    m_currentField = chosen;
    OnFieldMode();
    // Dropping a filter inside OnFieldMode can move to the first entry's field. The second pass
    // starts again from the chosen field, with any filter cleared in the first pass already off.
    if (m_currentField != chosen) {
        m_currentField = chosen;
        OnFieldMode();
    }
}

void CQrDeviationIndexModel::OnRecordChosen(int item) {
    if (item < 0 || static_cast<size_t>(item) >= m_records.size()) return;
    // OnRecordMode looks for m_currentRecord, so the choice must be stored before the call.
    m_currentRecord = static_cast<long>(m_records[static_cast<size_t>(item)]);
    ShowInRecordBox(m_currentRecord);
    OnRecordMode();
}

void CQrDeviationIndexModel::OnValueChosen(int item) {
    if (item < 0 || static_cast<size_t>(item) >= m_valueItems.size()) return;
    const QrListItem& chosen = m_valueItems[static_cast<size_t>(item)];
    // Unread items are traced by their text, since the code does not tell one unread text from
    // another.
    if (chosen.unread) {
        const CQrRecordSummary* current = CurrentEntry();
        // The first of the field's deviations whose value, unread, is the item's text.
        const int shown = m_summary.GetShownCount();
        std::string text, reason;
        for (int p = 0; p < shown; ++p) {
            const CQrRecordSummary& entry = m_summary.GetAtIndex(p);
            if (static_cast<int>(entry.field) != m_currentField ||
                !m_summary.GetUnreadTexts(entry, text, reason) || text != chosen.text)
                continue;
            // Compared by address: when the current entry already shows this text, the host is not
            // asked for another report.
            if (&entry != current) {
                // Field, value and position are set together before the host is called, because
                // its answer may read the navigation state.
                m_summary.navigationField = entry.field;
                m_summary.navigationValue = entry.value;
                m_summary.navigationPosition = p;
                ChangeDeviation(entry);
            }
            SelectValueItem(static_cast<size_t>(item));
            RefreshControls();
            return;
        }
        return;
    }
    // The low 16 bits hold the code and the bits above them the repeats: 0x20005 is code 5, found
    // three times.
    const uint16_t code = static_cast<uint16_t>(chosen.data & 0xFFFF);
    if (code == m_summary.navigationValue) return;
    m_summary.navigationValue = code;
    // Drops the place of the old value's entry, so that the search is made for the new value.
    m_summary.navigationPosition = -1;
    const CQrRecordSummary* entry = m_summary.FindNext(m_mode, m_mode == FieldMode ? -2 : -1);
    if (entry) ChangeDeviation(*entry);
    SelectValueCode(code);
    RefreshControls();
}

void CQrDeviationIndexModel::FillValueList() {
    m_valueItems.clear();
    m_valueSelection = -1;
    // The shown deviations of the navigation field (as CQrDeviationsSummary::GetValuesOfField takes them).
    std::vector<QrListItem> unread, entries;
    const CQrRecordSummary* first = nullptr;
    const int shown = m_summary.GetShownCount();
    std::string text, reason;
    for (int p = 0; p < shown; ++p) {
        const CQrRecordSummary& entry = m_summary.GetAtIndex(p);
        // Entries of level 0.5 or less are neither listed nor counted. The first one that passes
        // decides which item is selected at the end.
        if (static_cast<int>(entry.field) != m_summary.navigationField || entry.shownLevel <= 0.5) continue;
        if (!first) first = &entry;
        if (m_summary.GetUnreadTexts(entry, text, reason))
            unread.push_back({text, entry.value, true});
        else
            entries.push_back({GetValueText(m_currentField, entry.value), entry.value});
    }
    // Categorical values are ordered by text, all others by code, which keeps intervals in code
    // order instead of the order of their printed numbers.
    CQrValuesSort(entries, m_fields.GetFieldCount() > m_currentField && m_currentField >= 0 &&
                               m_fields.IsCategoricalKind(m_currentField))
        .Sort();
    for (std::vector<QrListItem>* items : {&unread, &entries}) {
        // A new map for each group keeps an unread text apart from a readable value that looks the
        // same.
        std::unordered_map<std::string, size_t> at;
        for (QrListItem& item : *items) {
            const auto found = at.find(item.text);
            if (found == at.end()) {
                // The list's size is taken before the item is appended, so it is the index the
                // item is about to get.
                at.emplace(item.text, m_valueItems.size());
                m_valueItems.push_back(std::move(item));
                continue;
            }
            uint32_t& data = m_valueItems[found->second].data;
            // The upper bits count repeats, not occurrences: code 5 met three times goes 0x5,
            // 0x10005, 0x20005. Counting stops at 0x7FFF repeats, so the sum never reaches the top
            // bit.
            if ((data & kValueCountMask) != kValueCountMask) data += kValueCountStep;
        }
    }
    // Must follow the merge, because it searches the finished list and takes the count text from
    // it.
    if (first) SelectEntryValue(*first);
    m_valueEnabled = true;
    m_valueCountShown = true;
}

void CQrDeviationIndexModel::SelectValueItem(size_t item) {
    const uint32_t data = m_valueItems[item].data;
    // One is added because the bits hold repeats: 0x20005 shows "3". A full counter means 32768
    // entries or more, hence the text. The index is not checked here, so callers must pass an
    // existing item.
    m_valueCountText =
        (data & kValueCountMask) == kValueCountMask ? ">32767" : std::to_string((data >> 16) + 1);
    m_valueSelection = static_cast<int>(item);
}

void CQrDeviationIndexModel::SelectValueCode(int code) {
    for (size_t i = 0; i < m_valueItems.size(); ++i) {
        // Unread items also carry a code, so they are skipped explicitly. Without a match, the
        // selection and the count text stay as they were.
        if (m_valueItems[i].unread || static_cast<int>(m_valueItems[i].data & 0xFFFF) != code) continue;
        SelectValueItem(i);
        return;
    }
}

void CQrDeviationIndexModel::SelectEntryValue(const CQrRecordSummary& entry) {
    std::string text, reason;
    if (!m_summary.GetUnreadTexts(entry, text, reason)) {
        SelectValueCode(entry.value);
        return;
    }
    for (size_t i = 0; i < m_valueItems.size(); ++i) {
        if (m_valueItems[i].unread && m_valueItems[i].text == text) {
            SelectValueItem(i);
            return;
        }
    }
}

void CQrDeviationIndexModel::OnFilterClicked(bool significantOnly, bool caseLimitOnly) {
    m_significantOnly = significantOnly;
    m_caseLimitOnly = caseLimitOnly;
    const std::vector<uint8_t>& flags = m_summary.GetFieldFlags();
    // With both boxes cleared, the place is still kept if the current field has any flag;
    // otherwise the index starts again at its first entry.
    const bool fieldFlag = m_currentField >= 0 && static_cast<size_t>(m_currentField) < flags.size() &&
                           flags[static_cast<size_t>(m_currentField)] != 0;
    ApplyFilters(significantOnly || caseLimitOnly || fieldFlag);
}

void CQrDeviationIndexModel::ApplyFilters(bool keepPosition) {
    // After the index is rebuilt this pointer is compared by address and not read through.
    const CQrRecordSummary* remembered = CurrentEntry();
    const int rememberedField = m_currentField;
    // The significance filter takes the case limit as an argument, so both switches together are
    // one call. With neither set, the full index is built.
    if (m_significantOnly)
        m_summary.ApplyValueFilter(m_caseLimitOnly);
    else if (m_caseLimitOnly)
        m_summary.ApplyRuleFilter();
    else
        m_summary.BuildIndex();
    const int shown = m_summary.GetShownCount();
    m_host.StripChanged();
    if (shown == 0) return;

    int found = -1;
    // Looks for the same entry first and, if the filter removed it, for the first shown entry of
    // the same field. Each loop stops as soon as found is set.
    if (keepPosition) {
        for (int p = 0; p < shown && found < 0 && remembered; ++p)
            if (&m_summary.GetAtIndex(p) == remembered) found = p;
        for (int p = 0; p < shown && found < 0; ++p)
            if (m_summary.GetAtIndex(p).field == rememberedField) found = p;
    }
    // Kept because m_mode is switched to Level mode below, while the end of both branches depends
    // on the mode at entry.
    const int previousMode = m_mode;
    if (found < 0) {
        m_summary.navigationPosition = -1;
        RebuildLists();
        if (previousMode != FieldMode) {
            m_valueEnabled = false;
            m_valueCountShown = false;
        }
        m_mode = LevelMode;
        // RebuildLists has just made the first entry current, so the position is cleared again
        // before the search that leads to the report.
        m_summary.navigationPosition = -1;
        const CQrRecordSummary* entry = m_summary.FindNext(CQrDeviationsSummary::NavEntry, 0);
        if (!entry) return;
        ChangeDeviation(*entry);
        if (previousMode == FieldMode) {
            m_mode = FieldMode;
            m_currentField = entry->field;
            m_summary.navigationField = entry->field;
            m_summary.navigationValue = entry->value;
            FillValueList();
        } else {
            ShowDeviationValue(*entry, false);
        }
        RefreshControls();
        return;
    }

    std::string rememberedValue;
    // The selected text is saved before RebuildLists replaces the items. It is what the selection
    // is restored from further down.
    if (previousMode == FieldMode && m_valueSelection >= 0 &&
        static_cast<size_t>(m_valueSelection) < m_valueItems.size())
        rememberedValue = m_valueItems[static_cast<size_t>(m_valueSelection)].text;
    else {
        m_valueEnabled = false;
        m_valueCountShown = false;
    }
    // In Level mode RebuildLists shows a single value instead of listing a whole field that would
    // be listed again below.
    m_mode = LevelMode;
    m_summary.navigationPosition = found;
    const CQrRecordSummary& entry = m_summary.GetAtIndex(found);
    ChangeDeviation(entry);
    RebuildLists();
    // RebuildLists moves the position and m_currentField to the first entry, so the place found
    // and everything shown for it are put back here.
    m_summary.navigationPosition = found;
    m_currentField = entry.field;
    m_fieldText = DisplayName(entry.field);
    m_currentRecord = static_cast<long>(entry.recordNumber);
    ShowInRecordBox(m_currentRecord);
    if (previousMode == FieldMode) {
        m_mode = FieldMode;
        m_summary.navigationField = entry.field;
        m_summary.navigationValue = entry.value;
        FillValueList();
        // Overrides the selection made by FillValueList if the earlier text is still listed;
        // otherwise that selection remains.
        for (size_t i = 0; i < m_valueItems.size(); ++i)
            if (m_valueItems[i].text == rememberedValue) SelectValueItem(i);
    } else {
        ShowDeviationValue(entry, false);
    }
    EnableFilterBoxes();
    RefreshControls();
    // Told a second time because the current position has changed since the call that followed the
    // rebuild of the index.
    m_host.StripChanged();
}

void CQrDeviationIndexModel::RebuildLists() {
    m_countText = std::to_string(m_summary.GetShownCount());
    SetRecordWidth();
    RefreshControls();
    FillRecordList();
    // Callers must expect the summary's position and m_currentField to be on the first entry
    // afterwards. The field list is not rebuilt, so it keeps the fields found by InitialUpdate.
    const CQrRecordSummary* entry = m_summary.FindNext(CQrDeviationsSummary::NavEntry, 0);
    if (!entry) return;
    m_currentField = entry->field;
    if (m_mode == LevelMode) {
        ShowDeviationValue(*entry, false);
    } else if (m_mode == FieldMode) {
        m_summary.navigationField = entry->field;
        m_summary.navigationValue = entry->value;
        FillValueList();
    }
}

// ---- the strip -----------------------------------------------------------------------------------------

void CQrDeviationIndexModel::ShowHoverPosition(int position) {
    m_hoverShown = true;
    // Strip positions count from 0 and the text from 1, so position 0 shows "1".
    m_hoverText = std::to_string(position + 1);
}

void CQrDeviationIndexModel::OnStripClicked(int position) {
    // A click ends the hover and, through GoToPosition, switches to Level mode whichever mode was
    // active.
    HideHover();
    GoToPosition(position);
}

void CQrDeviationIndexModel::HideHover() {
    m_hoverShown = false;
    m_hoverText.clear();
}
