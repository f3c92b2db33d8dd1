/*
 * Gives dialogs and property pages the same help, context menu, zoom and data transfer behaviour
 * through shared helpers that take the window as owner. Events are bound in the constructors and
 * end in a few methods that derived classes can override. Opening a context menu records its
 * screen point, and a later "What's this?" command uses that point to find the control to explain.
 * Help on a control goes by its program id, which QrControlIdOf derives from the wx id, so lookups
 * and rules work on the same numbers. The first init event fills the controls before the window is
 * zoomed.
 */
#include "common/ui/orv_dialog.h"

#include "common/dialog_help.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"

int QrControlIdOf(const wxWindow* window) {
    if (!window) return kControlIdNone;
    const int id = window->GetId();
    // The wx ids of OK, Cancel and static texts must be recognised before the mask below, which
    // would pass them on as ordinary control numbers.
    if (id == wxID_OK) return kControlIdOk;
    if (id == wxID_CANCEL) return kControlIdCancel;
    if (id == wxID_STATIC || id < 0) return kControlIdStatic;
    // Keeps the low 16 bits: 70000 becomes 4464, while ids up to 65535 stay as they are, so two
    // controls whose ids differ by 65536 would look the same.
    return id & 0xFFFF;
}

// Goes through the children in order and takes the first whose rectangle holds the point; later
// siblings are not tried, even if they overlap it. When nothing deeper matches, that child is the
// answer. With shownOnly false, hidden controls can be found as well.
wxWindow* QrChildWindowFromPoint(wxWindow* parent, const wxPoint& clientPoint, bool shownOnly) {
    if (!parent) return nullptr;
    for (wxWindow* child : parent->GetChildren()) {
        // A top-level child, such as a dialog opened from this one, is a window of its own and its
        // position is not in the parent's client coordinates.
        if (child->IsTopLevel() || (shownOnly && !child->IsShown())) continue;
        if (!child->GetRect().Contains(clientPoint)) continue;
        // Controls inside a static box or panel: the innermost one under the point.
        const wxPoint inner = clientPoint - child->GetPosition() - child->GetClientAreaOrigin();
        // The point has been moved into the child's client area: for a child at (10, 20) with its
        // client origin at (0, 0), the point (15, 26) becomes (5, 6).
        if (wxWindow* deeper = QrChildWindowFromPoint(child, inner, shownOnly)) return deeper;
        return child;
    }
    return nullptr;
}

namespace {
// Searches depth first and returns the first match, so with a duplicate id, such as the one shared
// by static texts, the earliest control wins. The parent must not be null.
wxWindow* FindProgramControl(wxWindow* parent, int controlId) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (QrControlIdOf(child) == controlId) return child;
        if (wxWindow* inner = FindProgramControl(child, controlId)) return inner;
    }
    return nullptr;
}

bool IsOwnDescendant(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        // The ancestor is compared before the top-level test, because a dialog is itself top-level
        // and would otherwise never match.
        if (w == ancestor) return true;
        // Stops at the border of another top-level window: a control in a dialog opened from the
        // ancestor is not the ancestor's own, although its parents lead there.
        if (w->IsTopLevel()) return false;
    }
    return false;
}

// The help and menu handling below is the same for dialogs and property pages; `owner` is either.

// The program id of the focused control when it is one of the owner's own, else kControlIdNone.
int FocusedControlId(wxWindow* owner, wxWindow* focus) {
    return (focus && focus != owner && IsOwnDescendant(focus, owner)) ? QrControlIdOf(focus) : kControlIdNone;
}

// The control whose own popup "What's this?" at a screen point shows, or kControlIdNone for the owner's
// topic (the background, OK, Cancel and static texts have no popup of their own).
int WhatsThisControlId(wxWindow* owner, const wxPoint& screenPoint) {
    // Hidden controls count here, so the point can name a control that is not shown at the moment.
    wxWindow* child = QrChildWindowFromPoint(owner, owner->ScreenToClient(screenPoint), false);
    const int id = child ? QrControlIdOf(child) : kControlIdNone;
    return (child && child != owner && WhatsThisShowsControlPopup(id)) ? id : kControlIdNone;
}

void ShowControlPopup(wxWindow* owner, int controlId) {
    if (wxWindow* control = FindProgramControl(owner, controlId))
        GetHelpViewer().ShowControlPopup(control, controlId);
}

// Opens a submenu of the owner's context menu at a point in its client coordinates, remembering the point
// in screen coordinates for "What's this?".
int TrackContextMenu(wxWindow* owner, int menuId, int submenuIndex, const wxPoint& clientPoint,
                     wxPoint& lastMenuPoint) {
    // Stored before the menu opens, because the "What's this?" command from that menu reads it,
    // and by then the mouse has moved to the menu item.
    lastMenuPoint = owner->ClientToScreen(clientPoint);
    COrvPopUpMenu menu(owner, menuId, submenuIndex, lastMenuPoint);
    menu.Track();
    return 1;
}

// F1 together with Shift, Ctrl or another modifier is left to its usual handling.
bool IsHelpKey(const wxKeyEvent& event) { return event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers(); }

// Where a context-menu event happened, in screen coordinates (the mouse position for the menu key).
wxPoint ContextMenuPoint(const wxContextMenuEvent& event) {
    const wxPoint screen = event.GetPosition();
    return screen == wxDefaultPosition ? wxGetMousePosition() : screen;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// COrvDialog

COrvDialog::COrvDialog(wxWindow* parent, int templateId, const wxString& title, long style)
    : wxDialog(parent, templateId, title, wxDefaultPosition, wxDefaultSize, style), m_templateId(templateId) {
    Bind(wxEVT_INIT_DIALOG, &COrvDialog::OnInitDialogEvent, this);
    Bind(wxEVT_SHOW, &COrvDialog::OnFirstShow, this);
    Bind(wxEVT_HELP, &COrvDialog::OnHelpEvent, this);
    Bind(wxEVT_CONTEXT_MENU, &COrvDialog::OnContextMenuEvent, this);
    Bind(wxEVT_CHAR_HOOK, &COrvDialog::OnCharHook, this);
    Bind(wxEVT_MENU, &COrvDialog::OnHelpCommand, this, QrMenuItemId(ID_HELP));
    Bind(wxEVT_MENU, &COrvDialog::OnWhatsThisCommand, this, QrMenuItemId(ID_WHATS_THIS));
}

COrvDialog::~COrvDialog() = default;

bool COrvDialog::DoDataExchange(bool /*save*/) { return true; }

// The validators run first, and DoDataExchange is called only if they succeed.
bool COrvDialog::TransferDataToWindow() { return wxDialog::TransferDataToWindow() && DoDataExchange(false); }

// A validator that refuses its field stops the transfer here, so DoDataExchange(true) can rely on
// the validators having accepted their fields.
bool COrvDialog::TransferDataFromWindow() {
    return wxDialog::TransferDataFromWindow() && DoDataExchange(true);
}

// The order matters: the controls get their values before the zoom is applied, and centring comes
// last because it depends on the final size. An override that changes the size after calling this
// has to centre again.
void COrvDialog::OnInitDialog() {
    TransferDataToWindow();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ZoomWindow(this, 0, 0, 0);
    Centre();
}

// The event is not skipped, so the default wxWidgets handling, which also transfers data and
// updates the UI state, does not run a second time; OnInitDialog does both itself.
void COrvDialog::OnInitDialogEvent(wxInitDialogEvent& /*event*/) {
    if (m_initialised) return;
    // Set before the call, so an init event that arrives during OnInitDialog does not start it
    // again. A dialog that is hidden and shown once more keeps its size and the contents of its
    // controls.
    m_initialised = true;
    OnInitDialog();
}

void COrvDialog::OnFirstShow(wxShowEvent& event) {
    event.Skip();
    // A hide event leaves the handler bound; the first real show removes it, so a dialog the user
    // has moved is not centred again when it is shown later.
    if (!event.IsShown()) return;
    Unbind(wxEVT_SHOW, &COrvDialog::OnFirstShow, this);
    // A window manager maps a dialog whose owner is not on the screen yet (one opened at start-up) where
    // its own rule puts it, a screen corner: once mapped, the dialog is centred on its owner again.
    CallAfter([this] {
        // The call runs from the event loop, when the dialog may already have been closed again.
        if (IsShown()) Centre();
    });
}

wxWindow* COrvDialog::FindControl(int controlId) { return FindProgramControl(this, controlId); }

int COrvDialog::ShowContextMenu(const wxPoint& clientPoint, int submenuIndex) {
    if (m_nContextMenuId == 0) return 0;
    return TrackContextMenu(this, m_nContextMenuId, submenuIndex, clientPoint, m_lastMenuPoint);
}

void COrvDialog::ShowControlHelp(int controlId) { ShowControlPopup(this, controlId); }

void COrvDialog::ShowHelpTopic() { GetHelpViewer().ShowTopic(this, GetHelpId()); }

void COrvDialog::HandleHelpKey(wxWindow* focus) {
    // Null, the dialog itself and a window outside it give kControlIdNone; the rule below then
    // decides from the id alone. Pages ask a rule of their own, so a change to one does not carry
    // over to the other.
    const int id = FocusedControlId(this, focus);
    if (DialogHelpShowsControlPopup(id))
        ShowControlHelp(id);
    else
        ShowHelpTopic();
}

void COrvDialog::WhatsThis() {
    // Works from the remembered point rather than the focus, as a right click need not move the
    // focus to the control under it.
    const int id = WhatsThisControlId(this, m_lastMenuPoint);
    if (id == kControlIdNone)
        ShowHelpTopic();
    else
        ShowControlHelp(id);
}

void COrvDialog::OnHelpEvent(wxHelpEvent& event) {
    wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    HandleHelpKey(window);
}

void COrvDialog::OnCharHook(wxKeyEvent& event) {
    if (IsHelpKey(event)) {
        HandleHelpKey(wxWindow::FindFocus());
        // Returning without Skip ends the key here, so F1 is not passed on to the focused control.
        return;
    }
    // This hook sees keys before the controls do: without Skip, typing, Tab, Enter and Escape
    // would stop working in the dialog.
    event.Skip();
}

void COrvDialog::OnContextMenuEvent(wxContextMenuEvent& event) {
    // Context menu events travel up from child windows, so the source may be a control inside the
    // dialog.
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    // A right click on the background opens the background submenu, one on a control the control submenu.
    ShowContextMenu(ScreenToClient(ContextMenuPoint(event)),
                    source == this ? kSubmenuBackground : kSubmenuControl);
}

void COrvDialog::OnHelpCommand(wxCommandEvent& /*event*/) { ShowHelpTopic(); }
void COrvDialog::OnWhatsThisCommand(wxCommandEvent& /*event*/) { WhatsThis(); }

// ---------------------------------------------------------------------------------------------------------
// COrvPropertyPage

COrvPropertyPage::COrvPropertyPage(wxWindow* parent, int templateId, const wxString& title)
    : wxPanel(parent, templateId), m_templateId(templateId), m_title(title) {
    Bind(wxEVT_INIT_DIALOG, &COrvPropertyPage::OnInitDialogEvent, this);
    Bind(wxEVT_HELP, &COrvPropertyPage::OnHelpEvent, this);
    Bind(wxEVT_CONTEXT_MENU, &COrvPropertyPage::OnContextMenuEvent, this);
    Bind(wxEVT_CHAR_HOOK, &COrvPropertyPage::OnCharHook, this);
    Bind(wxEVT_MENU, &COrvPropertyPage::OnHelpCommand, this, QrMenuItemId(ID_HELP));
    Bind(wxEVT_MENU, &COrvPropertyPage::OnWhatsThisCommand, this, QrMenuItemId(ID_WHATS_THIS));
}

COrvPropertyPage::~COrvPropertyPage() = default;

bool COrvPropertyPage::DoDataExchange(bool /*save*/) { return true; }

bool COrvPropertyPage::TransferDataToWindow() {
    return wxPanel::TransferDataToWindow() && DoDataExchange(false);
}

bool COrvPropertyPage::TransferDataFromWindow() {
    return wxPanel::TransferDataFromWindow() && DoDataExchange(true);
}

// Unlike a dialog, a page is not centred, as its position belongs to the window that holds it.
void COrvPropertyPage::OnInitDialog() {
    TransferDataToWindow();
    ZoomWindow(this, 0, 0, 0);
}

void COrvPropertyPage::OnInitDialogEvent(wxInitDialogEvent& /*event*/) {
    // Later init events leave the controls as they are, so what the user has entered on the page
    // is not overwritten.
    if (m_initialised) return;
    m_initialised = true;
    OnInitDialog();
}

wxWindow* COrvPropertyPage::FindControl(int controlId) { return FindProgramControl(this, controlId); }

int COrvPropertyPage::ShowContextMenu(const wxPoint& clientPoint, int submenuIndex) {
    // The answer differs from the dialog's: with menu id 130 and index -1 nothing opens and 130
    // comes back, while an opened menu gives 1 and a page without a menu gives 0.
    if (m_nContextMenuId == 0 || submenuIndex < 0) return m_nContextMenuId;
    return TrackContextMenu(this, m_nContextMenuId, submenuIndex, clientPoint, m_lastMenuPoint);
}

void COrvPropertyPage::ShowControlHelp(int controlId) { ShowControlPopup(this, controlId); }

void COrvPropertyPage::ShowHelpTopic() { GetHelpViewer().ShowTopic(this, GetHelpId()); }

void COrvPropertyPage::HandleHelpKey(wxWindow* focus) {
    const int id = FocusedControlId(this, focus);
    if (PageHelpShowsControlPopup(id))
        ShowControlHelp(id);
    else
        ShowHelpTopic();
}

void COrvPropertyPage::WhatsThis() {
    const int id = WhatsThisControlId(this, m_lastMenuPoint);
    if (id == kControlIdNone)
        ShowHelpTopic();
    else
        ShowControlHelp(id);
}

int COrvPropertyPage::HandleRightClick(const wxPoint& clientPoint) {
    // Hidden controls are searched too, and whether the one found is shown goes to
    // PageRightClickSubmenu as its last argument, so that rule can tell the two cases apart.
    wxWindow* child = QrChildWindowFromPoint(this, clientPoint, false);
    const int submenu = PageRightClickSubmenu(child != nullptr, child == this, child ? QrControlIdOf(child) : 0,
                                              child && child->IsShown());
    return ShowContextMenu(clientPoint, submenu);
}

void COrvPropertyPage::OnHelpEvent(wxHelpEvent& event) {
    HandleHelpKey(dynamic_cast<wxWindow*>(event.GetEventObject()));
}

void COrvPropertyPage::OnCharHook(wxKeyEvent& event) {
    if (IsHelpKey(event)) {
        HandleHelpKey(wxWindow::FindFocus());
        return;
    }
    event.Skip();
}

void COrvPropertyPage::OnContextMenuEvent(wxContextMenuEvent& event) {
    wxWindow* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    const wxPoint client = ScreenToClient(ContextMenuPoint(event));
    // An event from the page itself does not tell whether a control lies under the point, so
    // HandleRightClick looks for one there.
    if (source == this) {
        HandleRightClick(client);
        return;
    }
    // An event from elsewhere counts as one on a control. If its source is not a window, the id is
    // kControlIdNone and the control counts as not shown.
    const int submenu = PageRightClickSubmenu(true, false, QrControlIdOf(source), source && source->IsShown());
    ShowContextMenu(client, submenu);
}

void COrvPropertyPage::OnHelpCommand(wxCommandEvent& /*event*/) { ShowHelpTopic(); }
void COrvPropertyPage::OnWhatsThisCommand(wxCommandEvent& /*event*/) { WhatsThis(); }
