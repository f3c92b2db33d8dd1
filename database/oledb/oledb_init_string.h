// Provider initialization strings ("Provider=...;Data Source=...;...") and the provider facts that follow
// from them, for the provider layer that stands in for OLE DB.
//
// Syntax read and written: "name=value" entries separated by ";"; names compared ignoring case; a value
// may be enclosed in '"' or '\'' with that quote doubled inside; a value holding ";", a quote or outer
// blanks is written in '"' with '"' doubled. An ODBC connect string inside "Extended Properties" follows the
// ODBC rules (braced values with "}" doubled).
//
// The password ("Password", "Jet OLEDB:Database Password", and "PWD" inside the extended properties) stays in
// memory only: GetStorableText() leaves it out, and that is the only text that may reach a document, the
// profile, a log or a message.
//
// Plain values and pure functions: safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/exceptions.h"

// Raised for a provider string that cannot be read and for every failed provider call; the text is the
// message shown to the user.
class COleDbException : public CDBException {
public:
    explicit COleDbException(const std::string& message, long code = 0)
        : CDBException(message, code), m_hr(code) {}
    long m_hr;  // failure code (0x800704C7: cancelled)
};

// The built-in spreadsheet driver: named like the Windows driver so that stored connection strings and the
// chooser's driver rules keep working; served by the provider layer, not by unixODBC.
inline constexpr const char* kQrSpreadsheetDriver = "Microsoft Excel Driver (*.xls, *.xlsx)";

class COleDbInitString {
public:
    struct Entry {
        std::string name;
        std::string value;
    };

    // Reads a provider string; throws COleDbException naming the fault for an unclosed quote, text after a
    // closing quote or an entry without "=".
    static COleDbInitString Parse(const std::string& text);

    // The string with every entry (password included): for the connection itself only.
    std::string GetText() const;
    // The string without the password entries: what may be stored or shown.
    std::string GetStorableText() const;

    // The value of an entry (name ignoring case); empty when absent.
    std::string Get(const std::string& name) const;
    bool Has(const std::string& name) const;
    // Replaces the first entry of that name (ignoring case) or appends one.
    void Set(const std::string& name, const std::string& value);
    void Remove(const std::string& name);

    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The backend that serves a provider string.
enum class QrOleDbBackend {
    Odbc,         // MSDASQL over unixODBC
    Spreadsheet,  // MSDASQL naming the built-in spreadsheet driver
    Jet,          // Jet / ACE providers over the Jet library and its SQLite bridge
    Unknown,
};

QrOleDbBackend QrGetOleDbBackend(const COleDbInitString& init);

// The provider's file name as the data source information reports it (upper case): "MSDASQL.DLL" for ODBC
// and spreadsheets, "MSJETOLEDB40.DLL", "ACEOLEDB.DLL" or "MSJTOR35.DLL" for the Jet and ACE providers;
// empty for an unknown provider.
std::string QrGetProviderFileName(const COleDbInitString& init);

// The file a spreadsheet or Jet string names (DBQ of the extended properties, or "Data Source").
std::string QrGetProviderFilePath(const COleDbInitString& init);

// The stored form of a workbook source:
// Provider=MSDASQL.1;Extended Properties="DRIVER={<spreadsheet driver>};DSN=;DBQ=<path>", the path braced
// when it holds ";", "{" or "}", followed by ";SKIPROWS=<n>" when rows stand before the field names.
std::string QrWorkbookInitString(const std::string& path, uint32_t skipRows = 0);
// The rows before the field names of every sheet a workbook's initialization string names (SKIPROWS of its
// extended properties; 0 without).
uint32_t QrWorkbookSkipRows(const COleDbInitString& init);

// The provider string of an Access file: the ACE provider for a path longer than 6 characters ending in
// ".accdb" (any case), else Jet 4.0; user "Admin" and the password (empty: none).
std::string QrAccessInitString(const std::string& path, const std::string& password);

// Identifier quote characters of a connection: the provider's literal when it gives one, else decided by
// the DBMS name and the provider file name; both stay unchanged when nothing decides.
void QrOleDbQuoteCharacters(const std::optional<std::string>& literalQuote, const std::string& dbmsName,
                            const std::string& providerFile, std::string& prefix, std::string& suffix);

// Column category (0 binary, 1 yes/no, 2 byte, 3 currency, 4 date, 5 double, 6 long, 7 short, 8 float,
// 9 text, 10 eight-byte whole number) of a provider data type number.
int QrOleDbColumnCategory(int providerType);
// Source column kind (0 yes/no, 1 number, 2 text, 3 date) of a column category; byte and currency are text.
int QrOleDbSourceKind(int category);

// One provider error record.
struct QrOleDbErrorRecord {
    std::string source;
    std::string description;
};
// "Source " + source + " : \n" + description for every record, run together; "Unspecified error" when
// there is none.
std::string QrOleDbErrorMessage(const std::vector<QrOleDbErrorRecord>& records);

// The separator between a table and its schema and between a schema or catalog and the source.
inline constexpr const char* kQrOleDbSeparator = " :: ";

// Splits a table display name "name :: schema" by the first schema of the list (in order) it ends with;
// leaves both unchanged when none matches. Answers whether one matched.
bool QrOleDbFindTable(std::string& displayName, std::string& schema, const std::vector<std::string>& schemas);

// The source entries of a connection: with one or no schema the label alone (schema ""), with several
// "All Schemas :: label" then "schema :: label" per schema. The label is the data source name (the DBMS
// name when that is empty), preceded by catalog + " :: " when the catalog is not empty. tableSchemas and
// viewSchemas are the schemas of the listed tables and views, in listing order.
struct QrOleDbSourceEntries {
    std::vector<std::string> displayNames;
    std::vector<std::string> entrySchemas;  // "" for the whole connection
    std::vector<std::string> schemaList;    // distinct schemas; one empty entry when there is none
};
QrOleDbSourceEntries QrOleDbBuildSourceEntries(const std::string& catalog, const std::string& dataSourceName,
                                               const std::vector<std::string>& tableSchemas,
                                               const std::vector<std::string>& viewSchemas);
