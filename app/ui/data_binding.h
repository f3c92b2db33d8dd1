// The data-file binding of a document with windows: the open-data file dialog and "Choose File Type" as
// the binding's prompts, the application's last data folder and pattern, and the operations the input
// window calls (open a data file, bind the saved source on its first showing, reset the source, Check All,
// the text definition edited again). The logic is app/data_binding.h.
//
// Each operation answers 1 when the input window must load its pages again (the document's modified
// flag is then already as it should stay), 0 when nothing changed.
//
// Interface thread only.
#pragma once

#include <functional>
#include <string>

#include "app/data_binding.h"
#include "common/service_slot.h"
#include "input/input_result.h"

class CQrDocument;
class wxWindow;

// A data file asked for a document's source: false when cancelled.
using QrDataFileDialog = std::function<bool(const QrDataFilePromptSetup& setup, std::string& path)>;
// The seam of the open-data file dialog, one of the process's windows' seams (common/ui/ui_services.h): a
// test's dialog answers in place of the real one.
QrServiceSlot<const QrDataFileDialog>& QrDataFileDialogSlot();

// The binding's prompts over windows: the program's file dialog (open, file and folder must exist) and
// "Choose File Type", both over `parent`. It also serves as the document's prompt for a data file that has
// moved while a document with results is loaded.
class CWxBindingPrompts : public CQrBindingPrompts, public CQrDataFilePrompt {
public:
    explicit CWxBindingPrompts(wxWindow* parent) : m_parent(parent) {}

    bool PromptForFile(const QrDataFilePromptSetup& setup, std::string& path) override;
    bool ChooseFileType(const std::string& path, int32_t proposed, int32_t& chosen) override;
    int OpenDatabaseFile(CQrDoc& doc, CQrDataFolder& folder, const std::string& path, int32_t type) override;
    // CQrDataFilePrompt: the open-data dialog started at the missing file's name.
    bool PromptForDataFile(std::string& path) override;

    void SetParent(wxWindow* parent) { m_parent = parent; }

private:
    wxWindow* m_parent;
};

// The application's last data folder and pattern ("files": "dir", "ext") as the binding keeps them; the
// application's members are updated at the end of the scope.
class CQrAppDataFolder {
public:
    CQrAppDataFolder();
    ~CQrAppDataFolder();
    CQrAppDataFolder(const CQrAppDataFolder&) = delete;
    CQrAppDataFolder& operator=(const CQrAppDataFolder&) = delete;
    CQrDataFolder& Get() { return m_folder; }

private:
    CQrDataFolder m_folder;
};

// File > Open Data..., "Open Data of Type :": asks for a data file and binds it. 1 when a file was chosen
// (bound, or left without a source when it could not be read).
int QrOpenDataFile(wxWindow* parent, CQrDocument& doc);
// "Open Data..." > "&Text...", "&dBase...", "MS A&ccess..." and the data-type combo: the pattern ("*.txt",
// "*.dbf", "*.mdb") becomes the last data-file pattern, whose type the dialog offers first; then as
// QrOpenDataFile.
int QrOpenDataOfPattern(wxWindow* parent, CQrDocument& doc, const std::string& pattern);
// The input window's first showing of a document without results: binds the saved source (asking for a
// data file that has moved); on failure the state without a source, the document marked modified exactly
// when it has a path. 1 when the source is bound.
int QrBindSavedSource(wxWindow* parent, CQrDocument& doc);
// The state without a source ("<No Data Source chosen>").
void QrResetInputSource(CQrDocument& doc);
// "Check All...": the pages are stored, "Check / Uncheck All Rows" runs on the context; 1 after OK (the
// document is then marked modified).
int QrCheckAllRows(wxWindow* parent, CQrDocument& doc, CQrInputPages* pages);
// "Text Data Settings...": the text definition of the open text source shown again (see
// CQrSourceBinder::EditTextDataSettings); the pages are stored before and refreshed after.
int QrEditTextDataSettings(wxWindow* parent, CQrDocument& doc, CQrInputPages* pages);
