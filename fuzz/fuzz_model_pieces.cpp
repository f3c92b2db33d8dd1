// Fuzz target: the field and condition pieces of a document, read against a fixed analysis context.
//
// The first byte chooses what the rest is read as: the values piece of a fresh field of one of the four
// kinds (categorical, numeric, date, date number), the base piece of one of them, or a run of stored
// conditions (conjunctions of field conditions) looked up in the context's fields. The context holds four
// fields whose values and conditions were built from a few fixed records, so that stored conditions can
// name real ones.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "fuzz/fuzz_fields.h"
#include "fuzz/fuzz_support.h"
#include "model/conjunction.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"

namespace {

std::unique_ptr<CQrField> FreshField(int kind) {
    switch (kind % 4) {
        case 0:
            return std::make_unique<CQrQualityHashedField>();
        case 1:
            return std::make_unique<CQrQuantityField>();
        case 2:
            return std::make_unique<CQrDateField>();
        default:
            return std::make_unique<CQrDateQuantityField>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qrfuzz::CFixedContext& fixed = qrfuzz::Fixed();
    const uint8_t setting = data[0];
    CMemoryArchiveStream stream(std::vector<uint8_t>(data + 1, data + size));
    CArchive ar(stream, CArchive::load);
    try {
        switch ((setting >> 2) % 3) {
            case 0: {
                std::unique_ptr<CQrField> field = FreshField(setting);
                field->SerializeValues(ar, fixed.context);
                break;
            }
            case 1: {
                std::unique_ptr<CQrField> field = FreshField(setting);
                field->Serialize(ar);
                break;
            }
            default:
                while (ar.GetBytesRemaining() > 0) {
                    CQrConditionPtr condition = QrLoadCondition(ar, fixed.context);
                    (void)condition;
                }
                break;
        }
    } catch (const CException&) {
        // A damaged piece is refused with the program's own exception.
    }
    return 0;
}
