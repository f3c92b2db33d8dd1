// The main window's Windows bar and Report bar.
//
// The Report bar (toolbar 154) has one button per kind of document window (main window, Overview and the
// five reports); the buttons are the active document's view commands, so they are enabled while that
// window exists. The Windows bar (panel 3031 in an AUI pane) holds a tree of the open documents with their
// windows, in the order of CQrWindowsTreeModel (app/windows_bar.h): selecting an item shows that window,
// its context menu (menu 200, also Shift+F10) sizes, hides, refreshes and closes. The tree follows the
// documents when a document or view comes or goes, a document is renamed or a window is activated: those
// events ask for one deferred synchronisation (`RequestSync`), so idle time never walks the documents.
//
// Interface thread only.
#pragma once

#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include <functional>
#include <vector>

#include "app/windows_bar.h"

class CMainFrame;
class wxAuiPaneInfo;
class wxAuiToolBar;
class wxDocument;
class wxMenu;

// The picture of a window kind (0 to 6) or of a document (7) at a size: the Report bar's buttons and the
// Windows bar's items.
wxBitmap QrWindowKindBitmap(int image, int size);

class CQrWindowsBar : public wxPanel {
public:
    static constexpr int kBarId = 3031;
    static constexpr int kTreeId = 32788;
    static constexpr int kContextMenuId = 200;
    // The width of the bar's design size (its three widths derive from it) and the design height.
    static constexpr int kDesignWidth = 200;
    static constexpr int kDesignHeight = 300;

    explicit CQrWindowsBar(CMainFrame* frame);
    ~CQrWindowsBar() override;

    // ---- operations ----------------------------------------------------------------------------------
    // Rebuilds the tree from the open documents (the current document's item expanded).
    void Refill();
    // Compares the tree with the open documents (renames in place, selects the active window); false when
    // it no longer matches.
    bool Synchronize();
    // Synchronises, and refills on a mismatch.
    void Follow();
    // Asks for one synchronisation once the current event is handled.
    void RequestSync();
    // Small (0), medium (1) or large (2) width; at a side never narrower than the items' texts need.
    void SetSizeIndex(int index);
    // The width at a side measured again against the main window's present width (after the main window
    // changed its width: its quarter bounds how far the texts widen the bar).
    void FitToMainWindow() { FitWidthToTexts(); }
    // Asks the selected document whether it may close (its save question; refused during a calculation)
    // and closes it when it may; false, without asking, when a window item or nothing is selected or the
    // tree does not match the documents.
    bool CloseSelected();
    // Rebuilds the images at the zoomed size and refills.
    void ApplyZoom();
    // Opens the context menu at a point of the bar (client coordinates).
    void ShowContextMenu(const wxPoint& point);
    // Selecting an item: shows the window it stands for.
    void SelectItem(int document, int window);

    // ---- state --------------------------------------------------------------------------------------
    wxTreeCtrl* GetTree() const { return m_tree; }
    const CQrWindowsTreeModel& Model() const { return m_model; }
    const QrWindowsBarWidths& Widths() const { return m_widths; }
    int GetVerticalWidth() const { return m_vertWidth; }
    int GetHorizontalWidth() const { return m_horzWidth; }
    // Whether the pane is docked at the top or bottom.
    bool IsDockedHorizontally() const;
    // The labels of the window kinds, in kind order.
    const std::vector<wxString>& Labels() const { return m_labels; }
    // The size the bar's pane should take now (the vertical size at a side, the horizontal one above or
    // below), and applies it to the pane.
    void ApplyPaneSize();
    // While docked, gives the pane its wanted size again when its dock holds another (the user moved the
    // bar to another side or dragged the dock's edge); the main frame asks on idle. False when nothing
    // changed.
    bool KeepDockedSize();

private:
    // The size of the dock that holds the pane at its wanted size.
    int WantedDockSize(const wxAuiPaneInfo& pane) const;
    std::vector<QrOpenDocument> OpenDocuments(QrActiveWindow& active) const;
    void BuildImages(int size);
    void MirrorModel();
    void OnSelectionChanged(wxTreeEvent& event);
    void OnExpansionChanged(wxTreeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnTreeMotion(wxMouseEvent& event);
    void OnTreeLeave(wxMouseEvent& event);
    // The bar's width at a side that shows every item's whole text; 0 without items.
    int TextsWidth() const;
    // The vertical width: the chosen one, widened to TextsWidth (within the design width or a quarter of the
    // main window) where that is more. Measured again at each change of the items or the zoom, so a width
    // the texts needed in a larger zoom goes back with it.
    void FitWidthToTexts();

    CMainFrame* m_frame;
    wxTreeCtrl* m_tree = nullptr;
    wxImageList m_images;
    CQrWindowsTreeModel m_model;
    std::vector<wxTreeItemId> m_docItems;
    std::vector<std::vector<wxTreeItemId>> m_windowItems;
    std::vector<wxString> m_labels;
    QrWindowsBarWidths m_widths;
    int m_vertWidth = 0;
    // The vertical width stored or chosen through the size commands, before it was widened for the texts.
    int m_chosenVertWidth = 0;
    int m_horzWidth = 0;
    int m_height = kDesignHeight;
    bool m_syncPending = false;
    bool m_mirroring = false;
};

// The Report bar: a toolbar of the seven view commands with the window kinds' pictures.
wxAuiToolBar* QrCreateReportBar(wxWindow* parent, int imageSize);
// The view commands of the Report bar's buttons, in their order.
const std::vector<int>& QrReportBarCommands();
