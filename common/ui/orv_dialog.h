// Bases of every dialog and property page: context help (F1 and "What's this?" through the HelpViewer,
// help id = the template id), right-click context menus (submenu 0 for the background, 1 for a control),
// the display zoom when the window is initialised, and one transfer function for the dialog's data.
//
// How a dialog of the program is written:
//   - the constructor builds the controls with sizers (no absolute positions), giving each control the id
//     its dialog has in the program (OK and Cancel are wxID_OK and wxID_CANCEL);
//   - DoDataExchange(save) moves every value between the controls and a plain state class kept beside the
//     window (the checks and computations live in that class, tested without a display);
//   - OnInitDialog (overridden when needed, calling the base first) runs once before the dialog shows.
//
// Interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <memory>

class COrvPropertyPage;

// wx control ids as the help and menu rules see them: OK 1, Cancel 2, static texts and controls without
// an id of their own 0xFFFF, any other the control's id.
int QrControlIdOf(const wxWindow* window);

// The shown descendant of `parent` at a point in its client coordinates (deepest first), or null.
wxWindow* QrChildWindowFromPoint(wxWindow* parent, const wxPoint& clientPoint, bool shownOnly);

// An object that can hand out a property page describing itself; the caller owns the page.
class CQrPropertySource {
public:
    virtual ~CQrPropertySource() = default;
    virtual COrvPropertyPage* CreatePropertyPage(wxWindow* parent) = 0;
};

class COrvDialog : public wxDialog {
public:
    // templateId is the dialog's id in the program: its window id and help id.
    COrvDialog(wxWindow* parent, int templateId, const wxString& title,
               long style = wxDEFAULT_DIALOG_STYLE);
    ~COrvDialog() override;

    int GetTemplateId() const { return m_templateId; }
    int GetHelpId() const { return m_templateId; }
    int GetContextMenuId() const { return m_nContextMenuId; }
    void SetContextMenuId(int menuId) { m_nContextMenuId = menuId; }
    const wxPoint& GetLastMenuPoint() const { return m_lastMenuPoint; }

    // Opens the context menu's submenu at a point in client coordinates; 0 at once without a menu.
    virtual int ShowContextMenu(const wxPoint& clientPoint, int submenuIndex);
    // The popup text of the control with this id; nothing when the dialog has no such control.
    virtual void ShowControlHelp(int controlId);
    // The dialog's topic.
    virtual void ShowHelpTopic();
    // F1 with the focus on `focus` (or on nothing).
    void HandleHelpKey(wxWindow* focus);
    // "What's this?" for the last menu point.
    void WhatsThis();

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

protected:
    // Moves the dialog's values into the controls (save false) or out of them and checks them (save true);
    // false keeps the dialog open.
    virtual bool DoDataExchange(bool save);
    // Runs once before the dialog first shows: data into the controls, the zoom, centring.
    virtual void OnInitDialog();
    // Finds the control with a program id among the dialog's windows.
    wxWindow* FindControl(int controlId);

    int m_nContextMenuId = 0;
    wxPoint m_lastMenuPoint;

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnFirstShow(wxShowEvent& event);
    void OnHelpEvent(wxHelpEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void OnWhatsThisCommand(wxCommandEvent& event);

    int m_templateId;
    bool m_initialised = false;
};

class COrvPropertyPage : public wxPanel {
public:
    COrvPropertyPage(wxWindow* parent, int templateId, const wxString& title = wxString());
    ~COrvPropertyPage() override;

    int GetTemplateId() const { return m_templateId; }
    int GetHelpId() const { return m_templateId; }
    const wxString& GetTitle() const { return m_title; }
    int GetContextMenuId() const { return m_nContextMenuId; }
    void SetContextMenuId(int menuId) { m_nContextMenuId = menuId; }
    const wxPoint& GetLastMenuPoint() const { return m_lastMenuPoint; }

    // Does nothing and answers the menu id (0) without a context menu or for a negative index.
    virtual int ShowContextMenu(const wxPoint& clientPoint, int submenuIndex);
    virtual void ShowControlHelp(int controlId);
    virtual void ShowHelpTopic();
    void HandleHelpKey(wxWindow* focus);
    void WhatsThis();
    // A right click at a point in client coordinates: the control submenu over a visible control with an
    // id of its own, else the background submenu.
    int HandleRightClick(const wxPoint& clientPoint);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

protected:
    virtual bool DoDataExchange(bool save);
    // Runs once when the page is first initialised: data into the controls and the zoom.
    virtual void OnInitDialog();
    wxWindow* FindControl(int controlId);

    int m_nContextMenuId = 0;
    wxPoint m_lastMenuPoint;

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnHelpEvent(wxHelpEvent& event);
    void OnContextMenuEvent(wxContextMenuEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void OnWhatsThisCommand(wxCommandEvent& event);

    int m_templateId;
    wxString m_title;
    bool m_initialised = false;
};
