// A fixed analysis context for the fuzz targets and their seed maker: four fields (categorical with value
// parts, numeric, split date, categorical) filled from ten fixed records, with their conditions built, so
// that stored values and conditions can name real ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/field_services.h"
#include "tests/support/fake_context.h"

namespace qrfuzz {

// Every rule-kind option on, one processor.
struct CFuzzFieldContext : qrtest::FakeFieldContext {
    CFuzzFieldContext() {
        kinds = QrRuleKinds::All();
        processors = 1;
    }
};

// Record cells that keep nothing: the fields only need somewhere to write while they are filled.
class CDiscardCells : public CQrRecordCells {
public:
    bool WriteCell(int, const void*, uint16_t) override { return true; }
    bool ReadCell(int, void*, uint16_t) const override { return false; }
};

inline void Fill(CQrField& field, CFuzzFieldContext& context, int position,
                 const std::vector<std::string>& texts) {
    field.SetStorePosition(position);
    context.records = static_cast<uint32_t>(texts.size());
    Require(field.CreateValueHashing());
    field.ResizeHashTables(context.records, context.minCases);
    for (const std::string& text : texts) {
        if (text.empty())
            field.AddMissingValue();
        else
            field.AddValueText(text);
    }
    Require(field.EndValues(context));
    CDiscardCells cells;
    for (const std::string& text : texts) field.StoreRecordText(cells, text);
    field.RebuildValueHashing(context);
    Require(field.ReleaseWorkData(context));
}

struct CFixedContext {
    CQrQualityHashedField city{"City", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField amount{"Amount", 1, QrOriginNumberOrDate, 0, 1, 1, 0};
    CQrDateField when{"When", 2, 0, 1, 1, 1};
    CQrQualityHashedField kind{"Kind", 3, QrOriginText, 0, 1, 1};
    CFuzzFieldContext context;

    CFixedContext() {
        context.fields = {&city, &amount, &when, &kind};
        context.minCases = 2;
        Fill(city, context, 0,
             {"Apple", "Apple", "Apricot", "Apricot", "Banana", "Banana", "Apex", "", "Apple", "Banana"});
        Fill(amount, context, 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
        context.minCases = 1;
        Fill(when, context, 1,
             {"24121999", "01122000", "01012000", "", "05031999", "03031999", "03042000", "02012000",
              "24121999", "01122000"});
        Fill(kind, context, 2, {"a", "b", "a", "b", "a", "b", "a", "b", "a", "b"});
        for (CQrField* f : context.fields) f->BuildConditions(context);
    }
};

inline CFixedContext& Fixed() {
    static CFixedContext* fixed = new CFixedContext;  // lives for the whole process
    return *fixed;
}

}  // namespace qrfuzz
