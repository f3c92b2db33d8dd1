// The deviation index pane without a window (form 3023): the three ways through the shown deviations of a
// deviation summary (Level of Unlikelihood, Field with one of its values, Record), the field, record and
// value lists, the level text, the value count, the two display filters and the level strip's hover and
// click. The pane (reports/ui/deviation_index_pane.h) shows what this model holds after each operation.
//
// The model moves the summary's navigation position; whenever the current deviation changes it asks its
// host to have the report written for it (OnDeviationChanged), and the document answers by calling
// SelectDeviation, which updates the texts and has the frame show the deviation's record.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/deviations_summary.h"

// What the pane reads of the analysis: the field list, value texts, expected values and field marks.
class CQrDeviationFieldSource {
public:
    virtual ~CQrDeviationFieldSource() = default;
    virtual int GetFieldCount() const = 0;
    virtual std::string GetDisplayName(int field) const = 0;
    // The field kind has bit 0 set (categorical, or a date split into parts).
    virtual bool IsCategoricalKind(int field) const = 0;
    virtual std::string GetIntervalText(int field, int code) const = 0;
    virtual std::string GetValueText(int field, int code) const = 0;
    // The text of value part `part` (0 is the empty part) and the field's part length.
    virtual std::string GetValuePartText(int field, int part) const = 0;
    virtual int GetPartLength(int field) const = 0;
    // The value the deviation's rule expects (single-condition rules only); empty when none.
    virtual std::string GetExpectedValueText(const CQrRecordSummary& entry) = 0;
    // Every field 255, then every rule the deviation breaks marks its fields.
    virtual void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const = 0;
    virtual uint32_t GetRecordCount() const = 0;
    // The "no more than N deviations" limit of the options.
    virtual int GetCaseLimit() const = 0;
};

// What the model asks of its window and of the document.
class CQrDeviationIndexHost {
public:
    virtual ~CQrDeviationIndexHost() = default;
    // Have the report written for the deviation; the document then calls SelectDeviation.
    virtual void OnDeviationChanged(const CQrRecordSummary& entry) = 0;
    // The frame shows the record of the current deviation in the browser.
    virtual void ShowDeviationRecord(long /*record*/) {}
    // A record that is not among the listed deviations: the error beep and message 2000.
    virtual void RefuseRecord() {}
    // The strip's data changed (shown count, current position or switches).
    virtual void StripChanged() {}
};

// One item of a drop-down list: its text and its item data.
struct QrListItem {
    std::string text;
    uint32_t data = 0;
    // A value list item of values that could not be read: `text` is one such value as the source holds it.
    bool unread = false;
    bool operator==(const QrListItem&) const = default;
};

class CQrDeviationIndexModel {
public:
    enum Mode { LevelMode = 0, FieldMode = 1, RecordMode = 2 };
    static constexpr uint32_t kValueCountStep = 0x10000;
    static constexpr uint32_t kValueCountMask = 0x7FFF0000;
    static constexpr int kValuePartBase = 16000;

    // `regional` gives the level text's separators and digits (at least 3 decimals are written).
    CQrDeviationIndexModel(CQrDeviationsSummary& summary, CQrDeviationFieldSource& fields,
                           CQrDeviationIndexHost& host, std::string thousand = ",", std::string decimal = ".",
                           int digits = 3);

    // ---- initial update ----
    // The switches from the options (where the summary can filter), the lists, position 0 current, its
    // value shown (Level mode) or its field's values listed (Field mode).
    void InitialUpdate(bool significantOnly, bool caseLimitOnly);

    // ---- operations of the document and the frame ----
    // After the report for the entry was written: texts, record and strip. False for no entry or a field
    // index past the field list.
    bool SelectDeviation(const CQrRecordSummary* entry);
    // Selects the record in the record list; refuses (beep and message 2000 through the host) when absent.
    bool SelectRecordNumber(long record);
    // The value list shows the deviation's expected value, or its own value (the text as the source holds
    // it for a value that could not be read); with keepWhenEmpty nothing changes when no value is expected.
    void ShowDeviationValue(const CQrRecordSummary& entry, bool keepWhenEmpty);
    // Selects the value of the code in the value list; a disabled list without it is given that one text.
    bool ShowValueCode(int code);
    // The per-field marks of the current deviation (unchanged without one).
    void GetDeviationFieldMarks(std::vector<uint8_t>& marks) const;
    std::string GetValueText(int field, int code) const;
    // The text of an entry's own value: its value code's text, or the source's text of a value that could not
    // be read.
    std::string GetEntryValueText(const CQrRecordSummary& entry) const;

    // ---- commands ----
    void GoToPosition(int position);
    void OnLevelMode() { GoToPosition(0); }
    void OnFieldMode();
    void OnRecordMode();
    void OnPrevious();
    void OnNext();
    void OnFieldChosen(int item);
    void OnRecordChosen(int item);
    void OnValueChosen(int item);
    // A filter box was ticked or cleared.
    void OnFilterClicked(bool significantOnly, bool caseLimitOnly);
    void ApplyFilters(bool keepPosition);
    void RebuildLists();
    // Field mode's value list: the field's values that could not be read first (each text once, in the
    // summary's order), then the values of its graded deviations.
    void FillValueList();
    // Selects the item of a graded value code (never an item of unread values).
    void SelectValueCode(int code);
    // Selects the item that shows the entry's value.
    void SelectEntryValue(const CQrRecordSummary& entry);

    // ---- the strip ----
    void ShowHoverPosition(int position);
    void OnStripClicked(int position);
    // The mouse left the strip or moved over the pane.
    void HideHover();

    // ---- state the pane shows ----
    int GetMode() const { return m_mode; }
    const std::string& GetLevelText() const { return m_levelText; }
    const std::string& GetCountText() const { return m_countText; }
    const std::string& GetFieldText() const { return m_fieldText; }
    const std::string& GetRecordText() const { return m_recordText; }
    const std::string& GetHoverText() const { return m_hoverText; }
    bool IsHoverShown() const { return m_hoverShown; }
    bool IsSignificantOnly() const { return m_significantOnly; }
    bool IsCaseLimitOnly() const { return m_caseLimitOnly; }
    bool CanStepPrevious() const { return m_previousAllowed; }
    bool CanStepNext() const { return m_nextAllowed; }
    int GetCurrentField() const { return m_currentField; }
    long GetCurrentRecord() const { return m_currentRecord; }
    int GetRecordWidth() const { return m_recordWidth; }

    const std::vector<QrListItem>& FieldItems() const { return m_fieldItems; }
    const std::vector<uint32_t>& RecordNumbers() const { return m_records; }
    // The record list's item text: the number padded to the record width.
    std::string RecordItemText(size_t item) const;
    const std::vector<QrListItem>& ValueItems() const { return m_valueItems; }
    int GetFieldSelection() const;
    int GetRecordSelection() const;
    int GetValueSelection() const { return m_valueSelection; }
    bool IsValueListEnabled() const { return m_valueEnabled; }
    bool IsValueCountShown() const { return m_valueCountShown; }
    const std::string& GetValueCountText() const { return m_valueCountText; }
    // Which filter boxes the current field allows, and whether the summary can filter at all.
    bool IsSignificanceBoxEnabled() const { return m_significanceEnabled; }
    bool IsCaseLimitBoxEnabled() const { return m_caseLimitEnabled; }
    bool HasSignificanceBox() const { return m_summary.HasFilterSource(); }
    bool HasCaseLimitBox() const { return m_summary.HasFilterSource() && m_summary.HasCaseEntries(); }
    // "Display deviation cases having no more than %d deviations " with the options' limit.
    std::string CaseLimitBoxText() const;

    CQrDeviationsSummary& Summary() { return m_summary; }
    const CQrDeviationsSummary& Summary() const { return m_summary; }
    // The current deviation of the summary; null without one.
    const CQrRecordSummary* CurrentEntry() const;

    static const char* const kSignificanceBoxText;
    static const char* const kCaseLimitBoxFormat;

private:
    void RefreshControls();
    void SelectValueItem(size_t item);
    void EnableFilterBoxes();
    void FillRecordList();
    void SetRecordWidth();
    std::string FormatRecord(long record) const;
    // The Record box shows the record (its text and its place in the record list).
    void ShowInRecordBox(long record);
    std::string DisplayName(int field) const;
    void ChangeDeviation(const CQrRecordSummary& entry) { m_host.OnDeviationChanged(entry); }

    CQrDeviationsSummary& m_summary;
    CQrDeviationFieldSource& m_fields;
    CQrDeviationIndexHost& m_host;
    std::string m_thousand;
    std::string m_decimal;
    int m_digits;

    int m_mode = FieldMode;
    std::string m_levelText;
    std::string m_countText;
    std::string m_fieldText;
    std::string m_recordText;
    // The record the Record box shows (the current deviation's, or the one Ctrl+R selected); -1: none.
    long m_recordBoxRecord = -1;
    std::string m_hoverText;
    bool m_hoverShown = false;
    bool m_significantOnly = false;
    bool m_caseLimitOnly = false;
    bool m_previousAllowed = false;
    bool m_nextAllowed = false;
    int m_currentField = -1;
    long m_currentRecord = -1;
    int m_recordWidth = 6;

    std::vector<QrListItem> m_fieldItems;
    std::vector<uint32_t> m_records;
    std::vector<QrListItem> m_valueItems;
    int m_valueSelection = -1;
    bool m_valueEnabled = false;
    bool m_valueCountShown = false;
    std::string m_valueCountText;
    bool m_significanceEnabled = false;
    bool m_caseLimitEnabled = false;
};
