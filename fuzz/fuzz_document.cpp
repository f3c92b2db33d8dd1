// Fuzz target: a whole document file read by the document core. A document is either refused with the
// program's own exception or opened with what it could read; results are never kept from a document
// whose results could not be read whole, nor results no table can give (the oracle below: every rule a
// deviation names is there, the rule report's field filter is off or on a field, an if-then rule holds in
// at most the records of its If value, a misspelling's records hold another value than the one it
// resembles, fewer than a third as many). A document that opened is written again, which must not fail.
// The seeds name the tables of fuzz_document_tables.h, which are written before the first input. Every
// input is sealed anew before it is read, so that a changed byte reaches the reader behind the seal (a
// sender who edits a document can seal it anew as well); an input without a seal is read as it is, as an
// earlier version's document.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/environment.h"
#include "document/doc.h"
#include "common/archive.h"
#include "engine/algorythm.h"
#include "engine/quality_law.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "laws/law_container.h"
#include "model/field.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "fuzz/fuzz_document_tables.h"
#include "input/file_readers.h"
#include "tests/support/document_seal.h"
#include "tests/support/shared_services.h"

namespace {

// The boxes of the document core, recorded; nobody can mend a file between two tries, so a box that
// offers Retry is answered with Cancel (retrying a table that is a folder would never end).
class CNoRetrySink : public RecordingMessageSink {
public:
    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override {
        const int answer = RecordingMessageSink::ShowMessage(text, type, helpContext);
        if (answer != IDRETRY) return answer;
        return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }
};

// Whether the results of an opened document are such as a table can give.
bool ResultsATableCanGive(CQrDoc& doc) {
    CQrAlgorythm& results = *doc.GetResults();
    CQr2InputResult& context = doc.GetContext();
    const CQrDeviationsSummary& summary = results.GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i)
        for (const CQrRuleRef& rule : summary[i].rules)
            if (!results.GetLaw(rule.number)) return false;
    const CQrHiddenRulesArray& hidden = context.HiddenRules();
    if (hidden.m_bFieldFilter != 0 && !context.GetFieldAt(hidden.m_nFilterField)) return false;
    if (const CQrContainer* ifThen = results.GetIfThenContainer())
        for (int i = 0; i < ifThen->GetSize(); ++i) {
            const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen->GetLaw(i));
            if (rule && rule->GetIfCondition() && rule->GetIfCondition()->IsSingle() &&
                rule->caseCount > rule->GetIfCondition()->GetHitCount())
                return false;
        }
    const CSimilarQualValuesSummary& spelling = results.GetSpellingFindings();
    std::vector<std::string> texts;
    for (int i = 0; i < spelling.GetSize(); ++i) {
        const CSimilarQualValue& finding = spelling.GetEntry(i);
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
        if (!field || 3 * finding.records.size() >= field->GetValueRecordCount(finding.valueCode)) return false;
        for (uint32_t record : finding.records) {
            texts.clear();
            if (CQrDatabaseFile* reader = context.GetReader())
                reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), record, false);
            if (finding.field < texts.size() && texts[finding.field] == field->GetValueText(finding.valueCode))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CNoRetrySink sink;
    static const bool installed = [] {
        QrEnvironment::Process().messages.Set(&sink);
        QrRegisterFileReaders(qrtest::Services());
        // The tables the seeds' documents name, so that their results are read.
        qrfuzz::WriteDocumentTables();
        return true;
    }();
    (void)installed;
    sink.Clear();

    static CMemoryProfile profile;
    CQrDoc doc(qrtest::Services(), &profile);
    std::vector<uint8_t> bytes(data, data + size);
    qrtest::ResealDocumentBytes(bytes.data(), bytes.size());
    CMemoryArchiveStream stream(std::move(bytes));
    try {
        CArchive ar(stream, CArchive::load, &doc);
        doc.Serialize(ar);
    } catch (const CException&) {
        return 0;  // refused with the program's exception
    }
    if (doc.IsBusy()) std::abort();
    if (doc.HasResults() && !ResultsATableCanGive(doc)) std::abort();

    CMemoryArchiveStream written;
    try {
        CArchive out(written, CArchive::store, &doc);
        doc.Serialize(out);
        out.Close();
    } catch (const CException&) {
        std::abort();  // what was read can always be written
    }
    return 0;
}
