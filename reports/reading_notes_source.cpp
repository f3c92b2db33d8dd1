// The reading notes the Overview shows.
#include "reports/reading_notes_source.h"

#include "common/exceptions.h"
#include "database/emptied_values.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/oledb/sheet_notes.h"
#include "document/doc.h"
#include "input/ascii_settings.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "input/text_reader.h"
#include "join/related_tables.h"

namespace {

bool IsTextSource(int32_t type) {
    return type == QrSourceText || type == QrSourceTextAlwaysDialog || type == QrSourceTextNeverDialog;
}

void CollectTextNotes(const CQr2InputResult& context, QrReadingNotes& notes) {
    // The reader's definition holds the counts of its last reading.
    const auto* reader = dynamic_cast<const CQrASCII_File*>(context.GetReader());
    const C_ASCII_File_Settings* settings = reader ? &reader->Settings() : context.GetTextSettings();
    if (!settings) return;
    // The reading counted the values that are no number (no date) of their column; without any, the file
    // is not split again.
    bool counted = false;
    for (size_t c = 0; c < settings->GetFieldCount() && !counted; ++c)
        counted = settings->GetField(c).IsImported() && settings->GetField(c).m_nUnrecognized > 0;
    if (!counted) return;
    notes.emptied = QrTextEmptiedValues(LeftOfSlashOrBreak(context.GetSourceName()), *settings);
}

// The values of a database source's number columns that the reading reads as empty: texts and binary data
// of a SQLite source, NaNs, infinities and numbers past a double's range.
void CollectDatabaseNotes(const CQr2InputResult& context, QrReadingNotes& notes) {
    notes.emptied = QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList());
}

void CollectWorkbookNotes(const CQr2InputResult& context, QrReadingNotes& notes) {
    const CSqlRelatedTableList* tables = context.GetRelatedTables();
    if (!tables) return;
    const COleDbInitString init = COleDbInitString::Parse(tables->m_strConnect);
    if (QrGetOleDbBackend(init) != QrOleDbBackend::Spreadsheet) {
        CollectDatabaseNotes(context, notes);
        return;
    }
    const std::string path = QrGetProviderFilePath(init);
    const int skip = static_cast<int>(QrWorkbookSkipRows(init));
    // The reading's own connection holds the sheets' cells as it read them: their notes are taken from
    // there, and the file read again only where the connection has not read the sheet.
    const auto* oledb = dynamic_cast<const COleDbRelatedTableList*>(tables);
    const COleDbDatabase* connection = oledb ? oledb->GetDatabase().get() : nullptr;
    const int count = tables->GetTableCount();
    for (int i = 0; i < count; ++i) {
        const std::string& name = tables->GetTable(i)->GetName();
        const qrsheet::Sheet* read = connection ? connection->GetReadSheet(name) : nullptr;
        QrSheetNotes sheet = read ? QrSheetNotesOf(*read, true) : QrReadSheetNotes(path, name, skip, true);
        // With several sheets joined, each note says which sheet it is of.
        const std::string of = count > 1 ? "Sheet \"" + name + "\": " : std::string();
        if (!sheet.footer.empty()) notes.notes.push_back(of + sheet.footer);
        for (const std::string& marker : sheet.markers) notes.notes.push_back(of + marker);
        if (notes.emptied.empty())
            notes.emptied = std::move(sheet.emptied);
        else
            for (const QrEmptiedValue value : sheet.emptied) notes.emptied.Add(value);
    }
}

}  // namespace

QrReadingNotes QrCollectReadingNotes(const CQr2InputResult& context) {
    QrReadingNotes notes;
    try {
        if (IsTextSource(context.GetSourceType()))
            CollectTextNotes(context, notes);
        else if (context.GetSourceType() == QrSourceOleDb)
            CollectWorkbookNotes(context, notes);
        else if (context.GetSourceType() == QrSourceOdbc || context.GetSourceType() == QrSourceOdbcVariant)
            CollectDatabaseNotes(context, notes);
    } catch (const CMemoryException&) {
        // Notes past what memory or the list holds fail the reading rather than leave values unlisted.
        throw;
    } catch (...) {
        // The source could not be read again (moved, changed, unreadable): the results stand without notes.
        return {};
    }
    return notes;
}

const QrReadingNotes& QrDocumentReadingNotes(CQrDoc& doc) {
    // Collected by the reading itself (CQrDocServices::CollectReadingNotes); a document whose reading did
    // not collect them (without windows) has none, and the source is never read again for them.
    static const QrReadingNotes none;
    const QrReadingNotes& notes = doc.ReadingNotes();
    return notes.reading == doc.GetReadingCount() ? notes : none;
}
