/*
 * Opens help topics and control popups from one zipped help book. Topics go through the wx help
 * controller, which is created when first needed; popup texts are read straight from the zip into
 * a map, so a popup needs no controller. Both paths register the zip handler before touching the
 * book. GetHelpViewer picks the viewer, and windows add their context ids to a shared set while
 * static objects are built.
 */
#include "common/ui/help_viewer.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/html/htmlfilt.h>
#include <wx/html/htmlpars.h>
#include <wx/html/htmlwin.h>
#include <wx/stdpaths.h>
#include <wx/tipwin.h>
#include <wx/txtstrm.h>

#include "common/data_folders.h"
#include "common/dialog_help.h"
#include "common/ui/ui_services.h"

namespace {
// Reads the book's pages as HTML when the system types them as XHTML (shared-mime-info gives "*.htm"
// and "*.html" to application/xhtml+xml too, and the help window would show such a page as its source).
class CQrXhtmlFilter : public wxHtmlFilter {
public:
    // Only the start is compared, so a type followed by parameters such as a character set matches
    // too.
    bool CanRead(const wxFSFile& file) const override {
        return file.GetMimeType().Lower().StartsWith("application/xhtml+xml");
    }
    // The page's bytes in the character set its markup names, else UTF-8, else Latin-1.
    wxString ReadFile(const wxFSFile& file) const override {
        wxInputStream* in = file.GetStream();
        if (!in) return wxString();
        std::string bytes;
        char buffer[4096];
        while (in->Read(buffer, sizeof buffer).LastRead() > 0) bytes.append(buffer, in->LastRead());
        // Latin-1 maps every byte to a character, so this decoding cannot fail and the markup can
        // be searched for its character set.
        const wxString latin(bytes.data(), wxConvISO8859_1, bytes.size());
        const wxString charset = wxHtmlParser::ExtractCharsetInformation(latin);
        if (!charset.empty()) {
            const wxString text(bytes.data(), wxCSConv(charset), bytes.size());
            // An empty text from a page with bytes means the conversion failed, and UTF-8 is tried
            // next.
            if (!text.empty() || bytes.empty()) return text;
        }
        const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
        return utf8.empty() && !bytes.empty() ? latin : utf8;
    }
};

void EnsureXhtmlFilter() {
    static bool added = false;
    if (!added) {
        // The HTML window class takes ownership of the filter.
        wxHtmlWindow::AddFilter(new CQrXhtmlFilter);
        added = true;
    }
}

void EnsureZipHandler() {
    static bool added = false;
    if (!added) {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        added = true;
    }
}

std::set<int>& HelpContexts() {
    // Being local to the function, the set is built on first use, so registrations from static
    // objects work in any order of initialisation.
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

HelpViewer& GetHelpViewer() {
    // The services are asked on every call, so a viewer put there later still takes over; the
    // program's own book is settled once, when first needed.
    if (HelpViewer* viewer = QrUiServices::Process().help.Get()) return *viewer;
    // The book of the program's data folder (beside it, installed, or in the build tree); when none is
    // found, the path beside the program, which then opens nothing.
    static CHtmlHelpViewer programBook([] {
        const std::string book = QrHelpBookFile();
        return book.empty() ? HelpBookPath(wxStandardPaths::Get().GetExecutablePath().utf8_string()) : book;
    }());
    return programBook;
}

CHtmlHelpViewer::CHtmlHelpViewer(std::string bookPath) : m_bookPath(std::move(bookPath)) {}
// Defined here, where wxHtmlHelpController is a complete type, as the unique_ptr needs to delete
// it.
CHtmlHelpViewer::~CHtmlHelpViewer() = default;

// Only success is remembered: a book that was missing is looked for again at the next topic.
bool CHtmlHelpViewer::LoadBook() {
    if (m_bookLoaded) return true;
    if (!wxFileExists(wxString::FromUTF8(m_bookPath))) return false;
    EnsureZipHandler();
    EnsureXhtmlFilter();
    if (!m_controller) m_controller = std::make_unique<wxHtmlHelpController>();
    m_bookLoaded = m_controller->AddBook(wxFileName(wxString::FromUTF8(m_bookPath)));
    return m_bookLoaded;
}

void CHtmlHelpViewer::ShowTopic(wxWindow* /*caller*/, int contextId) {
    if (LoadBook()) m_controller->Display(contextId);
}

const std::string* CHtmlHelpViewer::PopupText(int controlId) {
    if (!m_popupsLoaded) {
        // Set before reading, so unlike LoadBook a missing book or popup.txt is not tried again
        // and later calls find an empty map.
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
    // The pointer leads into m_popups, which is filled only once, so it holds as long as the
    // viewer.
    return it == m_popups.end() ? nullptr : &it->second;
}

void CHtmlHelpViewer::ShowControlPopup(wxWindow* control, int controlId) {
    const std::string* text = PopupText(controlId);
    // The tip window destroys itself when dismissed, so nobody keeps the pointer. An id without
    // text shows nothing.
    if (text && control) new wxTipWindow(control, wxString::FromUTF8(*text), 320);
}
