/*
 * Reads a data source in batches of fields, each with two passes over the records: the reader's
 * CollectFieldValues gathers the values, then its StoreRecordCodes writes the codes, which are
 * remapped before the fields' work data is released. Exclusion flags and store positions on the
 * target's fields tell both passes which fields belong to the batch. The progress scale and offset
 * turn the percentage of each batch into one of the whole reading.
 */
#include "input/database_file.h"

#include <cmath>

QR_IMPLEMENT_DYNAMIC(CQrDatabaseFile, CQrObject)

CQrDatabaseFile::CQrDatabaseFile(std::string sourceName, uint32_t reportMask)
    : m_strSourceName(std::move(sourceName)), m_reporter(reportMask) {}

CQrDatabaseFile::~CQrDatabaseFile() = default;

bool CQrDatabaseFile::StepProgress(int percent) {
    if (!m_pProgress) return true;
    // With four fields to read, one done and two in this batch, the scale is 0.5 and the offset
    // 25, so 50 percent of the batch shows as 50.
    const double scaled = static_cast<int8_t>(percent) * m_dProgressScale + m_dProgressOffset;
    return m_pProgress->SetPercent(static_cast<int>(std::trunc(scaled)));
}

bool CQrDatabaseFile::ReportFileError(bool retryAllowed) {
    return m_reporter.ReportFileError(m_nState, m_strSourceName, retryAllowed);
}

void CQrDatabaseFile::SetStateFromCause(int cause) {
    m_nState = CODBCError::KindFromFileCause(cause);
}

namespace {

// Restores the progress scaling however the reading ends.
class CProgressScalingGuard {
public:
    explicit CProgressScalingGuard(CQrDatabaseFile& f)
        : m_file(f), m_scale(f.GetProgressScale()), m_offset(f.GetProgressOffset()) {}
    ~CProgressScalingGuard() { m_file.SetProgressScaling(m_scale, m_offset); }

private:
    CQrDatabaseFile& m_file;
    double m_scale, m_offset;
};

}  // namespace

bool CQrDatabaseFile::ReadSelectedFields(CQrReadingTarget& target) {
    m_nRecordCount = target.GetRecordCount();
    CProgressScalingGuard guard(*this);
    const size_t n = target.GetFieldCount();
    uint32_t u = 0;
    for (size_t i = 0; i < n; ++i)
        if (target.GetField(i) && CQrReadingTarget::TakesPart(*target.GetField(i))) ++u;
    target.Words().resumeColumn = 0;
    target.Words().resumeImported = -1;
    const uint32_t minCases = target.FieldContext().Thresholds().minCases;

    auto excludeAll = [&](size_t from, size_t to, bool on) {
        for (size_t i = from; i < to; ++i)
            if (CQrField* f = target.GetField(i)) CQrReadingTarget::SetExcluded(*f, on);
    };

    size_t s = 0;
    uint32_t readBefore = 0;
    bool firstBatch = true;
    while (s < n) {
        excludeAll(0, s, true);
        uint64_t accumulated = 0;
        size_t e = s;
        uint32_t k = 0;
        // The sum is tested before a field is added, so even a field larger than the bound gets
        // read, in a batch that ends with it.
        while (e < n && accumulated <= kBatchBytes) {
            CQrField* f = target.GetField(e);
            if (f && CQrReadingTarget::TakesPart(*f)) {
                CQrReadingTarget::SetExcluded(*f, false);
                if (!f->CreateValueHashing()) return false;
                accumulated += f->GetHashMemorySize(m_nRecordCount, minCases);
                f->ResizeHashTables(m_nRecordCount, minCases);
                ++k;
            }
            ++e;
        }
        if (k == 0) break;
        excludeAll(e, n, true);
        m_dProgressOffset = 100.0 * readBefore / u;
        m_dProgressScale = static_cast<double>(k) / u;

        if (!CollectFieldValues(target)) return false;
        // The first pass can change m_nRecordCount, so the target gets it back before the second
        // pass.
        target.SetRecordCount(m_nRecordCount);
        if (!target.EndFieldValues()) return false;

        // The numbering must see the fields of all batches. Those outside this batch lose their
        // position again below, which keeps StoreRecordCodes from writing them.
        excludeAll(0, n, false);
        if (!target.NumberSelectedFields()) return false;
        if (firstBatch) {
            if (!target.CreateTempStores()) return false;
        } else {
            target.RewindTempStores();
        }
        for (size_t i = 0; i < n; ++i) {
            if (i >= s && i < e) continue;
            if (CQrField* f = target.GetField(i)) {
                f->SetStorePosition(-1);
                CQrReadingTarget::SetExcluded(*f, true);
            }
        }
        // Clears the flag on the failing returns below as well.
        struct Unwritten {
            bool& flag;
            ~Unwritten() { flag = false; }
        } unwritten{m_bStoresUnwritten};
        m_bStoresUnwritten = firstBatch;
        if (!StoreRecordCodes(target)) return false;
        if (!target.RemapStoredCodes()) return false;
        if (!target.ReleaseFieldWorkData()) return false;
        readBefore += k;
        firstBatch = false;
        s = e;
    }
    // The batches left other fields at position -1, so a last numbering covers them all.
    excludeAll(0, n, false);
    return target.NumberSelectedFields();
}
