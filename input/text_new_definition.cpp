// A new text file's proposed definition (see text_new_definition.h).
#include "input/text_new_definition.h"

#include "input/text_record_engine.h"

std::unique_ptr<C_ASCII_File_Settings> QrGuessedDefinition(const CTextLayoutGuess& guess) {
    return QrNewDelimitedDefinition(guess.delimiter, guess.delimiterSlot, guess.encoding, guess.blanksAsOne);
}

CNewDefinitionDetection QrDetectNewDefinition(C_ASCII_File_Settings& settings, const std::string& path,
                                              const CTextLayoutGuess& guess, CTextReaderUi* ui,
                                              const std::function<bool(const std::string&)>& kindGiven) {
    CNewDefinitionDetection result;
    CTextRecordEngine engine(settings, ui);
    engine.OpenFile(path);
    // The lines before the table are skipped. The field-name record is marked before the passes so that
    // its texts do not count in the kinds and the fields of the other records are compared with it; the
    // columns are named from it once they exist.
    for (uint32_t line : guess.skippedLines)
        if (line < engine.GetPhysicalRecordCount()) settings.AddSkippedRecord(line);
    if (guess.header) engine.SetFieldNameRecord(true);
    if (engine.GetDataRecordCount() == 0) {
        result.outcome = CNewDefinitionDetection::kNoRecords;
        return result;
    }
    if (!engine.ComputeColumnWidths()) {
        result.limitText = engine.LimitText();
        result.outcome = result.limitText.empty() ? CNewDefinitionDetection::kCancelled
                                                  : CNewDefinitionDetection::kLimit;
        return result;
    }
    if (engine.Parse() != 1 || settings.CountImportedFields() == 0) return result;
    if (guess.header) {
        engine.SetFieldNameRecord(false);
        engine.SetFieldNameRecord(true);
        // Columns past the field names (records with more fields) get the names of their place.
        for (size_t c = 0; c < settings.GetFieldCount(); ++c)
            if (settings.GetField(c).m_strName.empty())
                settings.GetField(c).SetName("Field" + std::to_string(c + 1));
    } else {
        settings.SetDefaultNames();
    }
    result.notes = guess.notes;
    for (std::string& note : QrRaggedRecordsNotes(engine.RaggedRecords())) result.notes.push_back(std::move(note));
    // A guessed date column keeps every value: one that is no valid date would be read as empty.
    for (const CTextRecordEngine::CInvalidDates& dates : engine.FindInvalidDates()) {
        C_ASCII_Field& column = settings.GetField(dates.column);
        if (kindGiven && kindGiven(column.m_strName)) continue;
        column.m_nKind = kAsciiCategorical;
        result.notes.push_back(QrInvalidDatesNote(column.m_strName, dates));
    }
    result.outcome = CNewDefinitionDetection::kDetected;
    return result;
}
