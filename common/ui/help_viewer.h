// Context help of the program's dialogs: a dialog's topic (by its help id, the dialog's template id) and
// the popup text of one control (by the control's id), read from the program's help book.
//
// The application uses CHtmlHelpViewer on the program's help book (its stem, extension ".htb", in the data
// folder of common/data_folders.h: beside the program, installed, or in the build tree; a
// wxHtmlHelpController book whose contents give every topic its context id with an "ID" parameter; the
// popup texts are "popup.txt" in the book, blocks opened by ".topic <control id>"). Tests put a viewer in the
// services (QrServices::help) that records the requests.
//
// Interface thread only.
#pragma once

#include <wx/window.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>

class wxHtmlHelpController;

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens the topic whose context id is `contextId`; `caller` is the dialog or page asking.
    virtual void ShowTopic(wxWindow* caller, int contextId) = 0;
    // Shows the popup text of a control (its context id is the control's own id) beside the control.
    virtual void ShowControlPopup(wxWindow* control, int controlId) = 0;
};

// The context ids the program's windows pass to the help book. A window registers its ids where it is
// defined (`static const QrHelpContextRegistration help({...});`), so a test can check that the book
// has a topic for each.
class QrHelpContextRegistration {
public:
    QrHelpContextRegistration(std::initializer_list<int> contextIds);
};
const std::set<int>& QrRegisteredHelpContexts();

// The viewer the dialogs use: the services' (QrServices::help), else the help book beside the program.
HelpViewer& GetHelpViewer();

class CHtmlHelpViewer : public HelpViewer {
public:
    explicit CHtmlHelpViewer(std::string bookPath);
    ~CHtmlHelpViewer() override;

    void ShowTopic(wxWindow* caller, int contextId) override;
    void ShowControlPopup(wxWindow* control, int controlId) override;

    const std::string& BookPath() const { return m_bookPath; }
    // The popup text of a control id from the book's "popup.txt", or null.
    const std::string* PopupText(int controlId);
    // The help window of the book once a topic was shown (null before).
    wxHtmlHelpController* Controller() const { return m_controller.get(); }

private:
    bool LoadBook();

    std::string m_bookPath;
    std::unique_ptr<wxHtmlHelpController> m_controller;
    bool m_bookLoaded = false;
    bool m_popupsLoaded = false;
    std::map<int, std::string> m_popups;
};
