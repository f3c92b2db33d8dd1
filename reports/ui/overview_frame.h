// The Overview window (template 213, "Overview"): one field at a time, its value classes with their
// frequencies. CQrTrendRptSplitFrame splits its client area into the index pane (upper left: the field, the
// field order and the four step buttons), the list pane (upper right: one line per class) and the graph pane
// (below: the bar graph, the level of uniformity and a numeric field's statistics). What the panes compute
// is in reports/overview_model.h; every pane reads the document's analysis context.
//
// The template's view, CQrTrendRptIndexView, makes the frame; the document finds the Overview through it.
// QrShowOverviewReport refreshes the window (opening it when the document has none); QrIssueOverview is the
// Overview step of issuing reports and of the input window's "&Overview".
//
// Interface thread only.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_settings.h"
#include "document/ui/child_frame.h"
#include "reports/overview_model.h"
#include "reports/report_issuing.h"
#include "reports/ui/view_data_dlg.h"

class CQrDocumentBase;
class CQrTrendRptSplitFrame;
class CQrTrendRptGraphView;

namespace qroverview {
inline constexpr int kTemplateId = 213;
inline constexpr int kIndexHelp = 3044;
inline constexpr int kGraphHelp = 3027;
// Index pane.
inline constexpr int kFieldGroup = 1214;
inline constexpr int kFieldCombo = 1126;
inline constexpr int kBack = 1127;
inline constexpr int kOn = 1128;
inline constexpr int kFirst = 1713;
inline constexpr int kLast = 1714;
inline constexpr int kFieldSort = 1710;
// Graph pane.
inline constexpr int kFrequencyGroup = 1139;
inline constexpr int kGraph = 1131;
inline constexpr int kLevelLabel = 1140;
inline constexpr int kLevel = 1134;
inline constexpr int kStatistics = 1717;
inline constexpr int kValueSort = 1701;
inline constexpr int kReferenceMarker = 1711;
inline constexpr int kTip = 1135;
inline constexpr int kClickTip = 1138;
inline constexpr int kRightEdge = 1143;
// Below the graph, where the reading of the source noted something: the current field's values read as
// empty, and the button that lists every one of them with the reading's notes.
inline constexpr int kEmptied = 1718;
inline constexpr int kReadingNotes = 1719;
}  // namespace qroverview

// The list pane: one line per class of the field, in the graph's order; the lines are read when shown.
class CQrTrendRptListView : public CZhViewDataWnd {
public:
    CQrTrendRptListView(wxWindow* parent, wxWindowID id);
    // The classes of the field in the sorter's order (the sorter holds that field's classes).
    // The lines are written with the given settings (the document's: they are read when drawn, outside
    // the document's run).
    void FillForField(const CQrOverviewSource& source, int field, const CQrTrendRptSorter& sorter,
                      const QrRegionalSettings& regional);
    std::string GetCellText(long item, long column) const override;
    // Sizes the columns in the list's present font (after a zoom, a new field or a new pane width): each
    // as wide as its title and its lines need, the value column given what the pane has left beside them.
    // Where the pane is narrower than the columns need, the list scrolls sideways.
    void FitColumnsToPane();
    // The width that shows every column whole: the columns, the vertical scroll bar where the lines are
    // more than the list shows, and the list's frame.
    int NeededWidth();
    // Each column's width for its title and lines in the present font.
    std::vector<int> ColumnsNeed() const;
    // Each column's width for its title and the lines of every one of the fields, in the present font (the
    // present field's alone before the list is first filled).
    std::vector<int> ColumnsNeedOf(const std::vector<int>& fields) const;

private:
    // The text of a column of a field's class line.
    std::string ClassCellText(int field, int cls, long column) const;
    // The vertical scroll bar's width where the lines are more than the list shows, else 0.
    int VerticalBarWidth();

    const CQrOverviewSource* m_pSource = nullptr;
    // The document's settings, which the lines are written with.
    QrRunSettings m_settings;
    int m_nField = -1;
    std::vector<int> m_items;
};

// The bar graph of the current field.
class CQrTrendRptGraphWnd : public wxWindow {
public:
    CQrTrendRptGraphWnd(CQrTrendRptGraphView* owner, const wxRect& rect);

    // Paints everything onto the device context.
    void Draw(wxDC& dc);
    // The extra width X for the pane's extra width and margin; whether the window's width changes with it.
    bool FitWidth(int extra, int margin, int& x);
    void SetRect(const wxRect& rect);
    int GetCreatedWidth() const { return m_createdWidth; }
    CQrTrendGraphData& Data() { return m_data; }
    // The bar under a client x (none without bars or width).
    std::optional<int> BarAt(int x) const;
    // The font height of the labels (the zoom font's when one is in force).
    void ApplyZoom();

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    CQrTrendRptGraphView* m_owner;
    CQrTrendGraphData m_data;
    int m_createdWidth;
    int m_fontHeight = 11;
};

// The graph pane (form 3027).
class CQrTrendRptGraphView : public wxScrolled<wxPanel> {
public:
    CQrTrendRptGraphView(wxWindow* parent, CQrTrendRptSplitFrame* frame);

    // The current field's level, statistics, class order, layout and graph.
    // (Refresh and Layout of the pane: named apart from the window's own.)
    void RefreshField();
    void LayoutGraph();
    void ShowValueTip(int bar);
    void OnGraphClick(int bar);
    void HideTips();

    CQrTrendRptSorter& Sorter() { return m_sorter; }
    int GetSortChoice() const { return m_nSortChoice; }
    void SetSortChoice(int choice);
    CQrTrendRptSplitFrame* Frame() const { return m_frame; }
    CQrTrendRptGraphWnd* Graph() const { return m_graph; }
    wxStaticText* LevelText() const { return m_level; }
    wxStaticText* StatisticsText() const { return m_statistics; }
    wxStaticText* TipText() const { return m_tip; }
    wxStaticText* ClickTipText() const { return m_clickTip; }
    wxStaticText* ReferenceMarker() const { return m_marker; }
    wxChoice* SortChoice() const { return m_sort; }
    wxStaticText* EmptiedText() const { return m_emptied; }
    wxButton* ReadingNotesButton() const { return m_readingNotes; }
    // The row of the reading notes' button and the field's line, made on the pane's parent to stand below
    // the pane (the parent places it); shown where the document's last reading noted anything.
    wxWindow* NotesRow() const { return m_notesRow; }
    // The field's line broken into lines for the row's width, and the room of the pane and the row kept in
    // the window around them (after a new line, a new font or a new width).
    void LayoutNotesRow();
    // "Reading Notes": every value read as empty (the current field's first) and the reading's notes.
    void ShowReadingNotes();

private:
    void MoveControls(int x);
    // The current field's line of values read as empty, and the button, shown where the document's last
    // reading noted anything.
    void RefreshReadingNotes(int field);
    // Moves the captions' neighbours clear of the captions as they measure in the font shown now (a
    // larger zoom makes them wider and higher than their design places).
    void FitControlsToTexts();
    void OnSortChange(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMove(wxMouseEvent& event);

    CQrTrendRptSplitFrame* m_frame;
    CQrTrendRptSorter m_sorter;
    int m_nSortChoice = 0;
    CQrTrendRptGraphWnd* m_graph = nullptr;
    wxStaticBox* m_group = nullptr;
    wxStaticText* m_levelLabel = nullptr;
    wxStaticText* m_level = nullptr;
    wxStaticText* m_statistics = nullptr;
    wxStaticText* m_tip = nullptr;
    wxStaticText* m_clickTip = nullptr;
    wxStaticText* m_marker = nullptr;
    wxStaticText* m_zero = nullptr;
    wxStaticText* m_hundred = nullptr;
    wxStaticText* m_sortLabel = nullptr;
    wxWindow* m_rightEdge = nullptr;
    wxChoice* m_sort = nullptr;
    wxPanel* m_notesRow = nullptr;
    wxStaticText* m_emptied = nullptr;
    wxButton* m_readingNotes = nullptr;
    wxString m_emptiedLine;       // the field's line whole
    int m_notesWrappedFor = -1;   // the row's width the line was broken for
    int m_notesButtonWidth = -1;  // the button's width the line was broken beside
    // The extra width the controls are stretched by now.
    int m_nExtra = 0;
    bool m_bLayoutAllowed = true;
};

// The index pane (form 3044). Lower than its controls need (a low window at a large zoom), it scrolls to
// them rather than squeeze them.
class CQrTrendRptIndexPane : public wxScrolled<wxPanel> {
public:
    CQrTrendRptIndexPane(wxWindow* parent, CQrTrendRptSplitFrame* frame);

    // The field order again (keeping the shown field) and the combo refilled.
    void ResortFields();
    void FillFieldCombo();
    // The current field's name in the combo and the graph pane refreshed; false when the field lies outside
    // the field list.
    bool ShowCurrentField();
    // Moves to position i of the order and shows that field; nothing moves outside the order.
    void SetPosition(int i);
    void EnableButtons();

    // The "Sort by" caption above its choice (else beside it), and the pane laid out again; whether that
    // changed the layout.
    bool StackSortRow(bool stacked);
    bool IsSortRowStacked() const;
    // The least width of the pane's controls with the caption above or beside its choice.
    int LeastWidth(bool stacked);
    // The least width of the pane's controls as laid out beside the list (the step buttons below the field
    // box), whichever layout it has now: the caption beside its choice, or above it where `mayStack`.
    int LeastWidthBesideList(bool mayStack);
    // The least height of the pane's controls so, the caption above its choice or beside it.
    int LeastHeightBesideList(bool stacked);
    // The splitter holds the pane at no less than its least size: that of its present layout, with the
    // caption beside or above its choice, in the present font.
    void KeepLeastSize();
    // The size its controls need as they lie now (the pane's best size is that of a scrolled window).
    wxSize ControlsSize();
    // The step buttons beside the field box (else below it), and the pane laid out again; whether that
    // changed the layout.
    bool PutButtonsBesideField(bool beside);
    bool AreButtonsBesideField() const;

    CQrOverviewIndexModel& Model() { return m_model; }
    wxOwnerDrawnComboBox* FieldCombo() const { return m_fields; }
    wxChoice* SortChoice() const { return m_sort; }
    wxBitmapButton* Button(int id) const;

    // The controls laid out in the pane's width and their own height where the pane is lower, scrolled as
    // the pane is. (The pane scrolls up and down only: its group box answers the width its controls were
    // last stretched to, so a scrolled width would grow with each layout.)
    bool Layout() override;

protected:
    // The controls' height; the least width the frame holds the pane at.
    wxSize DoGetBestSize() const override;

private:
    // The step buttons' row beside the field box or below it, in the sizers only.
    void MoveButtonRow(bool beside);
    // The "Sort by" caption above its choice or beside it, in the sizers only.
    void SetSortRowLayout(bool stacked);
    // The least height of the pane's controls with the caption above or beside its choice.
    int LeastHeight(bool stacked);
    void OnSelectField(wxCommandEvent& event);
    void OnSortChange(wxCommandEvent& event);
    void OnStep(wxCommandEvent& event);

    CQrTrendRptSplitFrame* m_frame;
    CQrOverviewIndexModel m_model;
    wxOwnerDrawnComboBox* m_fields = nullptr;
    wxChoice* m_sort = nullptr;
    wxBoxSizer* m_sortRow = nullptr;
    wxStaticBoxSizer* m_group = nullptr;
    wxBoxSizer* m_topRow = nullptr;  // the field box, and the step buttons where they are beside it
    wxBoxSizer* m_buttonRow = nullptr;
    wxBitmapButton* m_buttons[4] = {};
};

class CQrTrendRptSplitFrame : public CQrChildFrame {
public:
    CQrTrendRptSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);

    // The panes, split for a client area of the given size (the room the new window will have).
    bool OnCreateClient(const wxSize& client);
    // The upper row as high as the index pane, then the list pane's width (FitListPane).
    void ApplyPaneSizes();
    // The index pane as wide as its controls plus 16 where the list beside it still shows all its columns
    // whole; else the list takes the width its columns need, the index pane giving up width down to what
    // its controls need, with its "Sort by" caption moved above its choice where that needs less. Where even
    // the least index pane leaves the list too narrow, the index pane goes above the list, which then has
    // the row's whole width.
    void FitListPane();
    bool IsIndexAboveList() const;
    // The list's width that decides the layout: what the widest lines of all the fields need, so that the
    // panes (and the step buttons) keep their places as the user steps through the fields, and every
    // field's columns show whole.
    int ListWidthForLayout();
    // The zoom font for the index and graph panes' texts, the list's rows and the graph's labels; then the
    // pane sizes again.
    void ApplyZoom();

    int GetCurrentField() const { return m_index ? m_index->Model().GetCurrentField() : 0; }
    int GetCurrentLevel();
    void RefreshGraph();
    bool FillList();
    CQrTrendRptSorter* GetValueSorter() const { return m_graph ? &m_graph->Sorter() : nullptr; }
    int GetValueSortChoice() const { return m_graph ? m_graph->GetSortChoice() : 0; }
    void SelectListLine(int line);

    const CQrOverviewSource& Source() const { return *m_source; }
    CQrDocumentBase* GetQrDocument() const { return m_doc; }
    CQrTrendRptIndexPane* GetIndexPane() const { return m_index; }
    CQrTrendRptListView* GetListPane() const { return m_list; }
    CQrTrendRptGraphView* GetGraphPane() const { return m_graph; }
    wxSplitterWindow* GetOuterSplitter() const { return m_outer; }
    wxSplitterWindow* GetInnerSplitter() const { return m_inner; }
    int GetHelpId() const override { return qroverview::kTemplateId; }

private:
    CQrDocumentBase* m_doc;
    std::unique_ptr<CQrOverviewSource> m_source;
    wxSplitterWindow* m_outer = nullptr;
    wxSplitterWindow* m_inner = nullptr;
    CQrTrendRptIndexPane* m_index = nullptr;
    CQrTrendRptListView* m_list = nullptr;
    CQrTrendRptGraphView* m_graph = nullptr;
    bool m_bSized = false;
    // The width the list needs for the lines of every field (its columns, its border and a vertical bar),
    // per font of the list and of the index pane (their text heights).
    std::map<std::pair<int, int>, int> m_listWidths;

    // The upper row's height: the index pane's, and the list's few lines below it where it is above the list.
    int UpperRowHeight();
    int IndexPaneHeight();
    // Whether the index pane beside the list may have its caption above its choice: the upper row has the
    // height that takes.
    bool StackedSortRowFits();
};

// The view the Overview template makes: it makes the frame.
class CQrTrendRptIndexView : public CQrView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void ApplyZoom(int previousType) override;
    CQrTrendRptSplitFrame* GetSplitFrame() const;
    // The frame shown and the pane activated (View > Overview).
    void ActivateView();

    wxDECLARE_DYNAMIC_CLASS(CQrTrendRptIndexView);
};

// The document's Overview window, or null.
CQrTrendRptSplitFrame* QrFindOverviewFrame(const CQrDocumentBase& doc);
// Refreshes the Overview for the index pane's current field, opening the window when there is none; false
// (after a beep) when it cannot be shown. `field` only sizes a progress box elsewhere; -1 is the current
// field.
bool QrShowOverviewReport(CQrDocumentBase& doc, int field = -1);
// The Overview step: skipped without a participating field, else shown; a failure shows "The printing was not
// completed." and answers Failed.
QrOverviewStep QrIssueOverview(CQrDocumentBase& doc);

// The document's Overview window when its view is the active view, else null.
CQrTrendRptSplitFrame* QrActiveOverviewFrame(CQrDocumentBase& doc);
// Whether the frame's Print command can run: both panes exist and no progress box is lent.
bool QrCanPrintOverview(const CQrTrendRptSplitFrame& frame);
// The dialog, then the output of the chosen fields. Non-zero when the output was written.
int QrPrintOverview(CQrTrendRptSplitFrame& frame);
