// Printing the deviations and the spelling deviations themselves: one page per deviation (its title, its
// level, the deviating record field by field with its mark, and optionally the rules it breaks), in the
// summary's level order or sorted by field name or record number, into the printer, a text file or an RTF
// file; the lists of the same (tab- and comma-delimited text, spreadsheets) are in new_results_lists.h.
//
// What the pages read of a run goes through CQrNewResultsSource, which CQrRunNewResultsSource implements
// over the run and its analysis context; tests put their own source in.
//
// Interface thread only (the targets ask for file names and show boxes through their interfaces).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/print_rtffile.h"

class CQr2InputResult;
class CQrAlgorythm;
class CQrDeviationsSummary;
class CQrPrintInfo;
class CQrPrintPercentModel;
class CQrRichTextDocument;
class CSimilarQualValuesSummary;
class CQrContextRecordSource;
struct QrRunSettings;
struct CQrRecordSummary;
struct CSimilarQualValue;

// String-table ids of the pages, the dialog and the lists.
enum : uint32_t {
    IDS_QR_NOTHING_TO_PRINT = 112,         // "Quarnel did not find anything to print."
    IDS_QR_RECORD_NO = 61405,              // "Record No.   "
    IDS_QR_FIELD_HEADER = 61460,           // "Field"
    IDS_QR_VALUE_HEADER = 61461,           // "Value"
    IDS_QR_LEVEL_OF_UNLIKELIHOOD = 64050,  // "Level of Unlikelihood: "
    IDS_QR_DEVIATION_OUT_OF = 64073,       // "Deviation #%s  (out of  %s)"
    IDS_QR_DEVIATION_PLACE = 64072,        // "Deviation #%s"
    IDS_QR_TARGET_TAB_LIST = 1250,         // "Tab Delimited Text File"
    IDS_QR_TARGET_COMMA_LIST = 1251,       // "Comma Delimited Text File"
    IDS_QR_TARGET_EXCEL_97 = 1252,         // "MS Excel 97-2003"
    IDS_QR_TARGET_EXCEL_2007 = 1253,       // "MS Excel 2007"
    IDS_QR_SORT_FIELD_NAME = 1254,         // "Field Name"
    IDS_QR_SORT_RECORD_NO = 1255,          // "Record No."
    IDS_QR_SORT_LEVEL = 1256,              // "Level of Unlikelihood"
    IDS_QR_SORT_BY = 1257,                 // "Sort by:"
    IDS_QR_DEVIATION_RANGE = 1258,         // "&Deviation #"
    IDS_QR_DEVIATION_NEW_PAGE = 1259,      // "&Every Deviation starts at new page"
    IDS_QR_DRIVER_NOT_FOUND = 1260,        // " is not found."
};

// The marks of a record's fields on a page: 0 "V", 1 "X", 2 "W", 3 "I"; any other byte prints none.
const char* QrDeviationMarkLetter(uint8_t mark);

// What the pages and the lists read of a run.
class CQrNewResultsSource {
public:
    virtual ~CQrNewResultsSource() = default;

    // The columns of the record table and of the lists: the analysis fields in field-list order.
    virtual int GetFieldCount() const = 0;
    virtual std::string GetFieldName(int field) const = 0;
    // The name the field-name sort compares (the display name).
    virtual std::string GetSortName(int field) const { return GetFieldName(field); }
    // The spreadsheet column type of a field: "Str" text, "yy" date, "0.0" number, "" integer (a numeric
    // field known to hold whole numbers only).
    virtual std::string GetColumnTypeText(int field) const = 0;

    // Whether records can be read (the context has a reader).
    virtual bool HasReader() const = 0;
    // The texts of record n (1-based), one per field; the source's exceptions pass on.
    virtual void ReadRecord(uint32_t n, std::vector<std::string>& texts) = 0;
    // The values of record n as a table of typed columns takes them: numbers in their C form, dates as
    // "YYYY-MM-DD", other values as ReadRecord gives them.
    virtual void ReadRecordValues(uint32_t n, std::vector<std::string>& texts) { ReadRecord(n, texts); }
    // The settings the run's numbers are written with (its document's); null for those of the thread.
    virtual const QrRunSettings* GetRunSettings() const { return nullptr; }

    // ---- deviations ----
    virtual void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) = 0;
    // The rules the record breaks, written as the deviation window shows them; 0 on failure.
    virtual int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry) = 0;
    // The expected value of a deviation as the lists write it.
    virtual std::string GetExpectedValueText(const CQrRecordSummary& entry) = 0;
    // The expected value as a number when a formula gives it (the number GetExpectedValueText writes);
    // none for a value, an interval or a date.
    virtual std::optional<double> GetExpectedNumber(const CQrRecordSummary& /*entry*/) {
        return std::nullopt;
    }

    // ---- spelling deviations ----
    // 0xFF for every field but the finding's, which the finding marks.
    virtual void MarkSpellingFields(std::vector<uint8_t>& marks, const CSimilarQualValue& finding) = 0;
    // The finding written as the spelling window shows it; 0 on failure.
    virtual int PrintSpellingFinding(CQrPrintInfo& target, const CSimilarQualValue& finding) = 0;
    // The expected (frequent) value of a finding and its number of cases; empty and 0 when the field is
    // not categorical or the code is 0xFFFF.
    virtual std::string GetSpellingExpected(const CSimilarQualValue& finding, uint32_t& cases) = 0;
};

// The source of a run and its analysis context (records through the context's reader).
class CQrRunNewResultsSource : public CQrNewResultsSource {
public:
    CQrRunNewResultsSource(CQrAlgorythm* results, CQr2InputResult& context);
    ~CQrRunNewResultsSource() override;

    int GetFieldCount() const override;
    std::string GetFieldName(int field) const override;
    std::string GetSortName(int field) const override;
    std::string GetColumnTypeText(int field) const override;
    bool HasReader() const override;
    void ReadRecord(uint32_t n, std::vector<std::string>& texts) override;
    void ReadRecordValues(uint32_t n, std::vector<std::string>& texts) override;
    const QrRunSettings* GetRunSettings() const override;
    void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) override;
    int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry) override;
    std::string GetExpectedValueText(const CQrRecordSummary& entry) override;
    std::optional<double> GetExpectedNumber(const CQrRecordSummary& entry) override;
    void MarkSpellingFields(std::vector<uint8_t>& marks, const CSimilarQualValue& finding) override;
    int PrintSpellingFinding(CQrPrintInfo& target, const CSimilarQualValue& finding) override;
    std::string GetSpellingExpected(const CSimilarQualValue& finding, uint32_t& cases) override;

private:
    CQrAlgorythm* m_pResults;
    CQr2InputResult& m_context;
    std::unique_ptr<CQrContextRecordSource> m_records;
};

// ---- ranges and order ----

// The positions [start, end) a print covers: range 0 the current screen (current to current + 1), 1 all
// (0 to count), 2 from "from" - 1 to the smaller of count and "to". False when nothing is left (start not
// below end): the caller shows "Quarnel did not find anything to print.".
bool QrNewResultsRange(int range, int current, int from, int to, int count, int& start, int& end);

// The sort modes of the deviation print: 0 the summary's level order, 1 field name, 2 record number.
enum class QrDeviationSort { Level = 0, FieldName = 1, RecordNumber = 2 };

// The summary's first `shown` index entries (entry positions), sorted by the mode: field name (byte-wise)
// then value code, record and the position before sorting; or record, field, value code and position.
std::vector<int> QrSortDeviationIndex(const CQrDeviationsSummary& summary, int shown, QrDeviationSort mode,
                                      const CQrNewResultsSource& source);

// ---- the pages ----

// One deviation's page: title "Deviation #i+1  (out of  N)", its level with max(3, regional) decimals, and
// the record table when it has a rule. An entry of `summary` whose value could not be read has its record
// table too, with the field marked "X" holding the text as the source holds it, and the explanation of
// QrPrintUnreadValueExplanation. False when the record cannot be read (no reader).
bool QrPrintDeviationPage(CQrPrintInfo& target, CQrNewResultsSource& source, int position, int count,
                          const CQrRecordSummary& entry, const CQrDeviationsSummary* summary = nullptr);
// A record's values as the outputs show a deviation whose value could not be read: the field holds the
// text as the source holds it (the reading left it empty). Values too short for the field are left as they
// are.
void QrShowUnreadValue(uint16_t field, const std::string& text, std::vector<std::string>& values);
// What the deviation window and the printed deviations say of a value that could not be read, in place of
// the rules a graded deviation breaks: a heading, then "Record N: field = "text" (reason)".
void QrPrintUnreadValueExplanation(CQrPrintInfo& target, uint32_t record, const std::string& field,
                                   const std::string& text, const std::string& reason);
// The record table: "Record No.   " and the number, the "Field" / "Value" heading, one line per field
// with its mark (record values with tab, CR and LF as blanks).
void QrPrintRecordTable(CQrPrintInfo& target, const std::vector<uint8_t>& marks, uint32_t record,
                        const std::vector<std::string>& names, const std::vector<std::string>& values);

// What the user chose in the print dialog, as the printers take it.
struct QrNewResultsPrintJob {
    int start = 0;
    int end = 0;
    bool newPage = false;
    bool printRules = true;
    std::string heading;
    // Spelling: only the current screen, and the record the browser shows (0: none).
    bool currentOnly = false;
    uint32_t browserRecord = 0;
};

// The deviation printer over an open target (1 to 3): the heading, then the page of every position of
// [start, end) of `order` (entry positions of the summary), with its rules when asked, a new page between
// deviations when asked. `box` (may be null) is stepped per deviation; a cancel there or a failed page
// ends the output and answers 0. Cancel Printing raised inside the writers answers 1. The target is
// begun and ended here.
int QrPrintDeviations(CQrPrintInfo& target, CQrNewResultsSource& source, const CQrDeviationsSummary& summary,
                      const std::vector<int>& order, const QrNewResultsPrintJob& job,
                      CQrPrintPercentModel* box);
// The spelling printer: every record of every finding in [start, end) (only the first, or the browser's
// record, with currentOnly), each as a record table under the finding's title, with the finding's text
// when asked. 0 without a reader (after the heading) or on a failed write.
int QrPrintSpellingDeviations(CQrPrintInfo& target, CQrNewResultsSource& source,
                              const CSimilarQualValuesSummary& summary, const QrNewResultsPrintJob& job);

// The RTF file of the deviation and spelling prints: the tab stops 450 and 3510 and the conditions of the
// printed rules coloured by the document's deviation marks. Bit 0 of the first flag: the summary's value
// filter is in force; bit 0 of the second: its count filter. Bit 1 of the first is set when a condition
// names no shown deviation.
class CQrNewResultsToRTF : public CQrPrintToRulesRTFFile {
    QR_DECLARE_DYNAMIC(CQrNewResultsToRTF)
public:
    CQrNewResultsToRTF(CQrPrintContext* context, CQrRichTextDocument* document, const std::string& path);

    // The document's start with the tab stops; the end closes it and writes it out.
    int BeginOutput() override;
    int EndOutput() override;
    void BeginDocument() override {}
    void EndDocument() override {}
    std::string RuleStartCode(uint32_t record, int field, int valueCode) override;
    std::string RuleEndCode() override;

    uint32_t m_nMark1 = 0;
    uint32_t m_nMark2 = 0;
};
