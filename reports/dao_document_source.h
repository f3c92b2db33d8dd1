// The results database export's view of one analysis: the context's field list, the run's rules,
// deviations and spelling findings, and the Overview's classes, as CQrDaoExportSource gives them to the
// writers of output/dao_export.h.
//
// Threading: read on the document's export worker while the interface thread waits for it; nothing else
// uses the context or the results meanwhile. The formula texts go through a string target over the print
// context given.
#pragma once

#include "output/dao_export.h"

class CQr2InputResult;
class CQrAlgorythm;
class CQrPrintContext;
class CQrOverviewSource;

class CQrDocDaoSource : public CQrDaoExportSource {
public:
    // results may be null (no run); overview may be null when no Overview is exported.
    CQrDocDaoSource(CQr2InputResult& context, CQrAlgorythm* results, CQrPrintContext& printContext,
                    const CQrOverviewSource* overview = nullptr);

    // Only the shown deviations at positions [first, last) of the summary's order, or the spelling findings
    // [first, last), are given (last -1: to the end); all by default.
    void SetDeviationRange(int first, int last) {
        m_deviationFirst = first;
        m_deviationLast = last;
    }
    void SetSpellingRange(int first, int last) {
        m_spellingFirst = first;
        m_spellingLast = last;
    }

    int GetFieldCount() const override;
    // Once Compare Rules has run in this program, rules its matching left unmarked are not exported.
    bool SkipsInvalidRules() const override;
    std::string GetFieldName(int field) const override;
    int GetFieldKind(int field) const override;
    int GetValueCount(int field) const override;
    std::string GetValueText(int field, int code) const override;
    std::string GetIntervalText(int field, int code) const override;

    bool HasIfThen() const override;
    int GetIfThenCount() const override;
    CQrDaoIfThenRule GetIfThenRule(int storagePosition) const override;
    std::vector<int> GetIfThenIndexOrder() const override;
    bool HasFormula() const override;
    int GetFormulaCount() const override;
    CQrDaoFormulaRule GetFormulaRule(int i) const override;

    std::vector<CQrDaoDeviation> GetDeviations(bool selected) const override;
    std::vector<uint8_t> GetDeviationMarks(bool selected, int entry) const override;
    bool HasReader() const override;
    bool ReadRecordTexts(int64_t record, std::vector<std::string>& texts) const override;

    std::vector<CQrDaoSpellingFinding> GetSpellingFindings() const override;

    std::vector<CQrDaoTrendField> GetTrendFields() const override;
    int64_t GetRecordCount() const override;

private:
    CQr2InputResult& m_context;
    CQrAlgorythm* m_results;
    CQrPrintContext& m_printContext;
    const CQrOverviewSource* m_overview;
    int m_deviationFirst = 0;
    int m_deviationLast = -1;
    int m_spellingFirst = 0;
    int m_spellingLast = -1;
};

// The trend fields of an Overview source: every participating field in list order with its classes in
// class order; `column` gives a field's column number.
std::vector<CQrDaoTrendField> QrDaoTrendFieldsOf(const CQrOverviewSource& overview,
                                                 const std::vector<int>& columns);
