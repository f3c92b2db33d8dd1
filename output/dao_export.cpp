/*
 * Writes rule, deviation, spelling and overview results as tables and saved queries through an
 * output client, which publishes the database only when the whole export has succeeded.
 * QrRunDaoExport picks the writer; the deviation and spelling writers first run the common
 * ExportResults and then add their own tables. Value ids tie the tables together: dictionary
 * values take theirs first, in m_firstValueIds, and texts met later are gathered in m_addedValues
 * with higher ids and written by WriteFieldValues. Rows that point to a value therefore go out
 * before the added value itself, and the order of the steps matters.
 */
#include "output/dao_export.h"

#include <algorithm>
#include <climits>

#include "common/stringtable.h"
#include "output/printprogress.h"

namespace {

// The spreadsheet form of the rules has one column for each field; ExportResults leaves that query
// out for sources with more fields than this.
constexpr int kSpreadsheetFieldLimit = 256;
constexpr int kFormulaRuleBase = 5000000;  // rule numbers from here on name formula rules
constexpr int kNoExpectedValue = 0xFFFF;

enum : uint32_t {
    IDS_QR_EMPTY_VALUE = 61252,  // "<Empty>"
    IDS_QR_QUALITY = 61359,      // "Quality"
    IDS_QR_QUANTITY = 61362,     // "Quantity"
    IDS_QR_DATE = 61370,         // "Date"
};

// Record numbers and case counts have 64 bits here but go into int columns; anything above INT_MAX
// is written as INT_MAX instead of wrapping to a negative number.
int CapRecord(int64_t record) {
    return record > INT_MAX ? INT_MAX : int(record);
}

// ---- The saved queries ("\t" is one tab character in each) ----

const char* const kQueryQrq1 =
    "SELECT DISTINCTROW [QR IfThen Rules].RuleNum, [QR Rule Types].RuleType, [QR Fields].F_Name AS "
    "ThenField, [QR Field Values].FV_Value AS ThenValue, [QR Fields_1].F_Name AS IfField, [QR Field "
    "Values_1].FV_Value AS IfValue, [QR IfThen Rules].Probability, [QR IfThen Rules].Cases, [QR IfThen "
    "Rules].ErrorPbty, [QR Fields_1].F_ID \tFROM ((([QR IfThen Conditions] INNER JOIN ([QR Field Values] "
    "INNER JOIN [QR Fields] ON [QR Field Values].F_ID = [QR Fields].F_ID) ON [QR IfThen "
    "Conditions].FV_ID_Then = [QR Field Values].FV_ID) INNER JOIN [QR Field Values] AS [QR Field "
    "Values_1] ON [QR IfThen Conditions].FV_ID_If = [QR Field Values_1].FV_ID) INNER JOIN [QR Fields] AS "
    "[QR Fields_1] ON [QR Field Values_1].F_ID = [QR Fields_1].F_ID) INNER JOIN ([QR IfThen Rules] INNER "
    "JOIN [QR Rule Types] ON [QR IfThen Rules].RT_ID = [QR Rule Types].RT_ID) ON [QR IfThen "
    "Conditions].RuleNum = [QR IfThen Rules].RuleNum \tORDER BY [QR IfThen Rules].RuleNum;";

// The inner joins keep out the blank value 0: its field 0 is written with type 10, which is none
// of the types 0 .. 3 that WriteFixedRows writes.
const char* const kQueryFieldValues =
    "SELECT DISTINCTROW [QR Field Values].FV_ID AS ValueID, [QR Fields].F_Name AS FieldName, [QR Field "
    "Values].FV_Value AS [Value], [QR Field Types].FT_Name AS Type \tFROM [QR Field Types] INNER JOIN "
    "([QR Field Values] INNER JOIN [QR Fields] ON [QR Field Values].F_ID = [QR Fields].F_ID) ON [QR "
    "Field Types].FT_ID = [QR Fields].FT_ID \tORDER BY [QR Field Values].FV_ID;";

// Reads the saved query QRQ1 and leaves out its F_ID column, which only the spreadsheet form
// needs.
const char* const kQueryOneCondition =
    "SELECT DISTINCTROW QRQ1.RuleNum, QRQ1.RuleType, QRQ1.IfField, QRQ1.IfValue, QRQ1.ThenField, "
    "QRQ1.ThenValue, QRQ1.Probability, QRQ1.Cases, QRQ1.ErrorPbty \tFROM QRQ1;";

// The field table is joined once for each of the letters A to E. As all five are inner joins, a
// letter without a matching field row would drop the whole rule; a letter number of 0 finds the
// blank field row that WriteFields puts first.
const char* const kQueryFormulaRules =
    "SELECT DISTINCTROW [QR Formula Rules].RuleNum, [QR Formula Rules].Formula, [QR Fields].F_Name AS A, "
    "[QR Fields_1].F_Name AS B, [QR Fields_2].F_Name AS C, [QR Fields_3].F_Name AS D, [QR "
    "Fields_4].F_Name AS E, [QR Formula Rules].Probability, [QR Formula Rules].Cases\tFROM (((([QR "
    "Formula Rules] INNER JOIN [QR Fields] ON [QR Formula Rules].A = [QR Fields].F_ID) INNER JOIN [QR "
    "Fields] AS [QR Fields_1] ON [QR Formula Rules].B = [QR Fields_1].F_ID) INNER JOIN [QR Fields] AS [QR "
    "Fields_2] ON [QR Formula Rules].C = [QR Fields_2].F_ID) INNER JOIN [QR Fields] AS [QR Fields_3] ON "
    "[QR Formula Rules].D = [QR Fields_3].F_ID) INNER JOIN [QR Fields] AS [QR Fields_4] ON [QR Formula "
    "Rules].E = [QR Fields_4].F_ID;";

// Grouping folds the condition lines of a rule into one line for each then value, and the Max
// columns of the head pick the condition value of each field. Unconditional rules are left out.
const char* const kQueryRulesSheetTail =
    ", QRQ1.ThenField, QRQ1.ThenValue, QRQ1.Probability, QRQ1.Cases, QRQ1.ErrorPbty \tFROM QRQ1 \tGROUP "
    "BY QRQ1.RuleNum, QRQ1.RuleType, QRQ1.ThenField, QRQ1.ThenValue, QRQ1.Probability, QRQ1.Cases, "
    "QRQ1.ErrorPbty \tHAVING (((QRQ1.RuleType)<>\"Unconditional\"));";

// F_ID comes from the value row but FieldName from the deviation, so all values of a record carry
// the name of the deviating field. The spreadsheet query needs both: it groups by that name and
// spreads the values over columns by F_ID.
const char* const kQueryQrqd =
    "SELECT [QR Devation Values].F_ID, [QR Devation Values].RecordNum, [QR Fields].F_Name AS FieldName, "
    "[QR Devation Values].DV_Value AS [Value], [QR Field Values].FV_Value AS ExpectedValue, [QR Devation "
    "Values].DV_Status AS Status, [QR Deviations].Level \tFROM (([QR Devation Values] INNER JOIN [QR "
    "Deviations] ON [QR Devation Values].D_ID = [QR Deviations].D_ID) INNER JOIN [QR Field Values] ON [QR "
    "Deviations].FV_ID_Expected = [QR Field Values].FV_ID) INNER JOIN [QR Fields] ON [QR "
    "Deviations].F_ID = [QR Fields].F_ID \tORDER BY [QR Devation Values].RecordNum;";

// Unlike QRQD this joins the field of the value row itself, giving one line for each field of the
// record under its own name. The expected value shows only on lines with status X, and is a blank
// elsewhere.
const char* const kQueryDeviationsInLine =
    "SELECT [QR Devation Values].D_ID As DeviationNum,[QR Devation Values].RecordNum, [QR Fields].F_Name "
    "AS FieldName, [QR Devation Values].DV_Value AS [Value], IIf([DV_Status]=\"X\",[FV_Value],\" \") AS "
    "ExpectedValue, [QR Devation Values].DV_Status AS Status, [QR Deviations].Level     FROM (([QR "
    "Devation Values] INNER JOIN [QR Deviations] ON [QR Devation Values].D_ID = [QR Deviations].D_ID) "
    "INNER JOIN [QR Fields] ON [QR Devation Values].F_ID = [QR Fields].F_ID) INNER JOIN [QR Field Values] "
    "ON [QR Deviations].FV_ID_Expected = [QR Field Values].FV_ID \tORDER BY [QR Devation "
    "Values].RecordNum,[QR Devation Values].D_ID,[QR Devation Values].F_ID;";

// Follows QRQD with the spelling tables: the field name is that of the suspected field, F_ID that
// of the value row, and Cases takes the place of Level.
const char* const kQueryQrqsp =
    "SELECT [QR Spelling Values].F_ID, [QR Spelling Values].RecordNum, [QR Fields].F_Name AS FieldName, "
    "[QR Spelling Values].DV_Value AS [Value], [QR Field Values].FV_Value AS ExpectedValue, [QR Spelling "
    "Values].DV_Status AS Status, [QR Spelling].Cases \tFROM (([QR Spelling Values] INNER JOIN [QR "
    "Spelling] ON [QR Spelling Values].D_ID = [QR Spelling].D_ID) INNER JOIN [QR Field Values] ON [QR "
    "Spelling].FV_ID_Expected = [QR Field Values].FV_ID) INNER JOIN [QR Fields] ON [QR Spelling].F_ID = "
    "[QR Fields].F_ID \tORDER BY [QR Spelling Values].RecordNum;";

// One line for each field of a record with a suspected error; only the line marked X shows the
// expected text.
const char* const kQuerySpellingInLine =
    "SELECT [QR Spelling Values].D_ID As ErrorNum,[QR Spelling Values].RecordNum, [QR Fields].F_Name AS "
    "FieldName, [QR Spelling Values].DV_Value AS [Value], IIf([DV_Status]=\"X\",[FV_Value],\" \") AS "
    "ExpectedValue, [QR Spelling Values].DV_Status AS Status, [QR Spelling].Cases     FROM (([QR "
    "Spelling Values] INNER JOIN [QR Spelling] ON [QR Spelling Values].D_ID = [QR Spelling].D_ID) INNER "
    "JOIN [QR Fields] ON [QR Spelling Values].F_ID = [QR Fields].F_ID) INNER JOIN [QR Field Values] ON "
    "[QR Spelling].FV_ID_Expected = [QR Field Values].FV_ID \tORDER BY [QR Spelling "
    "Values].RecordNum,[QR Spelling Values].D_ID,[QR Spelling Values].F_ID;";

const char* const kQueryOverview =
    "SELECT [QR Trends].T_ID AS ID, [QR Trend Fields].TF_Name AS [Field Name], [QR Trends].T_Value AS "
    "[Value], [QR Trends].[Probability] As [Frequency], [QR Trends].[Cases], [QR Trend Fields].[Prediction "
    "Power] As [Level of Uniformity]     FROM [QR Trends] INNER JOIN [QR Trend Fields] ON [QR "
    "Trends].TF_ID = [QR Trend Fields].TF_ID;";

// A spreadsheet-form query: the head, one maximum column per field, the tail.
std::string SpreadsheetQuery(const CQrDaoExportSource& source, const std::string& head,
                             const std::string& query, const std::string& valueColumn,
                             const std::string& tail) {
    std::string sql = head;
    // Field ids in the database start at 1, hence i + 1. With QRQ1, IfValue and a first field
    // "Net.Wt" this adds ", Max(IIf([QRQ1]![F_ID]=1,[QRQ1]![IfValue],)) AS [Net_Wt]", so rows of
    // other fields give the column nothing.
    for (int i = 0; i < source.GetFieldCount(); ++i)
        sql += ", Max(IIf([" + query + "]![F_ID]=" + std::to_string(i + 1) + ",[" + query + "]![" +
               valueColumn + "],)) AS [" + QrDaoColumnName(source.GetFieldName(i)) + "]";
    return sql + tail;
}

// A record's value as DV_Value: whole, "<Empty>" for an empty one.
std::string DeviationValueText(const std::string& text) {
    // An empty value gets a visible text, so that it can be told from the single blank used
    // elsewhere for "no value".
    if (text.empty()) return QrLoadString(IDS_QR_EMPTY_VALUE);
    return text;
}

}  // namespace

std::string QrUnreadValueReasonText(const std::string& reason) {
    return "<" + reason + ">";
}

std::string QrDaoFormulaText(const std::string& ruleText) {
    std::string text = ruleText;
    // Takes the formula out of a multi-line rule text: the first line goes, then everything up to
    // the first tab, and the rest is cut at the next line end, tab or carriage return. "Rule
    // 1\n1)\tA = B + C\tok\r\nmore" gives "A = B + C". A separator that is absent simply skips its
    // step.
    if (const size_t lf = text.find('\n'); lf != std::string::npos) text.erase(0, lf + 1);
    if (const size_t tab = text.find('\t'); tab != std::string::npos) text.erase(0, tab + 1);
    if (const size_t lf = text.find('\n'); lf != std::string::npos) text.erase(lf);
    if (const size_t end = text.find_first_of("\t\r"); end != std::string::npos) text.erase(end);
    return text;
}

std::string QrDaoColumnName(const std::string& fieldName) {
    std::string name = fieldName;
    for (char& c : name)
        if (c == '.' || c == '!' || c == '[' || c == ']') c = '_';
    return name;
}

// ---- CQrPrintToDao ----

CQrPrintToDao::CQrPrintToDao(const CQrDaoExportSource& source, std::string path, CQrPercentModel* progress,
                             QrOutputClientFactory factory)
    : m_source(source), m_path(std::move(path)), m_progress(progress), m_factory(std::move(factory)) {}

CQrPrintToDao::~CQrPrintToDao() {
    StopServer();
}

void CQrPrintToDao::StopServer() {
    // Destroys the client, and with it the place its error text comes from; TakeServerReason and
    // Publish have to run before.
    m_client.reset();
}

bool CQrPrintToDao::Publish() {
    if (!m_client) return false;
    std::string error;
    if (m_client->Publish(error)) return true;
    m_errorText = error;
    return false;
}

void CQrPrintToDao::TakeServerReason() {
    // The first reason stays: a text set by a failed start, prepare or publish is not replaced by
    // the client's later one.
    if (m_errorText.empty() && m_client) m_errorText = m_client->GetErrorText();
}

bool CQrPrintToDao::StartServer() {
    StopServer();
    // A factory given by the caller replaces the standard client. A client left from an earlier
    // start has been dropped just above.
    m_client = m_factory ? m_factory() : QrMakeTabrixOutputClient();
    if (!m_client) {
        m_errorText = QrDaoCannotOpenText();
        return false;
    }
    std::string error;
    if (!m_client->Start(error)) {
        // The caller gets a reason in either case: the client's own text, or the general one when
        // the client gave none.
        m_errorText = error.empty() ? QrDaoCannotOpenText() : error;
        return false;
    }
    return true;
}

bool CQrPrintToDao::Percent(int percent) {
    // Without a progress model the export can't be cancelled and goes on. A false from the model
    // stops the export like a failed write, as the callers test both alike.
    return !m_progress || m_progress->SetPercent(percent);
}

bool CQrPrintToDao::Cancelled() const {
    return m_progress && m_progress->IsCancelled();
}

bool CQrPrintToDao::Progress(int low, int high, int k) {
    // k is a percentage of the stretch from low to high: for 80 .. 100, k = 50 reports 90. This
    // lets the same steps fill the whole bar in one export and a part of it in another.
    return Percent(low + (high - low) * k / 100);
}

bool CQrPrintToDao::Prepare(uint32_t code) {
    if (m_client->PrepareOutputDatabase(m_path, code)) return true;
    m_errorText = m_client->GetErrorText();
    return false;
}

bool CQrPrintToDao::Export() {
    // With neither kind of rules there is nothing to write, and the export fails before a client
    // is started.
    if (!m_source.HasIfThen() && !m_source.HasFormula()) return false;
    if (!StartServer()) return false;
    if (!Percent(10)) return false;
    if (!Prepare(kDaoPrepareCommon)) return false;
    return ExportResults(0, 100);
}

bool CQrPrintToDao::ExportResults(int low, int high) {
    // QRQ1 is created first because other saved queries read from it.
    for (const auto& [name, sql] :
         {std::pair{"QRQ1", kQueryQrq1}, std::pair{"QRQ Field Values", kQueryFieldValues},
          std::pair{"QR If-Then Rules (one condition in line)", kQueryOneCondition},
          std::pair{"QRQ Formula Rules", kQueryFormulaRules}})
        if (!m_client->CreateQuery(name, sql)) return false;
    // A source with too many fields loses only this query; all tables are still written.
    if (m_source.GetFieldCount() <= kSpreadsheetFieldLimit) {
        if (!WriteSpreadsheetQuery() || !Progress(low, high, 20)) return false;
    }
    if (!WriteFixedRows(low, high)) return false;
    if (!WriteFields() || !Progress(low, high, 50)) return false;
    if (!WriteDictionaryValues() || !Progress(low, high, 60)) return false;
    if (!WriteIfThenRules() || !Progress(low, high, 70)) return false;
    // The conditions must come after the dictionary values, whose first ids they use, and before
    // WriteFieldValues, which writes the texts that ResolvePart gathers meanwhile.
    if (!WriteIfThenConditions() || !Progress(low, high, 80)) return false;
    if (!WriteFieldValues() || !Progress(low, high, 90)) return false;
    if (!WriteFormulaRules()) return false;
    return Progress(low, high, 95);
}

bool CQrPrintToDao::WriteSpreadsheetQuery() {
    return m_client->CreateQuery("QR If-Then Rules (spreadsheet form)",
                                 SpreadsheetQuery(m_source, "SELECT DISTINCTROW QRQ1.RuleNum, QRQ1.RuleType",
                                                  "QRQ1", "IfValue", kQueryRulesSheetTail));
}

// Serves the tables whose rows are a number, a text and a number: the fields, the field values and
// the trend fields.
bool CQrPrintToDao::WriteValueRow(int first, const std::string& text, int third) {
    m_client->SetIntValue(0, first);
    m_client->SetTextValue(1, text);
    m_client->SetIntValue(2, third);
    return m_client->AppendOutputRecord();
}

bool CQrPrintToDao::WriteFixedRows(int low, int high) {
    // Field types by field kind (both date kinds are named "Date"), then the rule types.
    if (!m_client->OpenOutputTable(kDaoFieldTypes)) return false;
    // The position is the field kind that WriteFields stores. Odd kinds, 1 and 3, are the ones
    // with a dictionary here, so a date can be of either sort.
    const std::string types[] = {QrLoadString(IDS_QR_QUANTITY), QrLoadString(IDS_QR_QUALITY),
                                 QrLoadString(IDS_QR_DATE), QrLoadString(IDS_QR_DATE)};
    for (int i = 0; i < 4; ++i)
        if (!WriteIdText(i, types[i])) return false;
    if (!Progress(low, high, 30)) return false;
    if (!m_client->OpenOutputTable(kDaoRuleTypes)) return false;
    // The order must agree with the type number that WriteIfThenRules computes, since the rules
    // store only the position in this list.
    const char* const ruleTypes[] = {"Unconditional", "If-Then", "If-Then Iff", "If-Then-Not",
                                     "If-Then-Not Iff"};
    for (int i = 0; i < 5; ++i)
        if (!WriteIdText(i, ruleTypes[i])) return false;
    return Progress(low, high, 40);
}

bool CQrPrintToDao::WriteIdText(int id, const std::string& text) {
    m_client->SetIntValue(0, id);
    m_client->SetTextValue(1, text);
    return m_client->AppendOutputRecord();
}

bool CQrPrintToDao::WriteFields() {
    if (!m_client->OpenOutputTable(kDaoFields)) return false;
    // Row 0 is a blank field, so real fields are numbered from 1 and an id of 0 still finds a row
    // in the joins.
    if (!WriteValueRow(0, " ", 10)) return false;
    for (int i = 0; i < m_source.GetFieldCount(); ++i)
        if (!WriteValueRow(i + 1, m_source.GetFieldName(i), m_source.GetFieldKind(i))) return false;
    return true;
}

bool CQrPrintToDao::WriteDictionaryValues() {
    if (!m_client->OpenOutputTable(kDaoFieldValues)) return false;
    // Value 0 is the blank that rows without a value point to. The deviation queries join the
    // expected value with an inner join, and would lose such a deviation if this row were missing.
    if (!WriteValueRow(0, " ", 0)) return false;
    const int fields = m_source.GetFieldCount();
    m_firstValueIds.assign(size_t(fields), 0);
    ResetAddedValues();
    for (int i = 0; i < fields; ++i) {
        // Fields of an even kind have no dictionary; their texts get ids only when a rule or a
        // deviation uses them.
        if (m_source.GetFieldKind(i) % 2 == 0) continue;
        const int n = m_source.GetValueCount(i);
        m_firstValueIds[size_t(i)] = m_nextValueId;
        // Each dictionary takes n ids, one of them for code 0, which gets no row, so that id =
        // first id + code holds. If the next id is 0 and two fields have 4 and 3 values, their
        // first ids are 0 and 4, the rows are 1 .. 3 and 5 .. 6, and the first added value gets 8.
        m_nextValueId += n;
        for (int j = 1; j < n; ++j)
            if (!WriteValueRow(m_firstValueIds[size_t(i)] + j, m_source.GetValueText(i, j), i + 1))
                return false;
    }
    return true;
}

void CQrPrintToDao::ResetAddedValues() {
    // Empties the lists but leaves m_nextValueId alone. Values already written are not written a
    // second time by the next WriteFieldValues, and their ids are not given out again.
    m_addedValues.assign(size_t(m_source.GetFieldCount()), {});
}

int CQrPrintToDao::AddValue(int field, const std::string& text) {
    if (field < 0 || size_t(field) >= m_addedValues.size()) return 0;
    // Gives a new id even if the same text is in the list already; sharing is left to ResolvePart.
    // The row itself is written later, by WriteFieldValues. A field out of range gets 0, the blank
    // value.
    m_addedValues[size_t(field)].push_back({++m_nextValueId, text});
    return m_nextValueId;
}

int CQrPrintToDao::ResolvePart(const CQrDaoPart& part) {
    if (part.field < 0 || size_t(part.field) >= m_addedValues.size()) return 0;
    // A dictionary value needs no search, as its row is written and its id follows from the code.
    // Numeric parts and code 0 have no such row and go by their text.
    if (!part.numeric && part.code > 0) return m_firstValueIds[size_t(part.field)] + part.code;
    // A text used in several conditions of a field is stored once: the second rule with the same
    // interval finds the id that the first one was given.
    for (const AddedValue& value : m_addedValues[size_t(part.field)])
        if (value.text == part.text) return value.id;
    return AddValue(part.field, part.text);
}

bool CQrPrintToDao::WriteIfThenRules() {
    if (!m_source.HasIfThen()) return true;
    if (!m_client->OpenOutputTable(kDaoIfThenRules)) return false;
    std::vector<int> order = m_source.GetIfThenIndexOrder();
    // The rules go out in the order of the source's index; without one they go in order of
    // position.
    if (m_source.GetIfThenCount() == 0 || order.empty()) {
        order.resize(size_t(m_source.GetIfThenCount()));
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    }
    const bool validOnly = m_source.SkipsInvalidRules();
    for (const int position : order) {
        if (Cancelled()) return false;
        const CQrDaoIfThenRule rule = m_source.GetIfThenRule(position);
        // A skipped rule leaves a gap in the numbers, since a rule is numbered by its position.
        // WriteIfThenConditions writes its conditions all the same, and the inner join on RuleNum
        // keeps them out of QRQ1.
        if (validOnly && !rule.valid) continue;
        // Gives the index into the rule type list: code 2 starts at 0, code 6 at 3 and any other
        // at 1, and a rule that holds both ways takes the next one. Code 6 with iff gives 4,
        // "If-Then-Not Iff".
        const int type = (rule.typeCode == 2 ? 0 : rule.typeCode == 6 ? 3 : 1) + (rule.iff ? 1 : 0);
        m_client->SetIntValue(0, position + 1);
        m_client->SetIntValue(1, type);
        m_client->SetNumberValue(2, rule.probability);
        m_client->SetIntValue(3, rule.cases);
        m_client->SetNumberValue(4, rule.errorProbability);
        if (!m_client->AppendOutputRecord()) return false;
    }
    return true;
}

bool CQrPrintToDao::WriteIfThenConditions() {
    if (!m_source.HasIfThen()) return true;
    if (!m_client->OpenOutputTable(kDaoIfThenConditions)) return false;
    // Numbers the condition rows through all rules, so that the id is unique in the table and does
    // not start again with each rule.
    int id = 1;
    const auto row = [&](int rule, int thenId, int ifId) {
        m_client->SetIntValue(0, id++);
        m_client->SetIntValue(1, rule);
        m_client->SetIntValue(2, thenId);
        m_client->SetIntValue(3, ifId);
        return m_client->AppendOutputRecord();
    };
    for (int position = 0; position < m_source.GetIfThenCount(); ++position) {
        if (Cancelled()) return false;
        const CQrDaoIfThenRule rule = m_source.GetIfThenRule(position);
        // Writes every pairing of a then part with an if part: two then parts and three if parts
        // give six rows. A rule without if parts gives none.
        for (const CQrDaoPart& thenPart : rule.thenParts) {
            const int thenId = ResolvePart(thenPart);
            for (const CQrDaoPart& ifPart : rule.ifParts) {
                const int ifId = ResolvePart(ifPart);
                if (!row(position + 1, thenId, ifId)) return false;
                // Further then values are codes in the dictionary of the then part's field and are
                // repeated for each condition. One then part, two conditions and one extra code
                // make four rows.
                for (const int extra : rule.extraThenCodes) {
                    const int first = thenPart.field >= 0 && size_t(thenPart.field) < m_firstValueIds.size()
                                          ? m_firstValueIds[size_t(thenPart.field)]
                                          : 0;
                    if (!row(position + 1, first + extra, ifId)) return false;
                }
            }
        }
    }
    return true;
}

bool CQrPrintToDao::WriteFieldValues() {
    // Opens the table of the dictionary values again and adds the gathered texts to it. The ids do
    // not meet, because added values are numbered after the dictionaries.
    if (!m_client->OpenOutputTable(kDaoFieldValues)) return false;
    for (size_t i = 0; i < m_addedValues.size(); ++i)
        for (const AddedValue& value : m_addedValues[i])
            if (!WriteValueRow(value.id, value.text, int(i) + 1)) return false;
    return true;
}

bool CQrPrintToDao::WriteFormulaRules() {
    if (!m_source.HasFormula()) return true;
    if (!m_client->OpenOutputTable(kDaoFormulaRules)) return false;
    // Formula rules continue the numbers of the if-then rules: after 12 of those the first formula
    // rule is 13. WriteDeviations computes the same numbers, and the two must stay in step.
    const int base = m_source.HasIfThen() ? m_source.GetIfThenCount() : 0;
    for (int i = 0; i < m_source.GetFormulaCount(); ++i) {
        const CQrDaoFormulaRule rule = m_source.GetFormulaRule(i);
        m_client->SetIntValue(0, base + i + 1);
        m_client->SetTextValue(1, QrDaoFormulaText(rule.text));
        // Columns 2 .. 6 hold the field numbers of the letters A .. E in that order.
        for (int k = 0; k < 5; ++k) m_client->SetIntValue(2 + k, rule.letterFields[k]);
        m_client->SetNumberValue(7, rule.accuracy);
        m_client->SetIntValue(8, rule.cases);
        if (!m_client->AppendOutputRecord()) return false;
    }
    return true;
}

// ---- CQrDeviationsToDao ----

bool CQrDeviationsToDao::Export() {
    if (!StartServer()) return false;
    if (!Percent(10)) return false;
    // The common part must run first: it fills the field table and m_firstValueIds, from which the
    // deviations take their value ids. The second Prepare works on the same path and has to
    // precede any use of the deviation tables.
    if (!Prepare(kDaoPrepareCommon) || !ExportResults(0, 80)) return false;
    if (!Prepare(kDaoPrepareDeviations)) return false;
    return WriteTables(80, 100);
}

// Used for both deviations and spelling errors, whose tables have the same columns up to the last:
// that is the level for a deviation and the number of cases for a spelling error.
bool CQrDeviationsToDao::AppendDeviationRecord(int id, int field, int valueId, int expectedId, int record,
                                               int rule, double last) {
    m_client->SetIntValue(0, id);
    m_client->SetIntValue(1, field);
    m_client->SetIntValue(2, valueId);
    m_client->SetIntValue(3, expectedId);
    m_client->SetIntValue(4, record);
    m_client->SetIntValue(5, rule);
    m_client->SetNumberValue(6, last);
    return m_client->AppendOutputRecord();
}

bool CQrDeviationsToDao::AppendValueRecord(int id, int field, const std::string& value, int record,
                                           const std::string& status) {
    m_client->SetIntValue(0, id);
    m_client->SetIntValue(1, field);
    m_client->SetTextValue(2, value);
    m_client->SetIntValue(3, record);
    m_client->SetTextValue(4, status);
    return m_client->AppendOutputRecord();
}

bool CQrDeviationsToDao::WriteTables(int low, int high) {
    if (!m_client->CreateQuery("QRQD", kQueryQrqd) ||
        !m_client->CreateQuery("QR Deviations (one field in line)", kQueryDeviationsInLine))
        return false;
    // One line for each record, deviating field, expected value and level, with the record's
    // values spread over one column per field.
    const std::string sheet = SpreadsheetQuery(
        m_source, "SELECT DISTINCTROW QRQD.RecordNum, QRQD.FieldName, QRQD.ExpectedValue", "QRQD", "Value",
        ", QRQD.Level \tFROM QRQD \tGROUP BY QRQD.RecordNum, QRQD.FieldName,QRQD.ExpectedValue, QRQD.Level;");
    if (!m_client->CreateQuery("QR Deviations (spreadsheet form)", sheet)) return false;
    std::vector<CQrDaoDeviation> entries = m_source.GetDeviations(m_selected);
    // Deviation ids are int and run from 1, so INT_MAX entries are the most that can be numbered.
    if (entries.size() > size_t(INT_MAX)) entries.resize(size_t(INT_MAX));
    // The value texts gathered by WriteDeviations are written right after it; the deviations
    // already point to their ids.
    if (!WriteDeviations(entries) || !WriteFieldValues() || !Progress(low, high, 50)) return false;
    if (!WriteDeviationValues(entries)) return false;
    return Progress(low, high, 90);
}

bool CQrDeviationsToDao::WriteDeviations(const std::vector<CQrDaoDeviation>& entries) {
    if (!m_client->OpenOutputTable(kDaoDeviations) || !m_source.HasReader()) return false;
    // The texts added for the rule conditions are in the table by now; starting with empty lists
    // keeps them from being written twice.
    ResetAddedValues();
    const int ifThenCount = m_source.HasIfThen() ? m_source.GetIfThenCount() : 0;
    for (size_t j = 0; j < entries.size(); ++j) {
        const CQrDaoDeviation& entry = entries[j];
        if (entry.unread) {
            // A value that could not be read breaks no rule (RuleNum 0): its value is the source's text, its
            // expected value the reason.
            if (Cancelled()) return false;
            const int valueId = AddValue(entry.field, entry.unreadText);
            const int expectedId = AddValue(entry.field, QrUnreadValueReasonText(entry.reason));
            if (!AppendDeviationRecord(int(j) + 1, entry.field + 1, valueId, expectedId,
                                       CapRecord(entry.record), 0, entry.level))
                return false;
            continue;
        }
        // The entry is skipped but its number j + 1 stays unused, and WriteDeviationValues skips
        // the same entries, so the ids of the two tables agree.
        if (entry.ruleNumber < 0) continue;
        if (Cancelled()) return false;
        // Turns the source's rule number into the one in the rule tables. With 12 if-then rules, 4
        // becomes 5 and 5000002, the third formula rule, becomes 12 + 2 + 1 = 15.
        const int rule = entry.ruleNumber < kFormulaRuleBase
                             ? entry.ruleNumber + 1
                             : ifThenCount + (entry.ruleNumber - kFormulaRuleBase) + 1;
        int valueId = 0;
        int expectedId = 0;
        // Without an expected value, or with a field out of range, both ids stay 0 and point to
        // the blank value.
        if (entry.expectedCode != kNoExpectedValue && entry.field >= 0 &&
            size_t(entry.field) < m_firstValueIds.size()) {
            if (m_source.GetFieldKind(entry.field) % 2 == 1) {
                valueId = m_firstValueIds[size_t(entry.field)] + entry.valueCode;
                expectedId = m_firstValueIds[size_t(entry.field)] + entry.expectedCode;
            } else {
                // Numeric values are not shared between entries: each deviation adds two.
                expectedId = AddValue(entry.field, m_source.GetIntervalText(entry.field, entry.expectedCode));
                valueId = AddValue(entry.field, m_source.GetIntervalText(entry.field, entry.valueCode));
            }
        }
        if (!AppendDeviationRecord(int(j) + 1, entry.field + 1, valueId, expectedId, CapRecord(entry.record),
                                   rule, entry.level))
            return false;
    }
    return true;
}

bool CQrDeviationsToDao::WriteDeviationValues(const std::vector<CQrDaoDeviation>& entries) {
    if (!m_client->OpenOutputTable(kDaoDeviationValues) || !m_source.HasReader()) return false;
    const int fields = m_source.GetFieldCount();
    std::vector<std::string> texts;
    for (size_t j = 0; j < entries.size(); ++j) {
        const CQrDaoDeviation& entry = entries[j];
        // Must be the same choice of entries as in WriteDeviations; otherwise values would be
        // written for a deviation that has no row.
        if (entry.ruleNumber < 0 && !entry.unread) continue;
        if (Cancelled()) return false;
        texts.clear();
        // The whole record is read again for each deviation, so a record with two deviations has
        // its values written twice under two ids. A failed reading ends the export.
        if (!m_source.ReadRecordTexts(entry.record, texts)) return false;
        // The reading left an unread value empty; the table holds the text the source holds.
        if (entry.unread && entry.field >= 0 && size_t(entry.field) < texts.size())
            texts[size_t(entry.field)] = entry.unreadText;
        const std::vector<uint8_t> marks = m_source.GetDeviationMarks(m_selected, int(j));
        for (int i = 0; i < fields; ++i) {
            // A field beyond the marks counts as unmarked. Status X makes the one-field-in-line
            // query show the expected value; V and the blank leave it out.
            const uint8_t mark = size_t(i) < marks.size() ? marks[size_t(i)] : 0xFF;
            const char* status = mark == 0 ? "V" : mark == 1 ? "X" : " ";
            if (!AppendValueRecord(int(j) + 1, i + 1,
                                   DeviationValueText(size_t(i) < texts.size() ? texts[size_t(i)] : ""),
                                   CapRecord(entry.record), status))
                return false;
        }
    }
    return true;
}

// ---- CQrSimilarityToDao ----

bool CQrSimilarityToDao::Export() {
    m_selected = false;  // the spelling export writes the run's deviations
    if (!StartServer()) return false;
    if (!Percent(10)) return false;
    // The spelling export holds the common tables and the deviations too: they take 0 .. 80 and 80
    // .. 90 of the bar, and the spelling tables the rest. Each Prepare comes before the first use
    // of the tables it stands for.
    if (!Prepare(kDaoPrepareCommon) || !ExportResults(0, 80)) return false;
    if (!Prepare(kDaoPrepareDeviations) || !WriteTables(80, 90)) return false;
    if (!Prepare(kDaoPrepareSpelling)) return false;
    return WriteSpelling(90, 100);
}

bool CQrSimilarityToDao::WriteSpelling(int low, int high) {
    if (!m_client->CreateQuery("QRQSP", kQueryQrqsp) ||
        !m_client->CreateQuery("QR Spelling Suspected Errors (one field in line)", kQuerySpellingInLine))
        return false;
    const std::string sheet = SpreadsheetQuery(
        m_source, "SELECT DISTINCTROW QRQSP.RecordNum, QRQSP.FieldName, QRQSP.ExpectedValue", "QRQSP",
        "Value",
        ", QRQSP.Cases \tFROM QRQSP \tGROUP BY QRQSP.RecordNum, QRQSP.FieldName,QRQSP.ExpectedValue, "
        "QRQSP.Cases;");
    if (!m_client->CreateQuery("QR Spelling Suspected Errors (spreadsheet form)", sheet)) return false;

    const std::vector<CQrDaoSpellingFinding> findings = m_source.GetSpellingFindings();
    // Without findings the export counts as failed, so even the tables written before this point
    // are not published.
    if (findings.empty()) return false;
    if (!m_client->OpenOutputTable(kDaoSpelling)) return false;
    // Drops the deviations' added values, which WriteTables has written, before collecting the
    // expected spellings.
    ResetAddedValues();
    int id = 0;
    for (const CQrDaoSpellingFinding& finding : findings) {
        // The expected text is added once for a finding and shared by all its records, so a
        // finding with many records adds a single value row.
        const int expectedId = AddValue(finding.field, finding.expectedText);
        if (!m_source.HasReader() || Cancelled()) return false;
        for (const int64_t record : finding.records)
            if (!AppendDeviationRecord(++id, finding.field + 1, 0, expectedId, CapRecord(record), 0,
                                       finding.cases))
                return false;
    }
    if (!WriteFieldValues() || !Progress(low, high, 50)) return false;

    if (!m_client->OpenOutputTable(kDaoSpellingValues)) return false;
    const int fields = m_source.GetFieldCount();
    std::vector<std::string> texts;
    // The numbers start again at 1 and the loops run through findings and records in the same
    // order as above, which gives each record the id of its row in the spelling table. Skipping a
    // record in only one of the two passes would shift all later ones.
    id = 0;
    for (const CQrDaoSpellingFinding& finding : findings) {
        for (const int64_t record : finding.records) {
            ++id;
            texts.clear();
            if (!m_source.HasReader() || Cancelled() || !m_source.ReadRecordTexts(record, texts)) return false;
            for (int i = 0; i < fields; ++i)
                if (!AppendValueRecord(id, i + 1,
                                       DeviationValueText(size_t(i) < texts.size() ? texts[size_t(i)] : ""),
                                       CapRecord(record), i == finding.field ? "X" : " "))
                    return false;
        }
    }
    return Progress(low, high, 90);
}

// ---- CQrTrendRptToDao ----

bool CQrTrendRptToDao::Export() {
    if (!StartServer()) return false;
    if (!Percent(10)) return false;
    // The overview needs none of the rule tables and does not run ExportResults; it has its own
    // preparation and two tables.
    if (!Prepare(kDaoPrepareOverview)) return false;
    if (!m_client->CreateQuery("QRQ Overview", kQueryOverview)) return false;
    const std::vector<CQrDaoTrendField> fields = m_source.GetTrendFields();
    if (!m_client->OpenOutputTable(kDaoTrendFields)) return false;
    // Names and class texts go whole, whatever width the columns declare (the file keeps any length).
    for (const CQrDaoTrendField& field : fields)
        if (!WriteValueRow(field.column + 1, field.name, field.uniformity)) return false;
    if (!Percent(20)) return false;
    if (!m_client->OpenOutputTable(kDaoTrends)) return false;
    const int fieldCount = m_source.GetFieldCount();
    const int64_t records = m_source.GetRecordCount();
    for (const CQrDaoTrendField& field : fields) {
        for (size_t c = 0; c < field.classes.size(); ++c) {
            const auto& [text, count] = field.classes[c];
            // Interleaves the classes of all fields into unique ids as long as positions stay
            // below the field count: with 10 fields, class 2 of the field at position 3 gets 3 + 2
            // * 10 = 23.
            m_client->SetIntValue(0, int(field.position + int64_t(c) * fieldCount));
            m_client->SetIntValue(1, field.position + 1);
            m_client->SetTextValue(2, text.empty() ? " " : text);
            // The share of all records, from 0 to 1: 25 of 200 gives 0.125. A source without
            // records gives 0 instead of a division by zero.
            m_client->SetNumberValue(3, records > 0 ? double(count) / double(records) : 0.0);
            m_client->SetIntValue(4, CapRecord(count));
            if (!m_client->AppendOutputRecord()) return false;
        }
    }
    return Percent(20);
}

// ---- Running an export ----

bool QrRunDaoExport(QrDaoExportKind kind, const CQrDaoExportSource& source, const std::string& path,
                    CQrPercentModel* progress, const QrOutputClientFactory& factory, std::string& error) {
    std::unique_ptr<CQrPrintToDao> writer;
    switch (kind) {
        case QrDaoExportKind::Rules:
            writer = std::make_unique<CQrPrintToDao>(source, path, progress, factory);
            break;
        case QrDaoExportKind::Deviations:
        case QrDaoExportKind::SelectedDeviations: {
            auto deviations = std::make_unique<CQrDeviationsToDao>(source, path, progress, factory);
            // The choice has to be made before Export, which asks the source for the deviations of
            // that set. It is set while the pointer still has the derived type.
            deviations->SetSelectedSet(kind == QrDaoExportKind::SelectedDeviations);
            writer = std::move(deviations);
            break;
        }
        case QrDaoExportKind::Spelling:
            writer = std::make_unique<CQrSimilarityToDao>(source, path, progress, factory);
            break;
        case QrDaoExportKind::Overview:
            writer = std::make_unique<CQrTrendRptToDao>(source, path, progress, factory);
            break;
    }
    // The export becomes the database only once complete, and not while a cancel question is open: a
    // cancelled or failed export leaves the database as it was (the client drops what it wrote).
    bool done = writer->Export();
    // The client's reason has to be fetched before StopServer destroys the client. A failed
    // Publish stores its reason itself.
    if (!done) writer->TakeServerReason();
    if (done) done = progress ? progress->Complete([&] { return writer->Publish(); }) : writer->Publish();
    writer->StopServer();
    // Set after every run, whether it succeeded or not, replacing what the caller had in it.
    error = writer->GetErrorText();
    return done;
}

bool QrExportOverviewToDatabase(const CQrDaoExportSource& source, const std::string& path,
                                CQrPercentModel* progress, const QrOutputClientFactory& factory,
                                std::string& error) {
    return QrRunDaoExport(QrDaoExportKind::Overview, source, path, progress, factory, error);
}
