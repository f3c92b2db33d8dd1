#include "common/ui/help_viewer.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/stdpaths.h>
#include <wx/tipwin.h>
#include <wx/txtstrm.h>

#include "common/data_folders.h"
#include "common/dialog_help.h"

namespace {
HelpViewer* g_viewer = nullptr;

void EnsureZipHandler() {
    static bool added = false;
    if (!added) {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        added = true;
    }
}

std::set<int>& HelpContexts() {
    static std::set<int> ids;
    return ids;
}
}  // namespace

QrHelpContextRegistration::QrHelpContextRegistration(std::initializer_list<int> contextIds) {
    HelpContexts().insert(contextIds.begin(), contextIds.end());
}

const std::set<int>& QrRegisteredHelpContexts() {
    return HelpContexts();
}

void SetHelpViewer(HelpViewer* viewer) { g_viewer = viewer; }

HelpViewer& GetHelpViewer() {
    if (g_viewer) return *g_viewer;
    // The book of the program's data folder (beside it, installed, or in the build tree); when none is
    // found, the path beside the program, which then opens nothing.
    static CHtmlHelpViewer programBook([] {
        const std::string book = QrHelpBookFile();
        return book.empty() ? HelpBookPath(wxStandardPaths::Get().GetExecutablePath().utf8_string()) : book;
    }());
    return programBook;
}

CHtmlHelpViewer::CHtmlHelpViewer(std::string bookPath) : m_bookPath(std::move(bookPath)) {}
CHtmlHelpViewer::~CHtmlHelpViewer() = default;

bool CHtmlHelpViewer::LoadBook() {
    if (m_bookLoaded) return true;
    if (!wxFileExists(wxString::FromUTF8(m_bookPath))) return false;
    EnsureZipHandler();
    if (!m_controller) m_controller = std::make_unique<wxHtmlHelpController>();
    m_bookLoaded = m_controller->AddBook(wxFileName(wxString::FromUTF8(m_bookPath)));
    return m_bookLoaded;
}

void CHtmlHelpViewer::ShowTopic(wxWindow* /*caller*/, int contextId) {
    if (LoadBook()) m_controller->Display(contextId);
}

const std::string* CHtmlHelpViewer::PopupText(int controlId) {
    if (!m_popupsLoaded) {
        m_popupsLoaded = true;
        if (wxFileExists(wxString::FromUTF8(m_bookPath))) {
            EnsureZipHandler();
            wxFileSystem fs;
            std::unique_ptr<wxFSFile> file(
                fs.OpenFile(wxFileSystem::FileNameToURL(wxString::FromUTF8(m_bookPath)) + "#zip:popup.txt"));
            if (file && file->GetStream()) {
                std::string text;
                char buffer[4096];
                wxInputStream* in = file->GetStream();
                while (in->Read(buffer, sizeof buffer).LastRead() > 0) text.append(buffer, in->LastRead());
                m_popups = ParsePopupTopics(text);
            }
        }
    }
    const auto it = m_popups.find(controlId);
    return it == m_popups.end() ? nullptr : &it->second;
}

void CHtmlHelpViewer::ShowControlPopup(wxWindow* control, int controlId) {
    const std::string* text = PopupText(controlId);
    if (text && control) new wxTipWindow(control, wxString::FromUTF8(*text), 320);
}
