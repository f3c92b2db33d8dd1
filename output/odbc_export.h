// COdbcExport writes one table of text rows into an .xlsx workbook (libxlsxwriter, constant memory) or into
// a table of an ODBC data source (unixODBC): the caller names the table, declares the columns with a name
// and a type text each, then sets the values of one row at a time and writes it.
//
// Type texts are classified by their content, in this order: containing "yy" a date column, "0.0" a number
// column, "Str" a text column, anything else (the empty text too) an integer column.
//
// Into a data source the writer drops an earlier table of the same name, creates the table with column
// types chosen by the database product (a product of no type table of its own, SQLite or PostgreSQL, gets
// TIMESTAMP, DOUBLE PRECISION, INTEGER and TEXT; text columns are of an unbounded type everywhere, so no
// value is ever stored cut; integer columns are of the 64-bit integer type the driver's type table names,
// else its 32-bit one) and inserts every row through one prepared INSERT
// whose values are bound parameters of the columns' types (so a value never changes the statement).
// The whole table is one transaction, committed by Close: an export abandoned before (a cancel, a failure,
// the object destroyed without Close) leaves the data source as it was, the earlier table included. Where
// the product cannot roll back the creation of tables, the table is written under a working name
// (the name + "_new") and put in the place of the earlier table by Close. A failing row shows
// "<row>: <driver message>\nSQL:\n<statement>" with OK (go on) and Cancel (stop); a driver that reports
// a value stored cut fails the row. Into a workbook the sheet is named after the table, numbers are number
// cells and dates date cells shown "yyyy-mm-dd" (with the time when they have one); a row outside the
// sheet's limits fails the same way, and a value longer than a cell holds stops the export with a message
// naming its field and row (nothing is written cut). A number in an integer column that is not whole, or
// beyond what the column holds, stops the export the same way (nothing is rounded).
//
// Interface thread only (the boxes go through the message sink, the data-source choice through the chooser
// the application installs).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>


// The column kinds of the type texts.
enum class QrExportColumnKind { Date, Number, Text, Integer };
QrExportColumnKind QrExportColumnKindOf(const std::string& typeText);

// The two replacement sets of names (32 characters each, the last a blank): the first for table names and
// the column names of the statements, the second for the column names of Access files.
extern const char kQrExportNameChars[];
extern const char kQrExportAccessNameChars[];
// Every character of text found in chars replaced by "_".
std::string QrExportCleanName(const std::string& text, const char* chars);
// The text cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string QrExportCut(const std::string& text, size_t limit);

// Where the rows go: the data source's or the workbook's side of the export.
class QrServices;

// The integer column type a driver offers: its name as the driver's type table gives it, and how many bits
// its values have (64, else 32). An empty name when the driver offers none.
struct QrExportIntegerType {
    std::string name;
    int bits = 0;
};

class CQrExportTableWriter {
public:
    virtual ~CQrExportTableWriter() = default;
    // The product name and the identifier quote of the target ("" for a workbook).
    virtual std::string GetProductName() const = 0;
    virtual std::string GetQuote() const = 0;
    // The integer type the integer columns are made of; none (the product's usual type) by default.
    virtual QrExportIntegerType GetIntegerType() const { return {}; }
    // Drops an earlier table of the name; errors are ignored (a missing table is normal).
    virtual void DropTable(const std::string& statement) = 0;
    // Creates the table and gets ready for rows: the create statement, the insert statement with one
    // marker per column, the column names and kinds. False with the driver's message on failure.
    virtual bool BeginTable(const std::string& createStatement, const std::string& insertStatement,
                            const std::vector<std::string>& names,
                            const std::vector<QrExportColumnKind>& kinds, std::string& error) = 0;
    // One row; a null entry (has[i] false) is NULL. A number a text column's cell holds (numbers[i]) is
    // written as a number where cells have kinds of their own (a workbook); a data source takes the
    // number's C form.
    // False with the driver's message on failure.
    virtual bool InsertRow(const std::vector<std::string>& values, const std::vector<bool>& has,
                           const std::vector<std::optional<double>>& numbers, std::string& error) = 0;
    // Commits what is written and closes; false with the message when that fails.
    virtual bool Finish(std::string& error) = 0;
    // Whether a rollback undoes the drop and the creation of tables too (else the table is written under
    // a working name and put in the place of the earlier one at the end).
    virtual bool RollsBackTables() const { return true; }
    // Runs one statement and commits it; false with the driver's message.
    virtual bool Execute(const std::string& /*statement*/, std::string& /*error*/) { return true; }
    // Undoes everything since the last commit.
    virtual void Rollback() {}
};

// The ODBC writer over a connect string (its own environment and connection).
std::unique_ptr<CQrExportTableWriter> QrOpenOdbcTableWriter(const std::string& connect, std::string& error);
// The workbook writer: one sheet named `sheet` in the file at path.
std::unique_ptr<CQrExportTableWriter> QrOpenXlsxTableWriter(const std::string& path, const std::string& sheet,
                                                            std::string& error);

// The data-source choice of an ODBC export, through the chooser of `services` (QrServices::odbcExportSource,
// the application's dialog listing the data sources): a connect string, empty when the user cancelled or
// there is no chooser.
std::string QrChooseOdbcExportSource(QrServices& services);

class COdbcExport {
public:
    // The workbook kinds (".xls", ".xlsb" and ".xlsx", compared exactly) are written as .xlsx (a ".xls" or
    // ".xlsb" path gets the ".xlsx" ending); every other extension is a data source the user picks.
    COdbcExport(const std::string& path, const std::string& extension);
    virtual ~COdbcExport();
    COdbcExport(const COdbcExport&) = delete;
    COdbcExport& operator=(const COdbcExport&) = delete;

    // 0 when the target is open, 1 when it is not (a cancelled choice, a refused connection; the reason
    // is in GetError()).
    int Open();
    // Opens on a writer made by the caller (tests and the benchmark).
    int OpenWith(std::unique_ptr<CQrExportTableWriter> writer);

    void SetColumnCount(int n);
    // A unique column name: one equal to an earlier name once both are cleaned, ignoring ASCII case,
    // becomes "%s_%d" with the first free number.
    void SetColumnName(int i, const std::string& name);
    void SetColumnType(int i, const std::string& typeText);
    // The value is kept whole, whatever its length. The values of number
    // and integer columns are numbers in their C form ("-1234.5"), those of date columns "YYYY-MM-DD"
    // with an optional " HH:MM:SS"; a value of another form is written as a text where the target allows
    // (a date that is none, such as "2021-02-30", is a text cell in a workbook and NULL in a data source's
    // timestamp column, as an empty date is).
    // A number of an integer column is written in its integer form ("3.0" as "3").
    void SetValue(int i, const std::string& text);
    // A value of a text column that is a number too (an expected value that a formula gives): a number
    // cell in a workbook, the number's C form ("30140.26", not the grouped text) in a data source.
    void SetTextNumber(int i, const std::string& text, double number);
    // Writes the current row over the first n columns (all when n is negative); the first call creates the
    // table. 0 to go on, 1 to stop.
    int WriteRow(int n = -1);
    // Commits and closes; false when that fails (the message in GetError()).
    bool Close();
    // Ends without committing: a data source keeps nothing of this export (a workbook is closed as it
    // stands; its caller writes it under a partial name).
    void Abandon();

    void SetTableName(const std::string& name) { m_tableName = name; }
    // How the messages of a failing row name the row being built ("record 120"); "row N" when empty.
    void SetRowName(const std::string& name) { m_rowName = name; }
    // The connect string of a data-source export, which the caller asks the user for
    // (QrChooseOdbcExportSource); Open with an empty one is cancelled.
    void SetConnectString(const std::string& connect) { m_connect = connect; }
    const std::string& GetPath() const { return m_path; }
    bool IsWorkbook() const { return m_bWorkbook; }
    const std::string& GetTableName() const { return m_tableName; }
    const std::string& GetColumnName(int i) const { return m_names.at(static_cast<size_t>(i)); }
    const std::string& GetError() const { return m_error; }
    // Whether Open found no data source because the user cancelled the choice.
    bool IsCancelled() const { return m_bCancelled; }
    const std::string& GetCreateStatement() const { return m_create; }
    const std::string& GetInsertStatement() const { return m_insert; }
    int GetRowsWritten() const { return m_nRows; }
    // The SQL type of a column kind for a product.
    static std::string SqlType(const std::string& product, QrExportColumnKind kind,
                               const std::string& typeText);

private:
    // The integer form of an integer column's value ("-12" for "-12.0"), the value itself when it is no
    // number; false when it is a number that is not whole or beyond m_integerBits.
    bool IntegerForm(const std::string& value, std::string& integer) const;
    // How the messages name the row being built (its 0-based number `row` when no name is set).
    std::string RowName(int row) const;
    // The box of a failed row: OK goes on (true), Cancel stops.
    static bool AskGoOn(const std::string& error, const std::string& statement);
    // The statement that drops an earlier object of the name.
    std::string DropStatement(const std::string& table) const;

    std::string m_path;
    bool m_bWorkbook = false;
    std::string m_tableName;
    // The name the rows are written under: the table name, or the working name where the product cannot
    // roll back the creation of tables.
    std::string m_writeTable;
    std::string m_connect;
    std::vector<std::string> m_values;
    std::vector<std::string> m_names;
    std::vector<std::string> m_types;
    std::vector<QrExportColumnKind> m_kinds;  // of m_types
    std::vector<std::optional<double>> m_numbers;
    // The values of the row being written as the writer takes them.
    std::vector<std::string> m_rowValues;
    std::vector<bool> m_rowHas;
    std::vector<std::optional<double>> m_rowNumbers;
    std::unique_ptr<CQrExportTableWriter> m_writer;
    std::string m_error;
    std::string m_create;
    std::string m_insert;
    std::string m_rowName;
    int m_nRows = 0;
    // The bits of the integer columns' values (53 in a workbook, whose numbers are doubles).
    int m_integerBits = 32;
    bool m_bTableReady = false;
    bool m_bCancelled = false;
};
