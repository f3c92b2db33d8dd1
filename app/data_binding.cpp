// The document's data-file binding (see data_binding.h).
#include "app/data_binding.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <new>

#include "document/doc.h"
#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/wait_cursor.h"
#include "common/win32file.h"
#include "database/source_failure.h"
#include "input/ascii_settings.h"
#include "input/file_types.h"
#include "input/moved_file.h"
#include "input/source_type.h"
#include "input/text_guess.h"
#include "input/text_reader.h"
#include "join/related_tables.h"

namespace {

// The attributes a data file may have: read-only, hidden, system.
constexpr uint32_t kAnyFileAttributes = 7;

std::string ExtensionOf(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

bool IsDatabaseFileType(int32_t type) {
    return type == QrSourceAccess || type == QrSourceOleDb;
}

// Access and workbook files are read as database sources, through the connection dialogs.
void TellDatabaseFileNotAvailable(const std::string& path) {
    QrMessageBeep(MB_ICONHAND);
    ShowMessageText(QrLoadString(IDS_QR_DATABASE_FILE_NOT_AVAILABLE) + path, MB_OK | MB_ICONEXCLAMATION, 0);
}

// A text file that holds no table is refused before its definition is asked for: an empty file, or binary
// data (a picture, an archive) chosen as text. True when the file may be read as text.
bool LooksLikeTextTable(const std::string& path) {
    // What is not a plain file (a folder, a device) is left to the reader, which names the reason.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return true;
    const CTextLayoutGuess guess = QrGuessTextLayout(path, false);
    uint32_t refusal = 0;
    if (guess.unreadEncoding)
        refusal = IDS_QR_UNREAD_ENCODING_FILE;
    else if (!guess.text)
        refusal = IDS_QR_BINARY_DATA_FILE;
    else if (guess.empty)
        refusal = IDS_QR_EMPTY_DATA_FILE;
    if (!refusal) return true;
    std::string text = QrLoadString(refusal);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    QrMessageBeep(MB_ICONHAND);
    ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
}

}  // namespace

// ---- prompt ------------------------------------------------------------------------------------------

QrDataFilePromptSetup QrMakeDataFilePromptSetup(CQrDataFolder& folder, const std::string* missingPath) {
    QrDataFilePromptSetup setup;
    setup.fileName = folder.pattern;
    std::string startFolder = folder.dir;
    if (missingPath && !missingPath->empty()) {
        const std::filesystem::path missing(*missingPath);
        setup.fileName = missing.filename().string();
        folder.pattern = "*" + missing.extension().string();
        // The search starts where the file was, or in the nearest folder above it that is still there
        // (the root is no such start: the remembered folder is nearer to the user's files).
        std::error_code ec;
        for (std::filesystem::path at = missing.parent_path(); at.has_relative_path(); at = at.parent_path()) {
            if (std::filesystem::is_directory(at, ec)) {
                startFolder = at.string();
                break;
            }
        }
    }
    if (setup.fileName.empty()) {
        // The first extension of the file-type table.
        std::string first = QrFileTypes().GetEntry(0).extensions;
        first = first.substr(0, first.find(';'));
        setup.fileName = "*" + first;
    }
    setup.filter = QrFileTypes().BuildFilter(2, folder.pattern);
    setup.folder = startFolder;
    return setup;
}

void QrRememberDataFile(CQrDataFolder& folder, const std::string& path) {
    const std::filesystem::path chosen(path);
    folder.dir = chosen.parent_path().string();
    std::string extension = chosen.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    folder.pattern = "*." + extension;
}

int32_t QrSourceTypeOfFile(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    // An empty extension would be found inside every entry of the table.
    if (extension.size() < 2) return -1;
    const int type = QrFileTypes().GetSourceType(extension);
    return type < 0 ? -1 : type;
}

bool QrFileExists(const std::string& path) {
    return !path.empty() && CWin32File::ExistsWithAttributes(path, kAnyFileAttributes);
}

void ResetInputResultSource(CQr2InputResult& context, const Profile& profile) {
    context.SetSourceName(QrLoadString(IDS_QR_NO_DATA_SOURCE));
    context.SetSourceType(QrSourceNone);
    context.GetHolder().Reset(false);
    context.SetRelatedTables(nullptr);
    context.LoadReportSettings(profile);
    context.LoadAnalysisSettings(profile);
}

int QrFileTypeChoiceIndex(int32_t sourceType) {
    for (size_t i = 0; i < std::size(kQrFileTypeChoices); ++i)
        if (kQrFileTypeChoices[i].sourceType == sourceType) return static_cast<int>(i);
    return -1;
}

void CQrMarkAllChoice::Apply(CQrFieldListHolder& holder) const {
    // One value serves the three columns: the Ignore columns hold the inverse of the use flags, and
    // Analyze if Empty is stored as "empty is a value" = (value == 0).
    if (check >= 0 && (ignoreIf || ignoreThen || analyzeIfEmpty))
        holder.SetAllFlags(check == 1 ? 1 : 0, ignoreIf, ignoreThen, analyzeIfEmpty);
    if (replace >= 0) holder.UpdateColumnKinds(replace == 1);
}

// ---- binding -----------------------------------------------------------------------------------------

std::string QrCurrentDataFile(const CQr2InputResult& context) {
    std::string name;
    const int32_t type = context.GetSourceType();
    if (type == QrSourceText || type == QrSourceDbase) {
        name = context.GetSourceName();
        name = name.substr(0, name.find_first_of("\r\n"));
    } else if (type == QrSourceAccess && context.GetRelatedTables()) {
        name = context.GetRelatedTables()->m_strSourceName;
    }
    // "<No Data Source chosen>" and the open names of database sources are no file.
    if (name.empty() || name.front() == '<' || !std::filesystem::path(name).has_parent_path()) return {};
    return name;
}

int CQrSourceBinder::PromptForDataFile(std::string& path, bool searchingMissing) {
    // A document that reads a data file offers its folder and its type first; the remembered folder and
    // pattern change only with the file chosen.
    CQrDataFolder start = m_folder;
    if (const std::string current = searchingMissing ? std::string() : QrCurrentDataFile(m_doc.GetContext());
        !current.empty()) {
        const std::filesystem::path file(current);
        start = {file.parent_path().string(), "*" + file.extension().string()};
    }
    const QrDataFilePromptSetup setup = QrMakeDataFilePromptSetup(start, searchingMissing ? &path : nullptr);
    if (searchingMissing) m_folder.pattern = start.pattern;
    std::string chosen;
    if (!m_prompts.PromptForFile(setup, chosen) || chosen.empty()) return 0;
    path = chosen;
    QrRememberDataFile(m_folder, chosen);
    return 1;
}

int CQrSourceBinder::OpenDataFile() {
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    std::string path;
    if (!PromptForDataFile(path)) return 0;
    const int32_t type = QrSourceTypeOfFile(path);
    if (IsDatabaseFileType(type)) {
        const int opened = m_prompts.OpenDatabaseFile(m_doc, m_folder, path, type);
        if (opened < 0) TellDatabaseFileNotAvailable(path);
        return opened > 0 ? 1 : 0;
    }
    CQr2InputResult& context = m_doc.GetContext();
    m_doc.SetModifiedFlag(true);
    m_doc.DeleteResults();
    if (path != context.GetSourceName()) context.DeleteTextFileSettings();
    int bound = 0;
    try {
        bound = BindDataFile(context, &path);
    } catch (...) {
        ResetInputResultSource(context, m_doc.GetProfile());
        throw;
    }
    if (bound) {
        // The number characters a new file was read with stay the document's.
        const CQrPrefSlection numbers = context.Prefs();
        context.LoadReportSettings(m_doc.GetProfile());
        if (context.TookFileNumberCharacters()) context.Prefs().TakeNumberSettings(numbers);
        context.LoadAnalysisSettings(m_doc.GetProfile());
        context.ComputeDefaultMinimumCases();
    } else {
        ResetInputResultSource(context, m_doc.GetProfile());
    }
    return 1;
}

bool CQrSourceBinder::OpenSource(CQr2InputResult& context, const std::string& name, int32_t type) {
    try {
        if (!context.OpenDataSource(name, type)) return false;
        context.SetSourceType(type);
        return true;
    } catch (const C_ASCII_Reader_Exception&) {
        // The reader has told the user already (or the user cancelled its dialog).
    } catch (...) {
        if (!QrReportSourceFailure(name)) throw;
    }
    return false;
}

int CQrSourceBinder::BindDataFile(CQr2InputResult& context, const std::string* path) {
    const CQrWaitCursor wait;
    std::string name;
    if (path) {
        context.SetSourceName(*path);
        name = *path;
    } else {
        // A database source is opened through its table list; its reader names it.
        const int32_t type = context.GetSourceType();
        if (type == QrSourceOdbc || type == QrSourceOdbcVariant || type == QrSourceAccess ||
            type == QrSourceOleDb)
            return OpenSource(context, context.GetSourceName(), type) ? 1 : 0;
        name = LeftOfSlashOrBreak(context.GetSourceName());
    }
    // The state without a source names no file.
    if (name.empty() || name[0] == '<') return 0;
    bool searched = false;
    if (!QrLocateMovedDataFile(
            name, QrFileExists, [this](std::string& path) { return PromptForDataFile(path, true) != 0; },
            searched))
        return 0;
    if (searched) {
        context.SetSourceName(name);
        m_doc.SetModifiedFlag(true);
    }
    int32_t type = QrSourceTypeOfFile(name);
    if (type < 0) {
        int32_t chosen = -1;
        if (!m_prompts.ChooseFileType(name, QrSourceText, chosen)) return 0;
        type = chosen;
    }
    if (IsDatabaseFileType(type)) {
        TellDatabaseFileNotAvailable(name);
        return 0;
    }
    if (type != QrSourceDbase && type != QrSourceText) return 0;
    if (type == QrSourceText && !LooksLikeTextTable(name)) return 0;
    return OpenSource(context, name, type) ? 1 : 0;
}

int CQrSourceBinder::BindSavedSource() {
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    m_doc.SetModifiedFlag(false);
    CQr2InputResult& context = m_doc.GetContext();
    if (BindDataFile(context, nullptr)) return 1;
    ResetInputResultSource(context, m_doc.GetProfile());
    // The document itself has not changed (its file still names its source): nothing to save.
    return 0;
}

int CQrSourceBinder::EditTextDataSettings(CQrInputPages* pages) {
    CQr2InputResult& context = m_doc.GetContext();
    if (context.GetSourceType() != QrSourceText) return 0;
    CQrBusyScope busy(m_doc);
    if (!busy.Acquired()) return 0;
    if (pages) pages->StoreSettings(context);
    std::unique_ptr<C_ASCII_File_Settings> saved;
    if (const C_ASCII_File_Settings* current = context.GetTextSettings())
        saved = std::make_unique<C_ASCII_File_Settings>(*current);
    const std::string name = context.GetSourceName();

    auto endWithoutSource = [&] {
        ResetInputResultSource(context, m_doc.GetProfile());
        if (pages) pages->RefreshPages();
        m_doc.SetModifiedFlag(true);
    };
    // The open is tried with the dialog, then (after a cancel or a refused definition) once more with the
    // saved definition and no dialog. The source type stays 4 (text) whichever way it was opened.
    int32_t type = QrSourceTextAlwaysDialog;
    bool opened = false;
    try {
        for (;;) {
            try {
                opened = context.OpenDataSource(name, type);
                break;
            } catch (const C_ASCII_Reader_Exception&) {
                if (type != QrSourceTextAlwaysDialog || !saved) break;
                context.SetTextSettings(std::make_unique<C_ASCII_File_Settings>(*saved));
                type = QrSourceTextNeverDialog;
            }
        }
    } catch (...) {
        if (!QrReportSourceFailure(name)) {
            endWithoutSource();
            throw;
        }
    }
    if (!opened) {
        // A source that could not be opened again has no fields any more: the pages must not keep showing
        // the old ones.
        endWithoutSource();
        return 0;
    }
    context.SetSourceType(QrSourceText);
    if (pages) pages->RefreshPages();
    m_doc.SetModifiedFlag(true);
    return 1;
}
