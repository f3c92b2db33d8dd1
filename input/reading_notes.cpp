// What reading a table noted besides its values.
#include "input/reading_notes.h"

#include <algorithm>
#include <utility>

#include "input/ascii_settings.h"
#include "input/text_record_engine.h"

size_t QrReadingNotes::CountOf(const std::string& field) const {
    return static_cast<size_t>(std::count_if(emptied.begin(), emptied.end(),
                                             [&](const QrEmptiedValue& e) { return e.field == field; }));
}

std::vector<std::pair<std::string, size_t>> QrReadingNotes::Fields() const {
    std::vector<std::pair<std::string, size_t>> fields;
    for (const QrEmptiedValue& e : emptied) {
        auto known =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == e.field; });
        if (known == fields.end())
            fields.emplace_back(e.field, 1);
        else
            ++known->second;
    }
    return fields;
}

std::vector<QrEmptiedValue> QrTextEmptiedValues(const std::string& path,
                                                const C_ASCII_File_Settings& definition) {
    std::vector<QrEmptiedValue> emptied;
    // The file is split twice over one index: as the reading splits it, which counts each value that is
    // no number (no date) of its column, and with those columns as text, which keeps the value's text.
    C_ASCII_File_Settings settings(definition);
    C_ASCII_File_Settings texts(definition);
    std::vector<std::pair<size_t, size_t>> checked;  // column, place in the split
    size_t imported = 0;
    for (size_t c = 0; c < settings.GetFieldCount(); ++c) {
        const C_ASCII_Field& field = settings.GetField(c);
        if (!field.IsImported()) continue;
        if (field.m_nKind == kAsciiNumeric || field.m_nKind == kAsciiDateDMY ||
            field.m_nKind == kAsciiDateMDY) {
            checked.emplace_back(c, imported);
            texts.GetField(c).m_nKind = kAsciiCategorical;
        }
        ++imported;
    }
    if (checked.empty()) return emptied;
    settings.CountImportedFields();
    texts.CountImportedFields();
    CTextRecordEngine engine(settings);
    engine.OpenFile(path);
    engine.SetRegional(CTextRegional::ForDefinition(settings));
    CTextRecordEngine textEngine(texts, engine);
    std::vector<uint32_t> before(checked.size());
    const uint32_t records = engine.GetDataRecordCount();
    // A definition the reading has used counts the values each column could not read: room for those
    // (at most one per record and column), so that many values are not moved as the list grows.
    uint64_t counted = 0;
    for (const auto& [column, at] : checked) counted += definition.GetField(column).m_nUnrecognized;
    emptied.reserve(static_cast<size_t>(std::min<uint64_t>(counted, uint64_t{records} * checked.size())));
    for (uint32_t r = 0; r < records; ++r) {
        for (size_t i = 0; i < checked.size(); ++i)
            before[i] = settings.GetField(checked[i].first).m_nUnrecognized;
        if (!engine.GetRecordFields(r)) continue;
        const std::vector<std::string>* values = nullptr;
        for (size_t i = 0; i < checked.size(); ++i) {
            const auto [column, at] = checked[i];
            if (settings.GetField(column).m_nUnrecognized == before[i]) continue;
            if (!values) values = textEngine.GetRecordFields(r);
            const C_ASCII_Field& field = settings.GetField(column);
            emptied.push_back(
                {uint64_t{r} + 1, field.m_strName,
                 values && at < values->size() ? (*values)[at] : std::string(),
                 field.m_nKind == kAsciiNumeric ? QrEmptiedReason::NoNumber : QrEmptiedReason::NoDate,
                 static_cast<uint32_t>(at)});
        }
    }
    return emptied;
}

std::string QrEmptiedReasonText(QrEmptiedReason reason) {
    switch (reason) {
        case QrEmptiedReason::NoNumber:
            return "no number";
        case QrEmptiedReason::NoDate:
            return "no date";
        case QrEmptiedReason::ErrorValue:
            return "an error value of the workbook";
        case QrEmptiedReason::NoFormulaValue:
            return "a formula saved without its value";
        case QrEmptiedReason::DatabaseText:
            return "no number in a number column of the database";
    }
    return std::string();
}
