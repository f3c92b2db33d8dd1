// Test support of the database readers: the context's reading target with a record selection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "input/reading_target.h"

// The context's reading target with a record selection: the listed records are left out.
class MaskedTarget : public CQrReadingTarget {
public:
    // The inner target is held by reference and must outlive this object, while the list of
    // left-out records is taken over. The list may be unsorted or hold duplicates, since it is
    // only searched.
    MaskedTarget(CQrReadingTarget& inner, std::vector<uint32_t> masked)
        : m(inner), m_masked(std::move(masked)) {}
    size_t GetFieldCount() const override { return m.GetFieldCount(); }
    CQrField* GetField(size_t i) override { return m.GetField(i); }
    void ClearColumns() override { m.ClearColumns(); }
    bool CreateColumn(QrColumnCreator c, const std::string& n, int16_t t) override {
        return m.CreateColumn(c, n, t);
    }
    int16_t GetColumnSqlType(size_t i) const override { return m.GetColumnSqlType(i); }
    CQrReadingWords& Words() override { return m.Words(); }
    COdbcFieldList* GetColumnList() override { return m.GetColumnList(); }
    CQrFieldContext& FieldContext() override { return m.FieldContext(); }
    // The count is the inner target's and is not reduced by the left-out records, so a caller has
    // to ask IsRecordSelected for each one.
    uint32_t GetRecordCount() const override { return m.GetRecordCount(); }
    void SetRecordCount(uint32_t count) override { m.SetRecordCount(count); }
    bool EndFieldValues() override { return m.EndFieldValues(); }
    bool NumberSelectedFields() override { return m.NumberSelectedFields(); }
    bool CreateTempStores() override { return m.CreateTempStores(); }
    void RewindTempStores() override { m.RewindTempStores(); }
    bool RemapStoredCodes() override { return m.RemapStoredCodes(); }
    bool ReleaseFieldWorkData() override { return m.ReleaseFieldWorkData(); }
    bool HasTempStores() const override { return m.HasTempStores(); }
    CQrRecordCells& MoveToRecord(uint32_t row) override { return m.MoveToRecord(row); }
    CQrTmpFile* GetTempStore(int store) override { return m.GetTempStore(store); }
    bool AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& stores) override {
        return m.AdoptTempStores(stores);
    }
    // True even when the list is empty; in that case IsRecordSelected accepts each record.
    bool HasRecordSelection() const override { return true; }
    // A record is selected when the search runs to the end without finding it: with {2, 5} left
    // out, 2 gives false and 3 gives true. The numbers must use the caller's own record numbering.
    // The search is linear, which suits short lists.
    bool IsRecordSelected(uint32_t record) override {
        return std::find(m_masked.begin(), m_masked.end(), record) == m_masked.end();
    }

private:
    CQrReadingTarget& m;
    std::vector<uint32_t> m_masked;
};
