// The reader of an ODBC source (source type 5): one table, view or joined set of tables of a data source,
// as the analysis context's join model describes it. It opens the connection (CMainDatabase), builds the
// source description, counts the records (by a "SELECT COUNT(*)" query, or by stepping through the
// records for the spreadsheet and text drivers) with a counter box, and serves the two reading passes,
// record positioning and the record texts of the record browser and the reports through one recordset.
//
// During a pass the record count is the running record number: read as the total at the start, set to 0,
// increased after each record, and equal to the records read when the pass ends. The first pass reports
// (n / 2) x 100 / total percent, the second ((total + n) / 2) x 100 / total, so together they cover 0 to
// 100 %.
//
// One thread at a time: the context opens the source and counts, then the reading worker runs the passes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/odbc/odbc_database.h"
#include "input/database_file.h"

class QrServices;

class CSqlRelatedTableList;
struct CQrReaderRequest;

class CQrOdbc_File : public CQrDatabaseFile {
    QR_DECLARE_DYNAMIC(CQrOdbc_File)
public:
    // Opens the join model's data source with its connect string; the source name becomes the driver's
    // database name + "/\r\n" + the SELECT (with line breaks before "FROM" and "WHERE"), and the connect
    // string the completed one; both are the identity the reader reports. Throws CUserCanceledDatabase when
    // the connection did not open.
    CQrOdbc_File(CSqlRelatedTableList& tables, uint32_t reportMask);
    ~CQrOdbc_File() override;

    bool Prepare() override { return true; }
    void Close() override {}
    // Builds the columns from the join model when the list has none (saved definitions of a loaded
    // document are applied), then runs the SELECT.
    bool Open(CQrReadingTarget& target) override;
    // The record count, or -1 when the user cancelled the count.
    int64_t GetRecordCount() override;
    bool CollectFieldValues(CQrReadingTarget& target) override;
    bool StoreRecordCodes(CQrReadingTarget& target) override;
    bool GoToRecord(int64_t n) override;
    bool MoveNext(bool first) override;
    void GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) override;
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                             bool format) override;
    void GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                               const std::vector<int>& positions, uint32_t n) override;
    std::string GetSourceText() override;

    CMainDatabase& Database() { return *m_pDatabase; }
    CBaseRecordSet* Recordset() { return m_pRecordset.get(); }
    int GetOpenType() const { return m_nOpenType; }

private:
    // Replaces the recordset by a new one over the SELECT; false when it could not be opened.
    bool OpenRecordset(COdbcFieldList* list);
    int64_t CountWithDialog();
    bool Pass(CQrReadingTarget& target, bool store);
    bool PositionOn(uint32_t n);
    void FillTexts(std::vector<std::string>& entries, CQrReadingTarget& target, bool format);

    std::unique_ptr<CMainDatabase> m_pDatabase;
    std::unique_ptr<CBaseRecordSet> m_pRecordset;
    CSqlRelatedTableList& m_tables;
    COdbcFieldList* m_pList = nullptr;
    int m_nOpenType = QrOpenDynaset;
};

// The reader creator of the ODBC kind (what the analysis context calls through the reader registry).
std::unique_ptr<CQrDatabaseFile> QrCreateOdbcReader(const CQrReaderRequest& request);
// Registers it for QrReaderKind::Odbc.
// The box that counts an ODBC source's records before reading them (its help topic has this id too).
constexpr unsigned kQrOdbcCounterTemplate = 3010;

void QrRegisterOdbcReader(QrServices& services);
