/*
 * Prints one spelling finding as report text and answers questions about its field and records.
 * The factory, registered for the base type code, builds an incomplete law whose value code and
 * records must be set before printing. PrintRule looks the field up again through FindField, and
 * the pointer left there is what ListFields later reads. The value's text and count come from the
 * field, while the list of similar records comes from the law itself.
 */
#include "laws/similarity_law.h"

#include <utility>

#include "model/field.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

QR_IMPLEMENT_DYNAMIC(CQrSimilarityLaw, CQrLaw)

namespace {

constexpr uint32_t kInTheLabelId = 61337;  // "in the "
constexpr uint32_t kFieldLabelId = 61338;  // " field "

const char* const kKindName = "SimilarityLaw";

// Makes a finding on a categorical field by type code; the caller fills in the value and the records.
std::unique_ptr<CQrGeneralLaw> CreateSimilarityLaw(const CQrLawCreateArgs& args) {
    // The cast gives null both for a missing result field and for one that is not categorical, so
    // either way no law is made.
    auto* field = dynamic_cast<CQrQualityField*>(args.resultField);
    if (!field) return nullptr;
    auto law = std::make_unique<CQrSimilarityLaw>(field->GetFieldNumber(), 0);
    law->SetField(field);
    return law;
}

const CQrLawTypeRegistrar g_registrar(QrLawBase, &CreateSimilarityLaw);

}  // namespace

std::string QrSimilarRecordList(const std::vector<uint32_t>& records) {
    // Serials 3 and 17 give "3, 17."; an empty list gives just ".".
    std::string text;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(records[i]);
    }
    text += '.';
    return text;
}

// The number and code are narrowed to 16 bits, so a code of 65537 would be kept as 1.
CQrSimilarityLaw::CQrSimilarityLaw(int number, int code, std::vector<uint32_t> serials)
    : fieldNumber(static_cast<int16_t>(number)),
      valueCode(static_cast<uint16_t>(code)),
      records(std::move(serials)) {}

CQrSimilarityLaw::~CQrSimilarityLaw() = default;

CQrQualityField* CQrSimilarityLaw::FindField(CQrPrintInfo& target) {
    const CQrPrintContext* context = target.GetContext();
    // The stored pointer is replaced even when the lookup fails, so a field given earlier through
    // SetField does not survive printing to a target without a context.
    m_pField = context ? dynamic_cast<CQrQualityField*>(context->GetFieldAt(fieldNumber)) : nullptr;
    return m_pField;
}

CQrQualityField* CQrSimilarityLaw::FindFieldInList(const CQrFieldContext& context) {
    m_pField = dynamic_cast<CQrQualityField*>(context.GetFieldAt(fieldNumber));
    return m_pField;
}

std::string CQrSimilarityLaw::PrintRule(CQrPrintInfo& target) {
    const CQrQualityField* field = FindField(target);
    // The return value is the same as after a full print, so a caller can't tell from it that
    // nothing was written.
    if (!field) return kKindName;

    if (heading) {
        PrintDeviationExplanationHeading(target);
        target.AppendBreak(1);
    }

    // The frequent value, how often it appears, and its field.
    target.AppendBreak(0);
    PrintLabel(IDS_QR_SIMILAR_THE_VALUE, target);
    PrintValueText(field->GetValueText(valueCode), target);
    PrintLabel(IDS_QR_SIMILAR_APPEARS, target);
    target.AppendULong(field->GetValueRecordCount(valueCode));
    PrintLabel(IDS_QR_SIMILAR_TIMES, target);
    target.AppendBreak(1);
    target.AppendBreak(0);
    PrintLabel(kInTheLabelId, target);
    target.AppendText(" ");
    PrintFieldName(*field, target);
    PrintLabel(kFieldLabelId, target);
    target.AppendText(".");
    target.AppendBreak(1);
    target.AppendBreak(1);
    target.AppendBreak(0);

    // The records that hold a similar value.
    PrintLabel(IDS_QR_SIMILAR_THERE_ARE, target);
    target.AppendULong(static_cast<uint32_t>(records.size()));
    PrintLabel(IDS_QR_SIMILAR_CASES, target);
    target.AppendBreak(1);
    target.AppendBreak(0);
    target.AppendText(target.ItalicOn());
    target.AppendText(target.BoldOn());
    target.AppendText(target.WrapText(QrSimilarRecordList(records)));
    target.AppendText(target.ItalicOff());
    target.AppendText(target.BoldOff());

    if (heading) {
        target.AppendBreak(1);
        target.AppendBreak(1);
    }
    return kKindName;
}

int CQrSimilarityLaw::ListFields(CQrRecordWrongFieldArray& list) const {
    std::string text = m_pField ? m_pField->GetValueText(valueCode) : std::string();
    // Taken before the push below, which moves the text away. Without a field the text is empty
    // and the flag is 0.
    const int hasText = text.empty() ? 0 : 1;
    list.push_back({fieldNumber, std::move(text), hasText});
    return 1;
}

int64_t CQrSimilarityLaw::GetExceptionRecord(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= records.size()) return -1;
    // The 64-bit result keeps even the largest 32-bit serial positive, distinct from -1.
    return records[static_cast<size_t>(i)];
}

int CQrSimilarityLaw::MarkFields(std::vector<uint8_t>& marks) const {
    // A field number beyond the marks is skipped, not grown for, and the result is still 1.
    if (fieldNumber >= 0 && static_cast<size_t>(fieldNumber) < marks.size())
        marks[static_cast<size_t>(fieldNumber)] = 1;
    return 1;
}
