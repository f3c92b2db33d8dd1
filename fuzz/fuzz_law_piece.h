// The fixed setting of the formula-law piece fuzz target and its seed maker: four fields (three numeric
// at columns 0 to 2, one categorical at column 3) and a stand-in law for every formula type code that has
// no registered creator, so that the piece reader can be driven before and after the concrete laws are
// linked in. The stand-in reads a formula part of two doubles and the condition words, and keeps a
// value-range table of two entries.
#pragma once

#include <cstdint>
#include <memory>

#include "common/archive.h"
#include "laws/law.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"

namespace qrfuzz {

class CStandInFormulaLaw : public CQrQuantityLaw {
public:
    CStandInFormulaLaw(uint16_t type, CQrQuantityField* y, CQrQuantityField* x)
        : CQrQuantityLaw(y, x), m_type(type), m_ranges(2) {}

    uint16_t GetType() const override { return m_type; }
    int TestRecord(const CQrRecordContext&) override { return 1; }
    int EndPass(int) override { return 1; }
    int IsSameFormula(const CQrQuantityLaw&) const override { return 0; }
    int PredictValue(const CQrRecordContext&, double&) override { return 0; }
    void SerializeFormula(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_first << m_second;
        else
            ar >> m_first >> m_second;
        SerializeConditionWords(ar);
    }
    CIntervalTable* GetValueRanges() override { return QrIsMultiLawType(m_type) ? nullptr : &m_ranges; }

    static std::unique_ptr<CQrGeneralLaw> Create(const CQrLawCreateArgs& args) {
        auto* y = dynamic_cast<CQrQuantityField*>(args.resultField);
        auto* x = dynamic_cast<CQrQuantityField*>(args.argumentField);
        if (!y || !x) return nullptr;
        return std::make_unique<CStandInFormulaLaw>(args.type, y, x);
    }

private:
    uint16_t m_type;
    double m_first = 0;
    double m_second = 0;
    CIntervalTable m_ranges;
};

struct CLawFields {
    CLawFields() {
        for (uint16_t type = 0; type < 0x200; ++type)
            if (QrIsFormulaLawType(type) && !QrFindLawCreator(type))
                QrRegisterLawType(type, &CStandInFormulaLaw::Create);
    }
    CQrField* At(int column) {
        switch (column) {
            case 0:
                return &a;
            case 1:
                return &b;
            case 2:
                return &c;
            case 3:
                return &kind;
            default:
                return nullptr;
        }
    }
    CQrQuantityField a{"a", 0, 1, 0, 1, 1, 1};
    CQrQuantityField b{"b", 1, 1, 0, 1, 1, 1};
    CQrQuantityField c{"c", 2, 1, 0, 1, 1, 2};
    CQrQualityHashedField kind;
};

inline CLawFields& LawFields() {
    static CLawFields fields;
    return fields;
}

}  // namespace qrfuzz
