// What the record windows (the record browser of the report frames and the View Data list) read: one
// record's field texts by number, the record count, the fields' names and kinds, and the source text. The
// analysis context's reader answers through CQrContextRecordSource for every source kind (text and dBase
// files, ODBC, Access through the table server, the provider layer); tests put their own source in.
//
// Threading: interface thread only, while the document is not busy (no run uses the reader meanwhile).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CQr2InputResult;
class CQrField;

class IRecordSource {
public:
    virtual ~IRecordSource() = default;

    virtual uint32_t GetRecordCount() const = 0;
    // The analysis fields in field-list order: name and kind code (QrFieldKind).
    virtual int GetFieldCount() const = 0;
    virtual std::string GetFieldName(int field) const = 0;
    virtual int GetFieldKind(int field) const = 0;
    // The texts of record n (1-based) in the display form, one per field (texts is sized to the field
    // count); a value the reading could not read comes as the source holds it. A failure of the source
    // throws its exception (a database or file exception).
    virtual void ReadRecord(uint32_t n, std::vector<std::string>& texts) = 0;
    // The reader's description of the source (for ODBC its connection text).
    virtual std::string GetSourceText() const = 0;
};

// A date as "YYYY-MM-DD" from a reader's plain text of it (GetRecordFieldTexts without the display form):
// a day number where the field counts dates as numbers, else the digits of day, month and year
// (DDMMYYYY). Empty when it is neither, or when the digits name a day their month does not have.
std::string QrIsoDateOfPlainText(const CQrField& field, const std::string& plain);

// The icon of a field kind in the record windows: 1 for the two date kinds (bit 1), else 0 for a
// categorical field (bit 0), else 2 (numeric).
int QrFieldKindIconIndex(int kind);

// The record source of an analysis context: its reader, its reading target and its fields. Reads nothing
// while the context has no reader. Numbers come as the source holds them (never rounded to the reports'
// decimals), dates in the display form, values the reading could not read as the source holds them.
class CQrContextRecordSource : public IRecordSource {
public:
    explicit CQrContextRecordSource(CQr2InputResult& context) : m_context(context) {}

    bool HasReader() const;
    uint32_t GetRecordCount() const override;
    int GetFieldCount() const override;
    std::string GetFieldName(int field) const override;
    int GetFieldKind(int field) const override;
    void ReadRecord(uint32_t n, std::vector<std::string>& texts) override;
    // The values of record n as a table of typed columns takes them: numbers as the source holds them (in
    // their C form), dates as "YYYY-MM-DD" (a date that is none stays in the display form), other values as
    // ReadRecord gives them.
    void ReadRecordValues(uint32_t n, std::vector<std::string>& texts);
    std::string GetSourceText() const override;

private:
    CQr2InputResult& m_context;
    // The values of the record ReadRecord read last that the reading could not read, with their texts.
    std::vector<std::pair<size_t, std::string>> m_unread;
};
