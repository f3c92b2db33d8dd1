// The reader of a dBase table (source type 1): opens the file read-only with retry on file errors, makes
// one column per field of type C, D, F, N or L through the target's column creators, reads the records in
// the two passes (deleted records skipped and counted) and gives the texts of one record to the record
// browser and the reports, where record numbers count only the records that are not deleted.
//
// One thread at a time (the reading worker, or the interface thread for the browser).
#pragma once

#include <string>
#include <vector>

#include "input/database_file.h"
#include "input/dbase_file.h"

class CQrDB_File : public CQrDatabaseFile {
    QR_DECLARE_DYNAMIC(CQrDB_File)
public:
    CQrDB_File(std::string sourceName, uint32_t reportMask);
    ~CQrDB_File() override;

    bool Prepare() override;
    void Close() override;
    // Makes the columns. A file cut short (fewer records than its header announces, or a partial last
    // record) is warned of in a box naming how many records are read of how many are expected.
    bool Open(CQrReadingTarget& target) override;
    int64_t GetRecordCount() override;
    bool CollectFieldValues(CQrReadingTarget& target) override;
    bool StoreRecordCodes(CQrReadingTarget& target) override;
    // n counts every record of the file here.
    bool GoToRecord(int64_t n) override;
    bool MoveNext(bool first) override;
    void GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) override;
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                             bool format) override;
    void GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                               const std::vector<int>& positions, uint32_t n) override;
    // Always false for the record buffer of a pass: the deleted-record test of the file's records.
    bool IsDeletedRecord(const std::string& rec) const { return CQrDbaseTable::IsDeletedRecord(rec); }

    const CQrDbaseTable& Table() const { return m_table; }
    // Workers of the reading passes (0: QrReadingWorkerCount, fewer on a small table).
    void SetWorkerCount(unsigned n) { m_workers = n; }
    // Records of a block of the passes (the workers' share between two waits).
    void SetBlockRecords(uint32_t n) { m_blockRecords = n == 0 ? 1 : n; }

    // The position buffer of GoToRecord / MoveNext (the last record read).
    const std::string& RecordBuffer() const { return m_record; }
    // The deleted-record bookkeeping of the last second pass.
    uint32_t DeletedCount() const { return m_table.DeletedCount(); }
    uint32_t FirstDeleted() const { return m_table.FirstDeleted(); }
    uint32_t LastDeleted() const { return m_table.LastDeleted(); }

private:
    bool EnsureOpen();
    void WarnWhenCutShort() const;
    // The text of column c as a pass hands it to field f.
    std::string PassText(std::string_view rec, const CQrDbfColumn& c, const CQrField& f,
                         int16_t sqlType) const;
    // The text of column c for the browser.
    std::string DisplayText(const std::string& rec, const CQrDbfColumn& c, const CQrField* f,
                            bool format) const;
    bool FindRecord(uint32_t n);

    CQrDbaseTable m_table;
    std::string m_record;
    uint32_t m_nextFileRecord = 0;  // for MoveNext
    unsigned m_workers = 0;
    uint32_t m_blockRecords = kReadingBlockRecords;
};
