// Numeric fields: CQrQuantityField models a number column, CQrDateQuantityField a date column as a number
// of days. The first reading pass sums the values; its end computes mean and standard deviation and builds
// the interval table; the second pass writes every record's number and interval code into the stores.
//
// Threading: as every field (filled on one thread, read concurrently afterwards).
#pragma once

#include <cmath>
#include <memory>

#include "model/field.h"
#include "model/quantity_intervals.h"

// Mean and standard deviation of a numeric field; while the field sums its values the same two members
// hold the sum and the sum of squares of the values less the first value added (the shift), so values
// with a large common offset (times, long identifiers) keep their spread instead of losing it to rounding.
// A difference beyond 2^480 (about 3e144), whose square a few billion times would pass the largest double,
// turns the sums into sums of the differences scaled down by 2^-600, taken so from then on: mean and
// deviation of any finite values come out finite (the deviation at most the largest double).
// Document piece: two 8-byte values, mean then deviation.
class CQrStatistics : public CQrObject {
    QR_DECLARE_SERIAL(CQrStatistics)
public:
    void Serialize(CArchive& ar) override;
    // Mean and deviation (n - 1 divisor) from a sum and a sum of squares over n values, each value taken
    // times 2^-scale (the mean and deviation are of the values themselves).
    void SetFromSums(double sum, double sumOfSquares, uint32_t n, int scale = 0);
    // Mean and deviation of the n values added (the shifted sums are turned back).
    void Finish(uint32_t n);
    void Add(double x) {
        if (m_nAdded++ == 0) m_dShift = x;
        if (m_nScale == 0) {
            const double d = x - m_dShift;
            if (std::fabs(d) <= kUnscaledLimit) {  // false for an infinite difference
                m_dMean += d;
                m_dDeviation += d * d;
                return;
            }
            ScaleDown();
        }
        const double d = x * kScaleDown - m_dShift * kScaleDown;
        m_dMean += d;
        m_dDeviation += d * d;
    }
    void Clear() {
        m_dMean = 0;
        m_dDeviation = 0;
        m_dShift = 0;
        m_nAdded = 0;
        m_nScale = 0;
    }
    // True when the plain sum or sum of squares of the values added since the last Clear is not about 0
    // (beyond 1e-7): a field of zeros only keeps mean and deviation 0.
    bool HasNonZeroSums() const;

    double m_dMean = 0;
    double m_dDeviation = 0;

private:
    static constexpr int kScaleExponent = 600;
    static constexpr double kScaleDown = 0x1p-600;
    static constexpr double kUnscaledLimit = 0x1p480;
    // Turns the sums so far into sums of the differences times 2^-600.
    void ScaleDown();

    double m_dShift = 0;    // the first value added
    uint64_t m_nAdded = 0;  // values added since the last Clear
    int m_nScale = 0;       // 0, or kScaleExponent once the sums are of scaled differences
};

// Days since 1 January of year 1 (day number 0, which also stands for the empty date); a leap year every
// fourth year, both ways, so every day number turns back into the date it came from.
int64_t QrDayNumber(int year, int month, int day);
void QrDateOfDayNumber(int64_t n, int& year, int& month, int& day);

class CQrQuantityField : public CQrField {
    QR_DECLARE_SERIAL(CQrQuantityField)
public:
    CQrQuantityField();
    CQrQuantityField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse, int thenUse,
                     int subtype);
    ~CQrQuantityField() override;

    int GetKind() const override { return QrKindNumeric; }
    bool ParseValue(const std::string& text, double& value) override;
    bool PrepareAnalysis(CQrFieldContext& context) override;
    void ResetValues() override;
    bool AddValue(CQrValueSource& source) override;
    bool AddValueText(std::string_view text) override;
    bool EndValues(CQrFieldContext& context) override;
    bool ReleaseWorkData(CQrFieldContext&) override { return true; }
    bool GetKindChoices(std::vector<std::string>& list, int& current) const override;
    std::unique_ptr<CQrField> CreateFieldOfKind(int choice) override;
    void SaveDefinition(CQrSavedField& saved) const override;
    bool StoreRecordValue(CQrRecordCells& record, CQrValueSource& source) override;
    bool StoreRecordText(CQrRecordCells& record, std::string_view text) override;
    // Reads a value text as AddValueText and StoreRecordText of a quantity or date number field read it
    // (ReadText): false (x 0) when it counts as empty. It reads nothing of the field but its kind, so a
    // reader may read texts on other threads ahead of the passes and hand them the numbers (AddReadValue,
    // StoreReadValue) instead of the texts.
    bool ReadValueText(std::string_view text, double& x) const;
    // AddValueText and StoreRecordText for a text ReadValueText read: `read` its answer, x its number.
    void AddReadValue(bool read, double x);
    bool StoreReadValue(CQrRecordCells& record, bool read, double x);
    bool ClassesFit(uint32_t records) const override;
    uint32_t GetClassCount(const CQrFieldContext& context) const override;
    void GetClassLine(const CQrFieldContext& context, int i, uint32_t& count, std::string& text,
                      bool nonEmpty) const override;
    int CompareClasses(int i, int j) const override;
    int GetMeanClass() const override;
    int GetCodeGroupStart(int) const override { return 0; }
    int GetCodeGroupEnd(int) const override { return GetConditionCount(); }
    bool SerializeValues(CArchive& ar, CQrFieldContext& context) override;

    // Defined with the conditions.
    void BuildConditions(CQrFieldContext& context) override;
    int CollectRecordConditions(COrvFixedArray<int, 6>& list, const CQrRecordContext& record) const override;
    void BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                              const CQrFieldContext& context) override;
    // True when a and b lie in different intervals and fewer than 30 of the n records lie outside b's.
    bool IsOutsideDominantInterval(double a, double b, uint32_t n) const;

    // ---- numeric operations ------------------------------------------------------------------------------
    // 1e-4 for "Money", else 1e-6.
    virtual void SetTolerance();
    virtual double GetTolerance() const { return m_dTolerance; }
    // The interval code of a number (counted into its interval).
    int GetIntervalCode(double x);
    // Replaces the interval table by one with sparse intervals merged; false when the field is not in the
    // stores or nothing was merged.
    bool MergeSparseIntervals(uint32_t threshold);
    // Zeroes the interval counts before a recount; false when the field is not in the stores.
    bool ResetIntervals();
    // "<Empty>" when there is no interval i, else "smallest ... largest" (one number when they are equal).
    std::string GetIntervalText(int i) const;
    // The smallest and largest value seen of interval i; 0 and -1 when there is none.
    void GetIntervalRange(int i, double& low, double& high) const;

    const CQrStatistics& StatisticsOfValues() const { return m_statValues; }
    const CQrStatistics& StatisticsOfRecords() const { return m_statRecords; }
    // The document file reads them back into the field.
    CQrStatistics& StatisticsOfValues() { return m_statValues; }
    CQrStatistics& StatisticsOfRecords() { return m_statRecords; }
    uint32_t GetNonEmptyCount() const { return m_nNonEmpty; }
    // Whether every value the reading pass added is a whole number that a double holds exactly (at most
    // 2^53 either side of 0): Unknown until a pass has added a value, also for a field of a document that
    // did not keep it. The exports make the column of a whole field an integer column.
    enum class Wholeness : uint8_t { Unknown = 0, Whole = 1, Fractional = 2 };
    Wholeness GetWholeness() const { return m_wholeness; }
    // The document file reads it back into the field.
    void SetWholeness(Wholeness wholeness) { m_wholeness = wholeness; }
    int GetSubtype() const { return m_nSubtype; }
    void SetSubtype(int subtype) { m_nSubtype = subtype; }
    const CQuantityIntervals* GetIntervals() const { return m_pIntervals.get(); }
    CQuantityIntervals* GetIntervals() { return m_pIntervals.get(); }
    void SetIntervals(std::unique_ptr<CQuantityIntervals> intervals) { m_pIntervals = std::move(intervals); }
    // The mean the intervals and the mean class go by (records when empties count, else values).
    double GetAnalysisMean() const;

    // "low ... high" with as many decimals as make the two differ (a date prints whole days).
    std::string BoundsText(double smallest, double largest) const override;

protected:
    // The statistics the intervals go by: records when empties count as 0 (not for dates), else values.
    const CQrStatistics& AnalysisStatistics() const;
    bool StoreNumber(CQrRecordCells& record, double x, uint16_t code);
    // Reads a value text into x; false (x 0) when it counts as empty: blank, a text that is no number, or a
    // date field's invalid date.
    bool ReadText(std::string_view text, double& x);

    // Notes a value of the reading pass: one that is not whole makes the field Fractional.
    void NoteWholeness(double x);

    uint32_t m_nNonEmpty = 0;
    Wholeness m_wholeness = Wholeness::Unknown;
    CQrStatistics m_statValues;
    CQrStatistics m_statRecords;
    int32_t m_nSubtype = 1;
    std::unique_ptr<CQuantityIntervals> m_pIntervals;
    double m_dTolerance = 1e-7;
};

class CQrDateQuantityField : public CQrQuantityField {
    QR_DECLARE_SERIAL(CQrDateQuantityField)
public:
    // The display format is built from the regional short date pattern.
    CQrDateQuantityField();
    CQrDateQuantityField(std::string name, int fieldNumber, int emptyAsValue, int ifUse, int thenUse);

    int GetKind() const override { return QrKindDateNumber; }
    bool IsDate() const override { return true; }
    bool ParseValue(const std::string& text, double& value) override;
    bool GetKindChoices(std::vector<std::string>& list, int& current) const override;
    std::unique_ptr<CQrField> CreateFieldOfKind(int choice) override;
    void FormatDateValue(int year, int month, int day, std::string& text) const override;
    void FormatDateParts(int day0, int month0, int year, std::string& text) const override;
    void SetDisplayFormat(const std::string& format) override { m_strFormat = format; }
    std::string FormatValue(double number) const override;

    const std::string& GetDisplayFormat() const { return m_strFormat; }

private:
    std::string m_strFormat;
};
