// A new text file's proposed definition (see text_new_definition.h).
#include "input/text_new_definition.h"

#include "input/text_detect_review.h"
#include "input/text_record_engine.h"

// Only the delimiter, its slot, the encoding and the blanks setting enter the definition here; the
// rest of the guess takes effect when QrDetectNewDefinition hands it to QrFindTextColumns, so both
// calls need the same guess.
std::unique_ptr<C_ASCII_File_Settings> QrGuessedDefinition(const CTextLayoutGuess& guess) {
    return QrNewDelimitedDefinition(guess.delimiter, guess.delimiterSlot, guess.encoding, guess.blanksAsOne);
}

CNewDefinitionDetection QrDetectNewDefinition(C_ASCII_File_Settings& settings, const std::string& path,
                                              const CTextLayoutGuess& guess, CTextReaderUi* ui,
                                              const std::function<bool(const std::string&)>& kindGiven,
                                              const CTextRecordEngine* opened) {
    // The engine lives only for this call. Nothing is caught here, so an exception from opening or
    // detection reaches the caller instead of becoming kFailed.
    CTextRecordEngine engine(settings, ui);
    engine.OpenFile(path, opened);
    CTextColumnsFound found = QrFindTextColumns(engine, guess, kindGiven);
    CNewDefinitionDetection result;
    // Texts, notes and strays are handed over whatever the outcome, so a result other than
    // kDetected can carry them too.
    result.limitText = std::move(found.limitText);
    result.notes = std::move(found.notes);
    result.strays = std::move(found.strays);
    // There is no default case: an outcome not listed here leaves the result at its initial
    // kFailed.
    switch (found.outcome) {
        case CTextColumnsFound::kFound: result.outcome = CNewDefinitionDetection::kDetected; break;
        case CTextColumnsFound::kNoRecords: result.outcome = CNewDefinitionDetection::kNoRecords; break;
        case CTextColumnsFound::kLimit: result.outcome = CNewDefinitionDetection::kLimit; break;
        case CTextColumnsFound::kFailed: result.outcome = CNewDefinitionDetection::kFailed; break;
    }
    return result;
}
