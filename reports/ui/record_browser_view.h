// The record browser of the report frames (form 3006): one record of the analysed source as a two-column
// list of field names and values, a mark icon on the fields that matter for the rule or deviation looked
// at, a button that hides the unmarked fields, and the record-number edit with its companion button. The
// rule report steps it with the navigation commands (which it binds itself) and a typed number; the
// deviation frames hide the edit and show the record of the current deviation.
//
// The decisions and the lines are CQrRecordBrowserModel's (input/record_browser_model.h); the values come
// from the analysis context's reader, never from the temporary stores.
//
// Interface thread only.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/ui/enter_edit.h"
#include "common/ui/list_ctrl.h"
#include "input/record_browser_model.h"
#include "input/record_source.h"

class CQrDocumentBase;
class CQrLaw;

// Control ids of the browser.
namespace qrbrowser {
inline constexpr int kRecordLabel = 1107;
inline constexpr int kContentsLabel = 1108;
inline constexpr int kRecordEdit = 1105;
inline constexpr int kRecordButton = 1106;
inline constexpr int kHideButton = 1210;
inline constexpr int kList = 1008;
// The help topic of the browser, the form's own id.
inline constexpr int kHelpTopic = 3006;
}  // namespace qrbrowser

// The browser's list: "Field" and "Value"; each line the field's kind icon with its mark composited in.
class CQrFieldValuesListCtrl : public COrvListCtrl {
public:
    CQrFieldValuesListCtrl(wxWindow* parent, wxWindowID id);

    // The icons (kinds 150, 176, 149; marks 156, 157, 158) and the two columns.
    void SetupColumns();
    void LoadIcons();
    // Shows what the model holds after an operation: a rebuild of every line, or marks and the changed
    // value cells rewritten in place under a frozen window.
    void Apply(const CQrRecordBrowserModel& model, const CQrBrowserListUpdate& update);
    // The widths the column rule gave last (for tests).
    int ValueWidthMeasured() const { return m_nLongestValue; }
    // Sizes the value column (and with fieldColumnToo the field column) to the model's lines in the
    // list's present font; with refitFieldColumn the field column is fitted to the names in any case (a
    // width kept from another font means nothing).
    void SizeColumns(const CQrRecordBrowserModel& model, bool fieldColumnToo, bool refitFieldColumn = false);
    // The height that shows the header and the marked lines (at least two lines) whole once the list is
    // scrolled to them, the list's frame included, in the present font.
    int MarkedLinesHeight() const;
    // The least height of the list: its header and two lines (wx would ask for ten lines of text, which a
    // low pane lays out past its bottom, hidden and never scrolled to).
    void FitLeastHeightToFont();
    // Scrolls the list so that its marked lines are whole in view: all of them where they fit, else as
    // many as fit from the first. A list showing them all already is not moved.
    void ScrollMarkedLinesIntoView();

private:
    void OnMouseMove(wxMouseEvent& event);
    // The height of the header and `lines` lines with the list's frame, in the present font.
    int LinesHeight(int lines) const;

    int m_nLongestValue = 0;
    // The first and last marked lines of the record shown (-1 without).
    int m_firstMarked = -1;
    int m_lastMarked = -1;
};

// A rule of the reports as the browser asks it.
class CQrLawBrowserRule : public IBrowserRule {
public:
    explicit CQrLawBrowserRule(const CQrLaw& law) : m_law(law) {}
    int ListFields(CQrRecordWrongFieldArray& list) const override;
    int MarkFields(std::vector<uint8_t>& marks) const override;

private:
    const CQrLaw& m_law;
};

class CQrDeviationsView : public wxScrolled<wxPanel> {
public:
    // Over the document's analysis context.
    CQrDeviationsView(wxWindow* parent, CQrDocumentBase& doc);
    // Over a record source of the caller's (not owned; it outlives the view).
    CQrDeviationsView(wxWindow* parent, IRecordSource* source);
    ~CQrDeviationsView() override;

    // ---- operations of the frames ----
    void ShowRecord(int64_t n, const IBrowserRule* rule = nullptr);
    void ShowRecord(int64_t n, const CQrLaw* law);
    void ShowRecordWithMarks(int64_t n, const std::vector<uint8_t>* marks);
    void ShowRecordOfRule(int64_t n, const IBrowserRule* rule);
    void ShowRecordOfRule(int64_t n, const CQrLaw* law);
    void GoToRecord(CQrRecordBrowserModel::Step step);
    // The display zoom applied to the view, the list's icons loaded again.
    void ApplyZoom();
    // The deviation frames: "Contents of Record:" instead of the record edit.
    void ShowRecordEntry(bool show);
    // The width that shows the list's columns and the row above them whole.
    int NeededWidth() const;
    // Called after a record or a zoom has changed the width the view needs (NeededWidth), so that the
    // window holding it can give it that width.
    void SetNeededWidthListener(std::function<void()> listener) {
        m_neededWidthListener = std::move(listener);
    }
    // The height that shows the row above the list, the list's header and its marked lines whole (the list
    // scrolled to them).
    int MarkedLinesHeight() const;

    const CQrRecordBrowserModel& Model() const { return m_model; }
    CQrFieldValuesListCtrl* List() const { return m_pList; }
    COrvEnterEdit* RecordEdit() const { return m_pEdit; }
    wxBitmapButton* HideButton() const { return m_pHide; }
    // The name of the bitmap the hide button shows.
    const std::string& HideBitmapName() const { return m_strHideBitmap; }

private:
    // The record and contents labels at least as wide as their texts in their present font.
    void FitLabelsToTheirFont();
    void Create(wxWindow* parent);
    void InitialUpdate();
    void Apply(const CQrBrowserListUpdate& update);
    void RefreshControls();
    void OnRecordEntered();
    void OnHideUnmarked(wxCommandEvent& event);
    void OnNavigation(wxCommandEvent& event);
    void OnEditKillFocus(wxFocusEvent& event);
    void OnEditEnter(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // Tells the listener when the needed width differs from the one told last.
    void TellNeededWidth();

    std::unique_ptr<IRecordSource> m_pOwnSource;
    IRecordSource* m_pSource = nullptr;
    CQrRecordBrowserModel m_model;
    wxStaticText* m_pRecordLabel = nullptr;
    wxStaticText* m_pContentsLabel = nullptr;
    COrvEnterEdit* m_pEdit = nullptr;
    wxButton* m_pEditButton = nullptr;
    wxBitmapButton* m_pHide = nullptr;
    CQrFieldValuesListCtrl* m_pList = nullptr;
    std::string m_strHideBitmap;
    bool m_bEntering = false;
    std::function<void()> m_neededWidthListener;
    int m_nToldWidth = 0;
};
