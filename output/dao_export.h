// The results database export: writes a run's fields, values, if-then rules and formula rules, and for
// the deviation and spelling exports their findings, into the SQLite results database through a table
// server of the export's own. The writers decide the request order, every row and every saved query's
// text; the server (tableserver/output_tables.h) keeps the rows and turns the queries into views.
//
// The writers read what they export through CQrDaoExportSource, a plain view of the analysis (fields and
// their value texts, rules, deviations, spelling findings, the Overview's classes), and talk to the server
// through IOutputTableClient; tests give a recording client and a fixed source. Value IDs (FV_ID of
// "QR Field Values") are unique in one export: the dictionary values take the first block, field after
// field, and every added value (interval texts, empty values, expected values of deviations and spelling
// findings) takes the counter after it is incremented, so no value takes ID 0.
//
// Threading: one export object runs on one thread, the document's export worker; it touches no window and
// reports progress only through the percent model it is given (a cancel there ends the export with false).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQrPercentModel;

// The output tables the writers open, by their numbers on the server.
enum : int {
    kDaoFieldTypes = 0,
    kDaoFieldValues = 1,
    kDaoFields = 2,
    kDaoIfThenConditions = 3,
    kDaoIfThenRules = 4,
    kDaoRuleTypes = 5,
    kDaoFormulaRules = 6,
    kDaoTrendFields = 7,
    kDaoTrends = 8,
    kDaoDeviations = 14,
    kDaoDeviationValues = 15,
    kDaoSpelling = 16,
    kDaoSpellingValues = 17,
};

// The request codes of PrepareOutputDatabase: the common tables, the Overview's, the deviation and the
// spelling tables.
enum : uint32_t {
    kDaoPrepareCommon = 13,
    kDaoPrepareOverview = 17,
    kDaoPrepareDeviations = 20,
    kDaoPrepareSpelling = 21,
};

// What an export asks of its table server. Slot values are texts kept by the client; a slot a row does not
// set keeps the previous row's text.
class IOutputTableClient {
public:
    virtual ~IOutputTableClient() = default;
    // Starts the server and checks its version; false with `error` set to the message on failure.
    virtual bool Start(std::string& error) = 0;
    virtual bool PrepareOutputDatabase(const std::string& path, uint32_t code) = 0;
    virtual bool OpenOutputTable(int index) = 0;
    virtual void SetIntValue(int slot, int value) = 0;
    virtual void SetTextValue(int slot, const std::string& text) = 0;
    virtual void SetNumberValue(int slot, double number) = 0;
    virtual bool AppendOutputRecord() = 0;
    virtual bool CreateQuery(const std::string& name, const std::string& sql) = 0;
    // The server's last message (a database error text, "Cannot open database", ...).
    virtual std::string GetErrorText() const = 0;
    // Makes what the export wrote the database of the prepared path, once the export is complete; false
    // with `error` set when that fails. A client that writes into a working copy ends its server and puts
    // the copy in the database's place here; one that is destroyed before drops what it wrote, so the
    // database stays as it was before the export.
    virtual bool Publish(std::string& /*error*/) { return true; }
};

// Makes the client of one export (the real table server, or a test's recording client).
using QrOutputClientFactory = std::function<std::unique_ptr<IOutputTableClient>()>;

// The texts of the two start failures of the export's own server (the table server program given, by
// default the one beside the program): what is missing and how to install it.
std::string QrDaoCannotOpenText(const std::string& programPath = {});
std::string QrDaoWrongVersionText(const std::string& programPath = {});

// ---- The exported view of an analysis ----

// One part of a rule side: a single condition. A part without a field (the always-true If side) has
// field -1. `text` is the interval text of a numeric part (with its mean) or the value text of the empty
// value (code 0); the writer uses it only for those.
struct CQrDaoPart {
    int field = -1;
    int code = 0;
    bool numeric = false;
    std::string text;
};

struct CQrDaoIfThenRule {
    int typeCode = 0;  // the law's type code: 2 single-field rule, 6 if-then-not, others if-then
    bool iff = false;
    bool valid = true;
    double probability = 0;
    int cases = 0;
    double errorProbability = 0;
    std::vector<CQrDaoPart> thenParts;
    std::vector<CQrDaoPart> ifParts;
    std::vector<int> extraThenCodes;  // further Then values of a single-field rule
};

struct CQrDaoFormulaRule {
    std::string text;          // the rule's text as the string target writes it
    int letterFields[5] = {};  // field position + 1 of the fields coded A..E, 0 when none
    double accuracy = 0;
    int cases = 0;
};

// One shown deviation entry in the summary's sorted order. A value the reading could not read (no rule:
// ruleNumber -1) has `unread` set with its text as the source holds it and the reason.
struct CQrDaoDeviation {
    int field = 0;              // field position
    int valueCode = 0;          // the record's value code
    int expectedCode = 0xFFFF;  // the Then value of its first rule; 0xFFFF when none
    int64_t record = 0;
    int ruleNumber = -1;  // the first non-negative rule number of its list; -1 when none
    double level = 0;
    bool unread = false;
    std::string unreadText{};
    std::string reason{};
};

struct CQrDaoSpellingFinding {
    int field = 0;
    std::string expectedText;  // the frequent value's text
    double cases = 0;          // its record count in the field
    std::vector<int64_t> records;
};

struct CQrDaoTrendField {
    int position = 0;  // position in the field list
    int column = 0;    // the field's column number
    std::string name;
    int uniformity = 0;                                    // level of uniformity
    std::vector<std::pair<std::string, int64_t>> classes;  // text and count, in class order
};

class CQrDaoExportSource {
public:
    virtual ~CQrDaoExportSource() = default;

    // The analysis field list.
    virtual int GetFieldCount() const = 0;
    virtual std::string GetFieldName(int field) const = 0;
    // 0 numeric, 1 categorical, 2 date held as a number, 3 date split into parts.
    virtual int GetFieldKind(int field) const = 0;
    // The number of single conditions of an odd-kind field (one per value code, code 0 the empty value).
    virtual int GetValueCount(int field) const = 0;
    virtual std::string GetValueText(int field, int code) const = 0;
    // The interval text of a numeric field's value code (deviation export).
    virtual std::string GetIntervalText(int field, int code) const = 0;

    // Rules. Without a container HasIfThen / HasFormula answer false.
    virtual bool HasIfThen() const { return false; }
    virtual int GetIfThenCount() const { return 0; }
    virtual CQrDaoIfThenRule GetIfThenRule(int /*storagePosition*/) const { return {}; }
    // Storage positions in the container's rule index order (empty: storage order).
    virtual std::vector<int> GetIfThenIndexOrder() const { return {}; }
    // Whether only rules marked valid are exported (a rule comparison is under way).
    virtual bool SkipsInvalidRules() const { return false; }
    virtual bool HasFormula() const { return false; }
    virtual int GetFormulaCount() const { return 0; }
    virtual CQrDaoFormulaRule GetFormulaRule(int /*i*/) const { return {}; }

    // Deviations of the run (selected false) or of the selected record set.
    virtual std::vector<CQrDaoDeviation> GetDeviations(bool /*selected*/) const { return {}; }
    // One mark per field for an entry: 0 If field, 1 Then field, other not in a rule.
    virtual std::vector<uint8_t> GetDeviationMarks(bool /*selected*/, int /*entry*/) const { return {}; }
    // Whether the data source can be read, and one record's texts, one per field in list order.
    virtual bool HasReader() const { return false; }
    virtual bool ReadRecordTexts(int64_t /*record*/, std::vector<std::string>& /*texts*/) const {
        return false;
    }

    virtual std::vector<CQrDaoSpellingFinding> GetSpellingFindings() const { return {}; }

    // The Overview: participating fields in list order and the record count.
    virtual std::vector<CQrDaoTrendField> GetTrendFields() const { return {}; }
    virtual int64_t GetRecordCount() const { return 0; }
};

// The expected value the results database and the deviation lists give a value that could not be read,
// which no rule expects anything of: the reason in angle brackets ("<no number>"), as "<Empty>" stands for
// no value.
std::string QrUnreadValueReasonText(const std::string& reason);

// ---- The writers ----

// The formula column of a formula rule's text: its first line's prefix up to the first line feed and the
// first tab dropped, then the part before the next line end or tab (whole, however long).
std::string QrDaoFormulaText(const std::string& ruleText);
// A field name as a column of the spreadsheet-form queries: ".", "!", "[" and "]" become "_".
std::string QrDaoColumnName(const std::string& fieldName);

class CQrPrintToDao {
public:
    CQrPrintToDao(const CQrDaoExportSource& source, std::string path, CQrPercentModel* progress,
                  QrOutputClientFactory factory);
    virtual ~CQrPrintToDao();
    CQrPrintToDao(const CQrPrintToDao&) = delete;
    CQrPrintToDao& operator=(const CQrPrintToDao&) = delete;

    // The whole export. False with an empty error text: nothing to export, cancelled, or failed without a
    // message.
    virtual bool Export();

    // Starts the export's table server; false with the message in the error text.
    bool StartServer();
    void StopServer();
    // Makes the complete export the database at the path (the client's Publish); false with the error text
    // set when that fails.
    bool Publish();
    // After a failed export: the server's reason for the request that failed (a full disk as the file-error
    // text naming the database) becomes the error text, unless one is set already. A cancel leaves none.
    void TakeServerReason();

    // The saved queries and common tables, progress moving from low toward high.
    bool ExportResults(int low, int high);
    // Appends every added value to "QR Field Values".
    bool WriteFieldValues();
    // Sets the first three slots (integer, text, integer) and appends the record.
    bool WriteValueRow(int first, const std::string& text, int third);

    const std::string& GetErrorText() const { return m_errorText; }
    const std::string& GetPath() const { return m_path; }

protected:
    struct AddedValue {
        int id;
        std::string text;
    };

    // Reports low + (high - low) * k / 100; false on a cancel.
    bool Progress(int low, int high, int k);
    bool Percent(int percent);
    // Has the user cancelled? The loops over rules and records ask at every row, so a cancel confirmed
    // between two progress steps ends the export at once.
    bool Cancelled() const;
    bool Prepare(uint32_t code);
    // A new added value of the field with the next ID; answers the ID.
    int AddValue(int field, const std::string& text);
    // The value ID of one rule part (dictionary value, or a shared added value).
    int ResolvePart(const CQrDaoPart& part);
    void ResetAddedValues();

    const CQrDaoExportSource& m_source;
    std::string m_path;
    CQrPercentModel* m_progress;
    QrOutputClientFactory m_factory;
    std::unique_ptr<IOutputTableClient> m_client;
    std::string m_errorText;
    std::vector<int> m_firstValueIds;
    std::vector<std::vector<AddedValue>> m_addedValues;
    int m_nextValueId = 0;

private:
    bool WriteSpreadsheetQuery();
    bool WriteFixedRows(int low, int high);
    bool WriteIdText(int id, const std::string& text);
    bool WriteFields();
    bool WriteDictionaryValues();
    bool WriteIfThenRules();
    bool WriteIfThenConditions();
    bool WriteFormulaRules();
};

// The deviation export: the common tables, then "QR Deviations" and "QR Devation Values".
class CQrDeviationsToDao : public CQrPrintToDao {
public:
    using CQrPrintToDao::CQrPrintToDao;
    bool Export() override;
    // The deviations of the selected record set instead of the run's.
    void SetSelectedSet(bool selected) { m_selected = selected; }
    bool WriteTables(int low, int high);
    bool AppendDeviationRecord(int id, int field, int valueId, int expectedId, int record, int rule,
                               double last);
    bool AppendValueRecord(int id, int field, const std::string& value, int record,
                           const std::string& status);

protected:
    bool m_selected = false;

private:
    bool WriteDeviations(const std::vector<CQrDaoDeviation>& entries);
    bool WriteDeviationValues(const std::vector<CQrDaoDeviation>& entries);
};

// The spelling export: the deviation export's tables from the run, then "QR Spelling" and
// "QR Spelling Values".
class CQrSimilarityToDao : public CQrDeviationsToDao {
public:
    using CQrDeviationsToDao::CQrDeviationsToDao;
    bool Export() override;

private:
    bool WriteSpelling(int low, int high);
};

// The Overview export: "QR Trend Fields", "QR Trends" and the query "QRQ Overview".
class CQrTrendRptToDao : public CQrPrintToDao {
public:
    using CQrPrintToDao::CQrPrintToDao;
    bool Export() override;
};

// The client over the real table server (Tabrix in the program's folder, or `programPath`).
std::unique_ptr<IOutputTableClient> QrMakeTabrixOutputClient(const std::string& programPath = {});
QrOutputClientFactory QrTabrixOutputClientFactory(const std::string& programPath = {});

// The export kinds of the results database.
enum class QrDaoExportKind { Rules, Deviations, SelectedDeviations, Spelling, Overview };

// Runs one export of the given kind on the calling thread. Answers the export's result; `error` gets its
// error text. A false result with an empty error text and no cancel is the silent failure the caller
// reports as "The printing was not completed.".
bool QrRunDaoExport(QrDaoExportKind kind, const CQrDaoExportSource& source, const std::string& path,
                    CQrPercentModel* progress, const QrOutputClientFactory& factory, std::string& error);

// The Overview's database writer, for the Overview print dialog.
bool QrExportOverviewToDatabase(const CQrDaoExportSource& source, const std::string& path,
                                CQrPercentModel* progress, const QrOutputClientFactory& factory,
                                std::string& error);
