// A reading target for the reader tests: a field list of real analysis fields made by the creators, an
// in-memory record table standing in for the three stores and the cursor, a record selection, and a log
// of the calls the readers make.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "input/odbc_value.h"
#include "input/reading_target.h"
#include "input/tmpfile.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/support/fake_context.h"

namespace qrtest {

// One row of the stores: (store, item) -> the cell's bytes.
class FakeRow : public CQrRecordCells {
public:
    std::map<std::pair<int, uint16_t>, std::vector<uint8_t>> cells;
    bool WriteCell(int store, const void* bytes, uint16_t item) override {
        const size_t n = store == NumbersStore ? 8 : 2;
        auto* p = static_cast<const uint8_t*>(bytes);
        cells[{store, item}] = std::vector<uint8_t>(p, p + n);
        return true;
    }
    bool ReadCell(int store, void* bytes, uint16_t item) const override {
        auto it = cells.find({store, item});
        if (it == cells.end()) return false;
        std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(bytes));
        return true;
    }
};

class FakeTarget : public CQrReadingTarget {
public:
    std::vector<std::unique_ptr<CQrField>> fields;
    std::vector<int16_t> sqlTypes;
    CQrReadingWords words;
    FakeFieldContext context;
    uint32_t recordCount = 0;
    std::vector<FakeRow> rows;
    std::set<uint32_t> excludedRecords;  // records the selection leaves out
    bool selection = false;
    int storesCreated = 0, storesRewound = 0, numberings = 0;

    FakeTarget() {
        context.maxConditions = 2;
        context.probability = 0.95;
    }

    size_t GetFieldCount() const override { return fields.size(); }
    CQrField* GetField(size_t i) override { return i < fields.size() ? fields[i].get() : nullptr; }
    void ClearColumns() override {
        fields.clear();
        sqlTypes.clear();
        context.fields.clear();
    }
    bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) override {
        const int number = static_cast<int>(fields.size());
        std::unique_ptr<CQrField> f;
        switch (creator) {
            case QrCreateDouble:
                f = std::make_unique<CQrQuantityField>(name, number, QrOriginNumberOrDate, 0, 1, 1, 0);
                break;
            case QrCreateDate:
                f = std::make_unique<CQrDateField>(name, number, 0, 1, 1, 0);
                break;
            default:
                f = std::make_unique<CQrQualityHashedField>(name, number, QrOriginText, 0, 1, 1);
                break;
        }
        f->SetDisplayName(name);
        context.fields.push_back(f.get());
        fields.push_back(std::move(f));
        sqlTypes.push_back(sqlType);
        return true;
    }
    void Add(std::unique_ptr<CQrField> f, int16_t sqlType = 1) {
        context.fields.push_back(f.get());
        fields.push_back(std::move(f));
        sqlTypes.push_back(sqlType);
    }
    int16_t GetColumnSqlType(size_t i) const override { return sqlTypes.at(i); }
    CQrReadingWords& Words() override { return words; }
    CQrFieldContext& FieldContext() override { return context; }
    uint32_t GetRecordCount() const override { return recordCount; }
    void SetRecordCount(uint32_t n) override {
        recordCount = n;
        context.records = n;
    }
    // Numbers the fields that take part: categorical ones in the codes store, the others in the numbers
    // store, each from 0 in list order.
    bool NumberSelectedFields() override {
        ++numberings;
        int codes = 0, numbers = 0, used = 0;
        for (auto& f : fields) {
            if (!TakesPart(*f) || IsExcluded(*f)) {
                f->SetStorePosition(-1);
                continue;
            }
            ++used;
            f->SetStorePosition((f->GetKind() & 1) ? codes++ : numbers++);
        }
        return used >= 2;
    }
    bool CreateTempStores() override {
        ++storesCreated;
        rows.assign(recordCount, FakeRow());
        return true;
    }
    void RewindTempStores() override { ++storesRewound; }
    bool RemapStoredCodes() override { return true; }
    CQrRecordCells& MoveToRecord(uint32_t row) override {
        if (row >= rows.size()) rows.resize(row + 1);
        return rows[row];
    }
    bool HasRecordSelection() const override { return selection; }
    bool IsRecordSelected(uint32_t record) override {
        return !selection || excludedRecords.count(record) == 0;
    }

    // The stored code of a categorical field in a row (0xFFFF when absent).
    uint16_t Code(uint32_t row, size_t field) {
        return rows.at(row).ReadCode(CQrRecordCells::CodesStore,
                                     static_cast<uint16_t>(fields[field]->GetStorePosition()));
    }
    double Number(uint32_t row, size_t field) {
        return rows.at(row).ReadNumber(static_cast<uint16_t>(fields[field]->GetStorePosition()));
    }
};

// A target over three real stores (4 numbers, 3 codes and 4 interval codes a record) and the analysis cursor;
// lending the stores (GetTempStore) lets the readers and walks reach their rows directly.
class StoreTarget : public FakeTarget {
public:
    // Four numeric items and `codes` categorical ones per record.
    StoreTarget(bool lend, uint64_t records, uint16_t codes = 3) : m_lend(lend) {
        m_files[0] = std::make_unique<CQrQuantTmpFile>(4, 8, records);
        m_files[1] = std::make_unique<CQrQualTmpFile>(codes, 2, records);
        m_files[2] = std::make_unique<CQrQualTmpFile>(4, 2, records);
        for (int s = 0; s < 3; ++s) m_stores[s] = m_files[s].get();
        m_cursor = std::make_unique<CQrOdbcValue>(m_stores, 0);
    }
    CQrRecordCells& MoveToRecord(uint32_t row) override {
        m_cursor->SetRecord(static_cast<int32_t>(row));
        return *m_cursor;
    }
    CQrTmpFile* GetTempStore(int store) override { return m_lend ? m_stores[store] : nullptr; }
    CQrTmpFile& Store(int s) { return *m_stores[s]; }
    // Every byte of records [0, records) of store s.
    std::vector<uint8_t> Bytes(int s, uint64_t records) {
        CQrTmpFile& store = Store(s);
        std::vector<uint8_t> out(static_cast<size_t>(records * store.GetRecordWidth()));
        for (uint64_t r = 0; r < records; ++r)
            std::memcpy(out.data() + r * store.GetRecordWidth(),
                        store.Locate(r * store.GetRecordWidth(), store.GetRecordWidth()),
                        store.GetRecordWidth());
        return out;
    }

private:
    bool m_lend;
    std::unique_ptr<CQrTmpFile> m_files[3];
    CQrTmpFile* m_stores[3] = {};
    std::unique_ptr<CQrOdbcValue> m_cursor;
};

}  // namespace qrtest
