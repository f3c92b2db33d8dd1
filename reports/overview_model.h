// The Overview: for every participating field of an analysis (a field with at least two value classes),
// how the records spread over its value classes, with the field's level of uniformity. This file holds what
// the Overview computes and in which order it presents it, headless:
//
// - CQrOverviewSource, what the Overview reads of an analysis context (CQrContextOverviewSource is the one
//   over CQr2InputResult; tests give their own);
// - CQrTrendRptSorter, the order of the fields (index pane) or of one field's classes (graph and list);
// - QrWriteFieldOverview, the text block of one field (mode 1) or the record-count line (mode 2) through a
//   print target;
// - CQrOverviewIndexModel, the index pane's order, position and step enabling;
// - CQrTrendGraphData, the bar graph's numbers (its geometry, drawn on a QrCanvas, is in overview_graph.h).
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/intl.h"
#include "common/sort.h"

class CQr2InputResult;
class CQrPrintInfo;

// The sort value of a value class (key 3): a categorical class by its dictionary text, a numeric one by its
// interval's upper bound; "<The others>" of a categorical field and "<Empty>" of a numeric one come last.
struct QrClassSortValue {
    bool numeric = false;
    bool last = false;
    std::string text;
    double upper = 0;
};

class CQrOverviewSource {
public:
    virtual ~CQrOverviewSource() = default;
    virtual int GetFieldCount() const = 0;
    virtual std::string GetFieldName(int field) const = 0;
    // The field's kind (0 a plain numeric field, 1 categorical, ...).
    virtual int GetFieldKind(int field) const = 0;
    // The number of value classes; 0 for a field that takes no part, is excluded or has fewer than two.
    virtual uint32_t GetClassCount(int field) const = 0;
    // Class i's number of cases and text.
    virtual void GetClassLine(int field, int i, uint32_t& count, std::string& text) const = 0;
    virtual QrClassSortValue GetClassSortValue(int field, int i) const = 0;
    virtual int32_t GetUniformityLevel(int field) const = 0;
    // The class that holds a numeric field's mean; -1 for other fields.
    virtual int GetMeanClass(int field) const = 0;
    // False for a categorical field; else the mean (as a value of the field) and the standard deviation.
    virtual bool GetStatisticsTexts(int field, std::string& mean, std::string& deviation) const = 0;
    virtual uint32_t GetRecordCount() const = 0;
    virtual uint32_t GetMinCases() const = 0;
    virtual double GetReferenceLevel() const = 0;

    bool IsParticipating(int field) const {
        return field >= 0 && field < GetFieldCount() && GetClassCount(field) > 0;
    }
};

class CQrField;
// The sort value of class i of a field as its class line reads it (a categorical class i stands for code
// i + 1 when the empty value has no records, else for code i; past the last code, "<The others>").
QrClassSortValue QrClassSortValueOf(const CQrField* field, int i);

// The Overview of an analysis context (its field list, record count, minimum cases and statistics).
class CQrContextOverviewSource : public CQrOverviewSource {
public:
    explicit CQrContextOverviewSource(const CQr2InputResult& context) : m_context(context) {}
    int GetFieldCount() const override;
    std::string GetFieldName(int field) const override;
    int GetFieldKind(int field) const override;
    uint32_t GetClassCount(int field) const override;
    void GetClassLine(int field, int i, uint32_t& count, std::string& text) const override;
    QrClassSortValue GetClassSortValue(int field, int i) const override;
    int32_t GetUniformityLevel(int field) const override;
    int GetMeanClass(int field) const override;
    bool GetStatisticsTexts(int field, std::string& mean, std::string& deviation) const override;
    uint32_t GetRecordCount() const override;
    uint32_t GetMinCases() const override;
    double GetReferenceLevel() const override;

private:
    const CQr2InputResult& m_context;
};

// Sort keys: 0 field name ascending, 1 none, 2 level of uniformity (highest first), 3 class value
// ascending, 4 number of cases (highest first); 5 and above as 1.
namespace qroverview {
inline constexpr int kKeyFieldName = 0;
inline constexpr int kKeyNone = 1;
inline constexpr int kKeyLevel = 2;
inline constexpr int kKeyValue = 3;
inline constexpr int kKeyCases = 4;
}  // namespace qroverview

class CQrTrendRptSorter : public COrvSort {
public:
    CQrTrendRptSorter() = default;

    // The participating fields in field-list order, sorted by the keys.
    void SortFields(const CQrOverviewSource& source, const std::vector<int>& keys);
    // The class numbers 0 .. class count - 1 of the field, sorted by the keys.
    void SortValues(const CQrOverviewSource& source, int field, const std::vector<int>& keys);

    int Compare(int i, int j) override;
    void Swap(int i, int j) override;

    // The level of uniformity of the field held by item i (cached per field); -1 outside the field list.
    int GetLevelOfUniformity(int i);
    // The level of a field number through the same cache.
    int GetFieldLevel(int field);
    // The number of cases of the class held by item i (after SortValues).
    uint32_t GetCasesAt(int i) const;
    // The position of a field or class number among the items; 0 when absent.
    int IndexOf(int number) const;

    const std::vector<int>& Items() const { return m_items; }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetItem(int i) const { return i >= 0 && i < GetSize() ? m_items[static_cast<size_t>(i)] : -1; }
    int GetField() const { return m_field; }

private:
    void Start(const CQrOverviewSource& source, const std::vector<int>& keys);
    void SortItems(bool classes);
    int CompareByKey(int key, int a, int b);

    std::vector<int> m_items;
    const CQrOverviewSource* m_source = nullptr;
    const std::vector<int>* m_keys = nullptr;
    int m_field = -1;
    bool m_bClasses = false;
    std::vector<int> m_levels;
    // While classes are sorted: each class's sort value and cases, read once.
    std::vector<QrClassSortValue> m_sortValues;
    std::vector<uint32_t> m_cases;
    double m_reference = -1.0;
};

// The share of count in N in percent with the decimals and separators of the regional settings (those of
// the analysis bound to the thread by default); 0 when N is 0.
std::string QrOverviewPercentText(uint32_t count, uint32_t records, const QrRegionalSettings& regional);
std::string QrOverviewPercentText(uint32_t count, uint32_t records);
// count / N; 0 when N is 0.
double QrOverviewFraction(uint32_t count, uint32_t records);

// Mode 1: the block of the field with its classes in the order of `sorter` (which holds that field's
// classes). Mode 2: the record-count line. False on a memory shortage (the block ends where it stands).
bool QrWriteFieldOverview(const CQrOverviewSource& source, int field, const CQrTrendRptSorter& sorter,
                          CQrPrintInfo& target, int mode);

// " Average is " + mean + " , Standard Deviation is " + deviation of a numeric field; empty otherwise.
std::string QrOverviewStatisticsText(const CQrOverviewSource& source, int field);
// "Field value #" + (bar + 1).
std::string QrOverviewBarTip(int bar);

// The index pane: the participating fields in the chosen order, the position in it and the enabling of
// the four step buttons.
class CQrOverviewIndexModel {
public:
    // Sort choice: 0 "Field Name", 1 "Field Number", 2 "Level of Uniformity" (the start).
    void Resort(const CQrOverviewSource& source);
    void SetSortChoice(const CQrOverviewSource& source, int choice);
    int GetSortChoice() const { return m_nSortChoice; }
    // Moves to position i when it lies in the order; answers whether it moved.
    bool SetPosition(int i);
    int GetPosition() const { return m_nPosition; }
    int GetCount() const { return m_sorter.GetSize(); }
    // The field number at the position, 0 when the position lies outside the order.
    int GetCurrentField() const;
    bool CanStepBack() const { return m_nPosition != 0 && GetCount() > 0; }
    bool CanStepOn() const { return m_nPosition < GetCount() - 1; }
    // The position of a field number (0 when absent).
    int PositionOf(int field) const { return m_sorter.IndexOf(field); }
    CQrTrendRptSorter& Sorter() { return m_sorter; }
    const CQrTrendRptSorter& Sorter() const { return m_sorter; }

private:
    CQrTrendRptSorter m_sorter;
    int m_nSortChoice = 2;
    int m_nPosition = 0;
};

// One field's bar graph: its bars (at most 200), N, the scale that widens the bars of a field whose classes
// are all rare, and the bar last hit by the mouse.
class CQrTrendGraphData {
public:
    static constexpr int kMaxBars = 200;
    static constexpr int kColourClassGreen = 2;

    // Prepares the graph of a field (nothing when it is that field already; Reset forgets it).
    void SetField(const CQrOverviewSource& source, int field);
    void Reset() {
        m_nField = -1;
        m_pSource = nullptr;
    }
    // Reads a class and turns the given height and width into the bar's; sets the colour class 2 for a
    // class drawn green (the caller's value stays otherwise).
    void GetBarGeometry(int cls, double& height, double& width, std::string& text, int& colourClass) const;

    int GetField() const { return m_nField; }
    int GetScale() const { return m_nScale; }
    int GetBarCount() const { return m_nBars; }
    double GetRecordCount() const { return m_dRecords; }
    double GetReferenceLevel() const { return m_dReference; }
    int m_nSelectedBar = -1;

private:
    const CQrOverviewSource* m_pSource = nullptr;
    int m_nField = -1;
    int m_nScale = 1;
    int m_nBars = 0;
    double m_dRecords = 0;
    double m_dReference = 1.1;
};

// The scale of a highest frequency: 1 when it is at least 1 or not above 0, else the largest power of ten p
// with p x f < 1.
int QrGraphScale(double highest);
