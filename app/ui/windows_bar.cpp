// The Windows bar and the Report bar of the main window.
#include "app/ui/windows_bar.h"

#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/wupdlock.h>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/main_frame.h"
#include "common/profile.h"
#include "common/service_slot.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/ui_services.h"
#include "common/ui/zoom_wx.h"

namespace {

constexpr const char* kProfileSection = "Windows Bar";
constexpr int kTreeBorder = 5;   // the tree is 10 smaller than the bar
constexpr int kTreeTextGap = 4;  // the tree's room around an item's picture and text

// The tree item's data: the document it stands for.
class DocumentData : public wxTreeItemData {
public:
    explicit DocumentData(wxDocument* doc) : document(doc) {}
    wxDocument* document;
};

// The pictures' letters and colours: main window, Overview, rule, spelling, deviation, filtered deviation
// and outstanding-rules reports, and a document.
struct KindPicture {
    const char* letters;
    unsigned char r, g, b;
};
constexpr KindPicture kPictures[kQrWindowKindCount + 1] = {
    {"M", 0x30, 0x60, 0xB0}, {"O", 0x20, 0x90, 0x50}, {"R", 0x90, 0x40, 0x20}, {"S", 0x80, 0x30, 0x90},
    {"D", 0xB0, 0x20, 0x30}, {"F", 0xA0, 0x70, 0x10}, {"X", 0x40, 0x40, 0x40}, {"", 0x60, 0x60, 0x60},
};

int ImageSize() {
    const double factor = GetZoomFactorV();
    return factor >= kImageScalingThreshold ? static_cast<int>(16 * factor + 0.5) : 16;
}

}  // namespace

wxBitmap QrWindowKindBitmap(int image, int size) {
    const KindPicture& picture = kPictures[std::clamp(image, 0, kQrWindowKindCount)];
    wxBitmap bitmap(size, size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0xC0, 0xC0, 0xC0)));
    dc.Clear();
    const wxColour ink(picture.r, picture.g, picture.b);
    if (image == kQrDocumentImage) {
        // A sheet of paper with a folded corner and lines of text.
        const int fold = size / 4;
        const wxPoint sheet[] = {
            {2, 1}, {size - 3 - fold, 1}, {size - 3, 1 + fold}, {size - 3, size - 2}, {2, size - 2}};
        dc.SetPen(wxPen(ink));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(5, sheet);
        for (int y = 1 + fold + 2; y < size - 3; y += std::max(2, size / 6)) dc.DrawLine(4, y, size - 5, y);
    } else {
        // A window with a title bar in the kind's colour and its letter.
        dc.SetPen(wxPen(ink));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(1, 1, size - 2, size - 2);
        dc.SetBrush(wxBrush(ink));
        dc.DrawRectangle(1, 1, size - 2, std::max(3, size / 5));
        wxFont font(wxFontInfo(wxSize(0, std::max(6, size * 9 / 16))).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(ink);
        const wxSize extent = dc.GetTextExtent(picture.letters);
        const int top = std::max(3, size / 5) + 1;
        dc.DrawText(picture.letters, (size - extent.x) / 2, top + (size - top - extent.y) / 2);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// ---- Report bar --------------------------------------------------------------------------------------

const std::vector<int>& QrReportBarCommands() {
    static const std::vector<int> commands = [] {
        std::vector<int> ids;
        for (int kind = 0; kind < kQrWindowKindCount; ++kind)
            ids.push_back(QrWindowKindCommand(static_cast<QrWindowKind>(kind)));
        return ids;
    }();
    return commands;
}

wxAuiToolBar* QrCreateReportBar(wxWindow* parent, int imageSize) {
    auto* bar =
        new wxAuiToolBar(parent, qrcmd::kReportBar, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE);
    bar->SetName("Report Bar");
    int image = 0;
    for (int command : QrReportBarCommands()) {
        const wxString tip = wxString::FromUTF8(QrLoadString(static_cast<uint32_t>(command)));
        bar->AddTool(qrcmd::WxId(command), tip, QrWindowKindBitmap(image++, imageSize), tip);
    }
    bar->Realize();
    return bar;
}

// ---- Windows bar -------------------------------------------------------------------------------------

CQrWindowsBar::CQrWindowsBar(CMainFrame* frame)
    : wxPanel(frame, kBarId, wxDefaultPosition, wxSize(kDesignWidth, kDesignHeight)), m_frame(frame) {
    SetName("Windows Bar");
    // 1. The labels of the window kinds.
    for (int kind = 0; kind < kQrWindowKindCount; ++kind)
        m_labels.push_back(
            wxString::FromUTF8(QrLoadString(QrWindowKindLabelId(static_cast<QrWindowKind>(kind)))));
    // 2. The tree: buttons, lines, lines at the root, the selection always shown.
    m_tree =
        new wxTreeCtrl(this, qrcmd::WxId(kTreeId), wxDefaultPosition, wxDefaultSize,
                       wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_THEME);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND | wxALL, kTreeBorder);
    SetSizer(sizer);
    // 3. The images.
    BuildImages(ImageSize());
    // 4. and 5. The widths and the stored sizes.
    m_widths = QrWindowsBarWidthsOf(kDesignWidth);
    const Profile& profile = QrProfile();
    m_vertWidth = QrInitialVerticalWidth(profile.GetProfileInt(kProfileSection, "VertSize", 0), kDesignWidth);
    m_chosenVertWidth = m_vertWidth;
    m_horzWidth =
        QrInitialHorizontalWidth(profile.GetProfileInt(kProfileSection, "HorzSize", 0), kDesignWidth);

    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CQrWindowsBar::OnSelectionChanged, this);
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDED, &CQrWindowsBar::OnExpansionChanged, this);
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, &CQrWindowsBar::OnExpansionChanged, this);
    m_tree->Bind(wxEVT_CONTEXT_MENU, &CQrWindowsBar::OnContextMenu, this);
    Bind(wxEVT_CONTEXT_MENU, &CQrWindowsBar::OnContextMenu, this);
    m_tree->Bind(wxEVT_KEY_DOWN, &CQrWindowsBar::OnKey, this);
    // The tree shows an item's whole text as its tip; the tip goes as soon as the pointer is off the item.
    m_tree->Bind(wxEVT_MOTION, &CQrWindowsBar::OnTreeMotion, this);
    m_tree->Bind(wxEVT_LEAVE_WINDOW, &CQrWindowsBar::OnTreeLeave, this);
}

CQrWindowsBar::~CQrWindowsBar() {
    Profile& profile = QrProfile();
    profile.WriteProfileInt(kProfileSection, "VertSize", m_vertWidth);
    profile.WriteProfileInt(kProfileSection, "HorzSize", m_horzWidth);
}

void CQrWindowsBar::BuildImages(int size) {
    // Creating the list again would keep a former zoom's pictures first, where the items' indexes point.
    m_images.RemoveAll();
    m_images.Create(size, size, true, kQrWindowKindCount + 1);
    for (int image = 0; image <= kQrWindowKindCount; ++image) m_images.Add(QrWindowKindBitmap(image, size));
    m_tree->SetImageList(&m_images);
}

std::vector<QrOpenDocument> CQrWindowsBar::OpenDocuments(QrActiveWindow& active) const {
    std::vector<QrOpenDocument> documents;
    active = {};
    wxDocManager* manager = m_frame->GetDocumentManager();
    if (!manager) return documents;
    auto* activeFrame = m_frame->GetActiveChild();
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        auto* qrDoc = wxDynamicCast(doc, CQrDocument);
        QrOpenDocument entry;
        entry.id = doc;
        entry.title = doc->GetUserReadableName().utf8_string();
        if (qrDoc) {
            entry.windows = qrDoc->OpenWindowKinds();
            const int kind = qrDoc->WindowKindOf(activeFrame);
            if (kind >= 0) active = {doc, kind};
        }
        documents.push_back(std::move(entry));
    }
    return documents;
}

void CQrWindowsBar::MirrorModel() {
    m_mirroring = true;
    m_tree->Freeze();
    m_tree->DeleteAllItems();
    m_docItems.clear();
    m_windowItems.clear();
    const wxTreeItemId root = m_tree->AddRoot("");
    for (const CQrWindowsTreeModel::DocumentItem& item : m_model.Items()) {
        const wxTreeItemId docItem =
            m_tree->AppendItem(root, wxString::FromUTF8(item.text), kQrDocumentImage, kQrDocumentImage,
                               new DocumentData(static_cast<wxDocument*>(const_cast<void*>(item.document))));
        std::vector<wxTreeItemId> children;
        for (const CQrWindowsTreeModel::WindowItem& window : item.windows) {
            const int image = static_cast<int>(window.kind);
            children.push_back(
                m_tree->AppendItem(docItem, m_labels[static_cast<size_t>(image)], image, image));
        }
        if (item.expanded) m_tree->Expand(docItem);
        m_docItems.push_back(docItem);
        m_windowItems.push_back(std::move(children));
    }
    m_tree->Thaw();
    m_mirroring = false;
}

void CQrWindowsBar::Refill() {
    QrActiveWindow active;
    m_model.Refill(OpenDocuments(active));
    // The zoom font on the tree, then the items.
    ApplyZoomFontToChildren(this, false);
    MirrorModel();
    FitWidthToTexts();
}

void CQrWindowsBar::OnTreeMotion(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const wxTreeItemId item = m_tree->HitTest(event.GetPosition(), flags);
    if ((!item.IsOk() || !(flags & wxTREE_HITTEST_ONITEM)) && m_tree->GetToolTip()) m_tree->UnsetToolTip();
}

void CQrWindowsBar::OnTreeLeave(wxMouseEvent& event) {
    event.Skip();
    if (m_tree->GetToolTip()) m_tree->UnsetToolTip();
}

int CQrWindowsBar::TextsWidth() const {
    // An item's text starts after the indents of its level (the root is hidden, the document items have
    // their buttons at the root's level), the picture and a gap.
    wxClientDC dc(m_tree);
    dc.SetFont(m_tree->GetFont());
    int picture = 16, pictureHeight = 16;
    if (m_images.GetImageCount() > 0) m_images.GetSize(0, picture, pictureHeight);
    const int indent = static_cast<int>(m_tree->GetIndent());
    int widest = 0;
    // The windows open now: the tree refreshes a collapsed document's items only when it is expanded, and
    // the width must not depend on when that was.
    QrActiveWindow active;
    for (const QrOpenDocument& document : OpenDocuments(active)) {
        widest = std::max(widest, indent + dc.GetTextExtent(wxString::FromUTF8(document.title)).x);
        for (size_t kind = 0; kind < document.windows.size(); ++kind)
            if (document.windows.test(kind))
                widest = std::max(widest, 2 * indent + dc.GetTextExtent(m_labels[kind]).x);
    }
    if (widest == 0) return 0;
    // The picture with its gaps, the selection's margins, the tree's border and a vertical scroll bar.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_tree);
    return widest + picture + 3 * kTreeTextGap + 2 * kTreeBorder + 4 + std::max(scrollBar, 0);
}

void CQrWindowsBar::FitWidthToTexts() {
    // At a side the bar is wide enough for its widest text, though never more than its design width or a
    // quarter of the main window, whichever is more: the documents' windows keep their room, and a longer
    // text (a long document name, "Filtered Deviation Report") shows cut, whole in its tip. Above or below
    // the documents the items have the whole width. Without items the bar has its chosen width again.
    const int limit = std::max(kDesignWidth, m_frame->GetClientSize().x / 4);
    const int texts = TextsWidth();
    const int needed = std::max(m_chosenVertWidth, std::min(texts, limit));
    if (needed == m_vertWidth) return;
    const bool narrower = needed < m_vertWidth;
    m_vertWidth = needed;
    if (IsDockedHorizontally()) return;
    // A narrower bar waits until the main window has laid out what just changed (a zoom switch back
    // gives its controls their smaller size only then; laid out before, GTK measures them short of room).
    if (narrower)
        CallAfter([this] {
            CallAfter([this] {
                // Frozen, the window draws once GTK has sized what the bar's new width changes.
                wxWindowUpdateLocker frozen(m_frame);
                ApplyPaneSize();
            });
        });
    else
        ApplyPaneSize();
}

bool CQrWindowsBar::Synchronize() {
    QrActiveWindow active;
    const std::vector<QrOpenDocument> documents = OpenDocuments(active);
    // The user expands and collapses items: the model learns it from the tree.
    for (size_t i = 0; i < m_docItems.size(); ++i)
        m_model.SetExpanded(static_cast<int>(i), m_tree->IsExpanded(m_docItems[i]));
    const CQrWindowsTreeModel::Selection before = m_model.GetSelection();
    const bool matches = m_model.Synchronize(documents, active);
    m_mirroring = true;
    for (int renamed : m_model.Renamed()) {
        const auto i = static_cast<size_t>(renamed);
        if (i < m_docItems.size())
            m_tree->SetItemText(m_docItems[i], wxString::FromUTF8(m_model.Items()[i].text));
    }
    const CQrWindowsTreeModel::Selection after = m_model.GetSelection();
    if (matches && !(after == before) && after.document >= 0) {
        const auto d = static_cast<size_t>(after.document);
        if (after.window < 0)
            m_tree->SelectItem(m_docItems[d]);
        else
            m_tree->SelectItem(m_windowItems[d][static_cast<size_t>(after.window)]);
    }
    m_mirroring = false;
    return matches;
}

void CQrWindowsBar::Follow() {
    if (!Synchronize()) {
        Refill();
        Synchronize();
    }
    // A window opened or closed may change the widest text: the bar is as wide as after a zoom's refill,
    // whenever its items came.
    FitWidthToTexts();
}

void CQrWindowsBar::RequestSync() {
    if (m_syncPending) return;
    m_syncPending = true;
    CallAfter([this] {
        m_syncPending = false;
        // The bar manager paints the main window at once when it lays the bars out; frozen, the window
        // draws once GTK has sized what is new in it (a notebook drawn before it has a size makes GTK warn).
        wxWindowUpdateLocker frozen(wxGetTopLevelParent(this));
        Follow();
    });
}

void CQrWindowsBar::OnExpansionChanged(wxTreeEvent& event) {
    event.Skip();
    if (!m_mirroring) RequestSync();
}

void CQrWindowsBar::OnSelectionChanged(wxTreeEvent& event) {
    if (m_mirroring) return;
    const wxTreeItemId item = event.GetItem();
    for (size_t d = 0; d < m_docItems.size(); ++d) {
        if (m_docItems[d] == item) {
            SelectItem(static_cast<int>(d), -1);
            return;
        }
        for (size_t w = 0; w < m_windowItems[d].size(); ++w) {
            if (m_windowItems[d][w] == item) {
                SelectItem(static_cast<int>(d), static_cast<int>(w));
                return;
            }
        }
    }
}

void CQrWindowsBar::SelectItem(int document, int window) {
    m_model.Select({document, window});
    const int w = m_model.SelectedWindowOf({document, window});
    if (w < 0) return;
    const CQrWindowsTreeModel::DocumentItem& item = m_model.Items()[static_cast<size_t>(document)];
    // The document must still be open.
    auto* doc = static_cast<wxDocument*>(const_cast<void*>(item.document));
    wxDocManager* manager = m_frame->GetDocumentManager();
    if (!manager) return;
    const auto& docs = manager->GetDocumentsVector();
    if (std::find(docs.begin(), docs.end(), doc) == docs.end()) return;
    const int command = QrWindowKindCommand(item.windows[static_cast<size_t>(w)].kind);
    wxCommandEvent run(wxEVT_MENU, qrcmd::WxId(command));
    run.SetEventObject(this);
    doc->ProcessEvent(run);
    m_tree->SetFocus();
}

bool CQrWindowsBar::CloseSelected() {
    const CQrWindowsTreeModel::Selection selection = m_model.GetSelection();
    if (selection.document < 0 || selection.window >= 0) return false;
    if (!Synchronize()) return false;
    const auto d = static_cast<size_t>(selection.document);
    if (d >= m_model.Items().size()) return false;
    auto* doc = static_cast<wxDocument*>(const_cast<void*>(m_model.Items()[d].document));
    wxDocManager* manager = m_frame->GetDocumentManager();
    // The document's save question (refused during a calculation), then the document closes.
    if (manager) manager->CloseDocument(doc, false);
    return true;
}

// ---- sizes -------------------------------------------------------------------------------------------

bool CQrWindowsBar::IsDockedHorizontally() const {
    const wxAuiPaneInfo& pane = m_frame->GetAuiManager().GetPane(const_cast<CQrWindowsBar*>(this));
    return pane.IsOk() && pane.IsDocked() &&
           (pane.dock_direction == wxAUI_DOCK_TOP || pane.dock_direction == wxAUI_DOCK_BOTTOM);
}

void CQrWindowsBar::SetSizeIndex(int index) {
    const bool horizontal = IsDockedHorizontally();
    const int width = QrWindowsBarSizeIndexWidth(m_widths, index, horizontal);
    if (horizontal) {
        m_horzWidth = width;
    } else {
        m_vertWidth = width;
        m_chosenVertWidth = width;
        FitWidthToTexts();
    }
    ApplyPaneSize();
}

void CQrWindowsBar::ApplyPaneSize() {
    // A closing main window has let go of its bars already (its documents close after that).
    if (!m_frame->GetAuiManager().GetManagedWindow()) return;
    wxAuiPaneInfo& pane = m_frame->GetAuiManager().GetPane(this);
    if (!pane.IsOk()) return;
    const bool horizontal = IsDockedHorizontally();
    if (!pane.IsDocked()) return;
    // Above or below the documents the bar is a band of the horizontal width's height; at a side a column
    // of the vertical width.
    const int extent = horizontal ? m_horzWidth : m_vertWidth;
    if (horizontal)
        pane.BestSize(wxSize(-1, extent));
    else
        pane.BestSize(wxSize(extent, m_height));
    m_frame->SetDockSize(pane, WantedDockSize(pane));
    m_frame->GetAuiManager().Update();
}

int CQrWindowsBar::WantedDockSize(const wxAuiPaneInfo& pane) const {
    const bool horizontal = IsDockedHorizontally();
    // The dock holds the pane with its border and, above or below the documents, its caption.
    wxAuiDockArt* art = m_frame->GetAuiManager().GetArtProvider();
    const int border = art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    const int caption = horizontal && pane.HasCaption() ? art->GetMetric(wxAUI_DOCKART_CAPTION_SIZE) : 0;
    return (horizontal ? m_horzWidth : m_vertWidth) + 2 * border + caption;
}

bool CQrWindowsBar::KeepDockedSize() {
    const wxAuiPaneInfo& pane = m_frame->GetAuiManager().GetPane(this);
    if (!pane.IsOk() || !pane.IsShown() || !pane.IsDocked()) return false;
    const int held = m_frame->GetDockSize(pane);
    if (held < 0 || held == WantedDockSize(pane)) return false;
    ApplyPaneSize();
    return true;
}

void CQrWindowsBar::ApplyZoom() {
    BuildImages(ImageSize());
    Refill();
    Synchronize();
}

// ---- context menu ------------------------------------------------------------------------------------

void CQrWindowsBar::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint point = event.GetPosition();
    // From the keyboard: the bar's top-left corner plus 5 pixels.
    point = point == wxDefaultPosition ? wxPoint(5, 5) : ScreenToClient(point);
    ShowContextMenu(point);
}

void CQrWindowsBar::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F10 && event.ShiftDown()) {
        ShowContextMenu(wxPoint(5, 5));
        return;
    }
    event.Skip();
}

void CQrWindowsBar::ShowContextMenu(const wxPoint& point) {
    wxMenu menu;
    const std::pair<int, const char*> items[] = {
        {qrcmd::kHelp, "&Help\tF1"},
        {0, nullptr},
        {qrcmd::kWindowRestore, "&Restore"},
        {qrcmd::kWindowMinimize, "Mi&nimize"},
        {qrcmd::kWindowMaximize, "Ma&ximize"},
        {qrcmd::kWindowClose, "&Close"},
        {0, nullptr},
        {qrcmd::kRefreshBars, "Re&fresh"},
        {qrcmd::kHideWindowsBar, "&Hide"},
        {0, nullptr},
        {qrcmd::kWindowsBarSmall, "&Small Size"},
        {qrcmd::kWindowsBarMedium, "&Medium Size"},
        {qrcmd::kWindowsBarLarge, "&Large Size"},
    };
    for (const auto& [id, label] : items) {
        if (id == 0) {
            menu.AppendSeparator();
            continue;
        }
        wxMenuItem* item = menu.Append(qrcmd::WxId(id), label);
        // The states the main window gives its commands.
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(m_frame);
        if (m_frame->ProcessWindowEvent(update) && update.GetSetEnabled()) item->Enable(update.GetEnabled());
    }
    // The main window carries the chosen command.
    const QrMenuChooser* chooser = QrServiceFunction(QrUiServices::Process().windowsBarMenu);
    const int chosen = chooser ? (*chooser)(menu) : GetPopupMenuSelectionFromUser(menu, point);
    if (chosen == wxID_NONE) return;
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(command);
}
