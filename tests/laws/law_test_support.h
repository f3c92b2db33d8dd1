// Test stand-ins for the law tests: numeric fields, a linear formula law with two value-range entries,
// and a scoped registration of its creator under a type code.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "laws/law.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"

namespace qrtest {

inline std::unique_ptr<CQrQuantityField> MakeNumber(const std::string& name, int column, int subtype = 1) {
    return std::make_unique<CQrQuantityField>(name, column, 1, 0, 1, 1, subtype);
}

// y = slope * x + intercept, with a value-range entry for y, then x; its type code may be set to stand in for
// another formula law.
class TestLinearLaw : public CQrQuantityLaw {
public:
    TestLinearLaw(CQrQuantityField* y, CQrQuantityField* x, double slopeValue = 0, double interceptValue = 0)
        : CQrQuantityLaw(y, x), slope(slopeValue), intercept(interceptValue), valueRanges(2) {
        valueRanges.SetEntry(0, y ? y->GetStorePosition() : 0, y ? y->GetEmptyAsValue() : 0, 0, 0);
        valueRanges.SetEntry(1, x ? x->GetStorePosition() : 0, x ? x->GetEmptyAsValue() : 0, 0, 0);
    }
    ~TestLinearLaw() override { ++destroyed; }

    uint16_t GetType() const override { return type; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int IsSameFormula(const CQrQuantityLaw&) const override { return 0; }
    int PredictValue(const CQrRecordContext& record, double& value) override {
        if (!record.numbers || !argumentField) return 0;
        value = slope * record.Number(argumentField->GetStorePosition()) + intercept;
        return 1;
    }
    void SerializeFormula(CArchive& ar) override {
        if (ar.IsStoring())
            ar << slope << intercept;
        else
            ar >> slope >> intercept;
        SerializeConditionWords(ar);
    }
    CIntervalTable* GetValueRanges() override { return &valueRanges; }

    static std::unique_ptr<CQrGeneralLaw> Create(const CQrLawCreateArgs& args) {
        auto* y = dynamic_cast<CQrQuantityField*>(args.resultField);
        auto* x = dynamic_cast<CQrQuantityField*>(args.argumentField);
        if (!y || !x) return nullptr;
        return std::make_unique<TestLinearLaw>(y, x);
    }

    uint16_t type = QrLawLinear;  // tests of other kinds' handling set 33 or 34
    double slope;
    double intercept;
    CIntervalTable valueRanges;
    static inline int destroyed = 0;
};

// Registers a creator for the life of the object and puts back the one registered before.
class ScopedLawType {
public:
    ScopedLawType(uint16_t type, CQrLawCreator creator) : m_type(type), m_previous(QrFindLawCreator(type)) {
        QrRegisterLawType(type, creator);
    }
    ~ScopedLawType() { QrRegisterLawType(m_type, m_previous); }
    ScopedLawType(const ScopedLawType&) = delete;
    ScopedLawType& operator=(const ScopedLawType&) = delete;

private:
    uint16_t m_type;
    CQrLawCreator m_previous;
};

// The bytes a storing archive writes.
template <class Write>
std::vector<uint8_t> StoreBytes(Write write) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        write(ar);
        ar.Close();
    }
    return stream.GetData();
}

}  // namespace qrtest
