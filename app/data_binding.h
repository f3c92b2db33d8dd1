// Binding a data file to a document: the open-data prompt (its start name, filter and folder, and the
// folder and pattern it remembers), the choice of the reader by the file's extension with the "Choose File
// Type" question for an extension that tells none, the search for a saved data file that has moved, the
// state without a source, and the text definition edited again on an open text source.
//
// The windows are reached only through CQrBindingPrompts (the file dialog and "Choose File Type") and the
// message sink (questions and errors), so every path runs without a display; app/ui/data_binding.h gives
// the window implementations. The input window's pages are reached through CQrInputPages.
//
// Interface thread only; every operation runs with the document's busy flag set where it reads a source.
#pragma once

#include <cstdint>
#include <string>

class CQr2InputResult;
class CQrDoc;
class CQrFieldListHolder;
class Profile;

// String ids of the binding's texts.
constexpr uint32_t IDS_QR_DATABASE_FILE_NOT_AVAILABLE = 64935;  // a database file chosen as a data file
constexpr uint32_t IDS_QR_BINARY_DATA_FILE = 64936;  // "Cannot read \"%s\": it holds binary data ..."
constexpr uint32_t IDS_QR_UNREAD_ENCODING_FILE = 64938;  // "Cannot read \"%s\": it is written in UTF-16 ..."
constexpr uint32_t IDS_QR_EMPTY_DATA_FILE = 64937;   // "Cannot read \"%s\": the file is empty."

// The last data folder and the last data-file pattern of the open-data prompt (profile "files": "dir",
// "ext"): the prompt starts there and remembers where the chosen file was.
struct CQrDataFolder {
    std::string dir;      // the folder of the last data file, empty before the first
    std::string pattern;  // "*." and the extension of the last data file
};

// What the open-data prompt shows.
struct QrDataFilePromptSetup {
    std::string fileName;  // the name the dialog starts with ("*.txt", or a file's name)
    std::string filter;    // "Description(*.ext)|*.ext|...|All Files(*.*)|*.*||"
    std::string folder;    // the folder the dialog opens in; empty: the dialog's own choice
};

// The prompt's start: the remembered pattern (or, when `missingPath` is given, the missing file's name,
// whose extension then becomes the remembered pattern), "*" and the file-type table's first extension
// when that is empty, the file-type filter with the remembered pattern's type first, and the remembered
// folder (for a missing file its own folder, or the nearest one above it that is still there, the root
// not counted; the remembered folder when none is).
QrDataFilePromptSetup QrMakeDataFilePromptSetup(CQrDataFolder& folder, const std::string* missingPath);
// After a file was chosen: its folder and "*." with its extension are remembered.
void QrRememberDataFile(CQrDataFolder& folder, const std::string& path);

// The source type of a data file by its extension (the file-type table); -1 when the extension tells none
// (a file without extension included).
int32_t QrSourceTypeOfFile(const std::string& path);

// The data file the context reads: a text or dBase file by its source name, an Access file by the path of
// its tables; empty when it reads none (no source, a database source, a name without a folder).
std::string QrCurrentDataFile(const CQr2InputResult& context);

// Whether anything exists at the path (a folder too).
bool QrFileExists(const std::string& path);

// The context without a source: "<No Data Source chosen>", type 0, an empty field list, no joined tables,
// the report and analysis settings reloaded from the profile.
void ResetInputResultSource(CQr2InputResult& context, const Profile& profile);

// What the binding asks the user through windows.
class CQrBindingPrompts {
public:
    virtual ~CQrBindingPrompts() = default;
    // The open-data dialog (file must exist); true with the chosen path.
    virtual bool PromptForFile(const QrDataFilePromptSetup& setup, std::string& path) = 0;
    // "Choose File Type" for the file with the proposed source type selected (none when it is not offered);
    // true with the chosen type after OK.
    virtual bool ChooseFileType(const std::string& path, int32_t proposed, int32_t& chosen) = 0;
    // An Access file (type 6) or a workbook (type 12) chosen as a data file: its login and the chooser of
    // its tables (inside the prompt's busy scope). 1 when a choice was applied, 0 when nothing changed, -1
    // when database files cannot be opened here (the binding then says so).
    virtual int OpenDatabaseFile(CQrDoc& /*doc*/, CQrDataFolder& /*folder*/, const std::string& /*path*/,
                                 int32_t /*type*/) {
        return -1;
    }
};

// The input window's pages as the binding sees them (the input view implements it).
class CQrInputPages {
public:
    virtual ~CQrInputPages() = default;
    // The pages write their settings into the context.
    virtual void StoreSettings(CQr2InputResult& context) = 0;
    // The pages load the context again; the document's modified flag stays as it was.
    virtual void RefreshPages() = 0;
};

// The document's data-file binding over its prompts and the remembered folder (both not owned).
class CQrSourceBinder {
public:
    CQrSourceBinder(CQrDoc& doc, CQrBindingPrompts& prompts, CQrDataFolder& folder)
        : m_doc(doc), m_prompts(prompts), m_folder(folder) {}

    // The open-data prompt; `path` gives the missing file when one is searched for and takes the chosen
    // path. 1 when a file was chosen.
    int PromptForDataFile(std::string& path, bool searchingMissing = false);
    // File > Open Data: prompt, then bind the chosen text or dBase file (a database file gets a message).
    // 0 when nothing was chosen or the document is busy; 1 when a file was chosen, bound or not (a file
    // that cannot be bound leaves the state without a source).
    int OpenDataFile();
    // Binds `path`, or with null the saved source of the context (asking for the file while it cannot be
    // found). 1 when the context holds the opened source.
    int BindDataFile(CQr2InputResult& context, const std::string* path);
    // The saved source bound again when the input window first shows a document without results; on
    // failure the state without a source. 1 when bound.
    int BindSavedSource();
    // The text definition of the open text source shown again (source type 7); a cancel or a refusal
    // reopens the text with the definition it had (type 8), a second failure leaves no source. 1 when the
    // text is open afterwards.
    int EditTextDataSettings(CQrInputPages* pages);

private:
    // Opens the source with the type; reports what the reader throws. True when open.
    bool OpenSource(CQr2InputResult& context, const std::string& name, int32_t type);

    CQrDoc& m_doc;
    CQrBindingPrompts& m_prompts;
    CQrDataFolder& m_folder;
};

// "Check / Uncheck All Rows": the choices of the dialog and what OK does with them.
struct CQrMarkAllChoice {
    int check = -1;  // -1 none, 0 "&Check", 1 "&Uncheck "
    bool ignoreIf = false;
    bool ignoreThen = false;
    bool analyzeIfEmpty = false;
    int replace = -1;  // -1 none, 0 "&Replace ", 1 "U&ndo Replace"

    // Sets the ticked columns of every field (checking an Ignore column clears the use; checking Analyze
    // if Empty sets it) and replaces numeric kinds by categorical ones or back.
    void Apply(CQrFieldListHolder& holder) const;
};

// The entries of "Choose File Type" in their order: string id and source type.
struct QrFileTypeChoice {
    uint32_t textId;
    int32_t sourceType;
};
inline constexpr QrFileTypeChoice kQrFileTypeChoices[] = {{61393, 1}, {61395, 4}, {61385, 6}};
// The entry of a proposed source type, -1 when none offers it.
int QrFileTypeChoiceIndex(int32_t sourceType);
