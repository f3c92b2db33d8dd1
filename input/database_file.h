// The base of every data-source reader (dBase, text, and the database readers): the source name, the
// state word of the last failure, the error reporter, the record count and the progress scaling, and the
// one algorithm that drives a reading: ReadSelectedFields reads the fields that take part in batches, so
// that the value dictionaries under construction never need much more than 1 GB of hash tables at once.
//
// A reader is made by the analysis context for one source. The reading runs on one worker thread; the
// reader, the fields and the stores are then used by that thread alone, and progress and cancel reach the
// interface only through the lent progress dialog.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/file_error.h"
#include "common/object.h"
#include "common/progress.h"
#include "input/reading_target.h"
#include "input/source_type.h"

// Records of a block of the text and dBase readers' passes: enough for the workers to run long between two
// waits, few enough that the two blocks in flight stay small.
constexpr uint32_t kReadingBlockRecords = 16384;

class CQrDatabaseFile : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrDatabaseFile)
public:
    // The bound of the hash tables of one batch: the field that crosses it still joins the batch.
    static constexpr uint64_t kBatchBytes = 1073741822;
    // State words.
    static constexpr uint32_t kStateRecordCountChanged = 256;

    CQrDatabaseFile(std::string sourceName, uint32_t reportMask);
    ~CQrDatabaseFile() override;

    // ---- what each reader provides ----------------------------------------------------------------------
    // Makes the source ready (opens the file); false with the state word set when it cannot.
    virtual bool Prepare() { return false; }
    virtual void Close() {}
    // Fills the target's field list with one column per source column; false when the source cannot be read.
    virtual bool Open(CQrReadingTarget& /*target*/) { return false; }
    // Records of the source, -1 when the count cannot be given.
    virtual int64_t GetRecordCount() { return -1; }
    // Second pass: every field with a store position writes its stored value of every record.
    virtual bool StoreRecordCodes(CQrReadingTarget& /*target*/) { return false; }
    // First pass: every field that takes part and is not excluded gets the value of every record.
    virtual bool CollectFieldValues(CQrReadingTarget& /*target*/) { return false; }
    // Record browser and reports: record numbers are 1-based and count the records the passes read.
    virtual bool GoToRecord(int64_t /*n*/) { return false; }
    virtual bool MoveNext(bool /*first*/) { return false; }
    // The texts of record n, one per column, into entries.
    virtual void GetRecordTexts(std::vector<std::string>& /*entries*/, CQrReadingTarget& /*target*/,
                                uint32_t /*n*/) {}
    // The texts of record n made presentable per field (dates and numbers in the display form when
    // `format` is set).
    virtual void GetRecordFieldTexts(std::vector<std::string>& /*entries*/, CQrReadingTarget& /*target*/,
                                     uint32_t /*n*/, bool /*format*/) {}
    // The fields of record n whose values the reading could not read (a date that is none, a number that is
    // none: the analysis took them for empty), each with its value as the source holds it, in field order.
    // The record windows show these texts in place of what the reading made of the values. A reader whose
    // every value reads as what the source holds gives none.
    virtual void GetUnreadFieldTexts(std::vector<std::pair<size_t, std::string>>& unread,
                                     CQrReadingTarget& /*target*/, uint32_t /*n*/) {
        unread.clear();
    }
    // Whether the display form of GetRecordFieldTexts differs from the form as read only in number fields
    // (kind & 1 == 0) and date fields: a record without other such fields is then read once.
    virtual bool FormatsOnlyNumbersAndDates() const { return false; }
    // The texts of the categorical fields of record n whose store positions are listed, in that order.
    virtual void GetSelectedFieldTexts(std::vector<std::string>& /*out*/, CQrReadingTarget& /*target*/,
                                       const std::vector<int>& /*positions*/, uint32_t /*n*/) {}
    // The source description of the reports.
    virtual std::string GetSourceText() { return {}; }
    // After Prepare: whether the source was changed since the definition it was opened with was made (a
    // text file written to since), so that results made from it are not its results.
    virtual bool ChangedSinceDefined() const { return false; }
    // Reads every field that takes part, batch by batch (see the class comment).
    virtual bool ReadSelectedFields(CQrReadingTarget& target);

    // ---- shared -----------------------------------------------------------------------------------------
    // Passes percent × scale + offset (truncated) to the lent dialog; true without one, false once cancelled.
    bool StepProgress(int percent);
    // Reports the state word for the source name; true when the user chose Retry.
    bool ReportFileError(bool retryAllowed);
    // The state word of a file exception's cause: its file-error kind (CODBCError::KindFromFileCause).
    void SetStateFromCause(int cause);
    void SetStateFromException(const CFileException& e) { SetStateFromCause(e.m_cause); }

    // A database reader: the source's name and definition as its connection gave them, into `identity` (its
    // type stays); false for a reader that reports none.
    bool GetIdentity(QrSourceIdentity& identity) const {
        if (!m_bReportsIdentity) return false;
        identity.name = m_strReportedName;
        identity.definition = m_strReportedDefinition;
        return true;
    }
    void SetReportedIdentity(const std::string& name, const std::string& definition) {
        m_strReportedName = name;
        m_strReportedDefinition = definition;
        m_bReportsIdentity = true;
    }

    void SetProgressDialog(CQrNullPercentDialog* dialog) { m_pProgress = dialog; }
    const std::string& GetSourceName() const { return m_strSourceName; }
    uint32_t GetStateWord() const { return m_nState; }
    void SetStateWord(uint32_t state) { m_nState = state; }
    uint32_t GetStoredRecordCount() const { return m_nRecordCount; }
    // The analysis context's record count given back after the records were browsed.
    void RestoreRecordCount(uint32_t count) { m_nRecordCount = count; }
    double GetProgressScale() const { return m_dProgressScale; }
    double GetProgressOffset() const { return m_dProgressOffset; }
    void SetProgressScaling(double scale, double offset) {
        m_dProgressScale = scale;
        m_dProgressOffset = offset;
    }

private:
    bool m_bReportsIdentity = false;
    std::string m_strReportedName;
    std::string m_strReportedDefinition;

protected:
    std::string m_strSourceName;
    uint32_t m_nState = 0;
    CODBCError m_reporter;
    uint32_t m_nRecordCount = 0;
    double m_dProgressScale = 1.0;
    double m_dProgressOffset = 0.0;
    CQrNullPercentDialog* m_pProgress = nullptr;
    // While StoreRecordCodes runs for the first batch of ReadSelectedFields: the stores were made for this
    // reading and no cell of them was written yet, so a block's rows start as zeros (CQrBlockCells::Prepare).
    bool m_bStoresUnwritten = false;
};
