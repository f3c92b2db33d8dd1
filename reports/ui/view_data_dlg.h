// View Data (dialog 3030): the records of the document's open source as a list, one column per field,
// moved through by number. The dialog never holds the whole source: its list shows a window of at most 100
// consecutive records (50 above 512 fields), read 21 at a time on a 100 ms timer so that the dialog
// answers at once, and the window moves when the user goes to a record outside it. The window and its
// batches are CQrViewDataModel's (input/view_data_model.h).
//
// CZhViewDataWnd is the list window (also the Overview's list): a virtual report list whose lines are set
// from CLVLine rows, with a current line.
//
// Interface thread only.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/dialog.h>
#include <wx/scrolbar.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/list_view.h"
#include "input/record_source.h"
#include "input/view_data_model.h"

class CQrDoc;

// Control ids of View Data.
namespace qrviewdata {
inline constexpr int kDialog = 3030;
inline constexpr int kTimer = 3030;
inline constexpr int kHelpContext = 3030;
inline constexpr int kContextMenu = 196;
inline constexpr int kRecordEdit = 1979;
inline constexpr int kGo = 1980;
inline constexpr int kFirst = 1981;
inline constexpr int kBack10 = 1982;
inline constexpr int kPrevious = 1983;
inline constexpr int kNext = 1984;
inline constexpr int kForward10 = 1985;
inline constexpr int kLast = 1986;
inline constexpr int kStop = 1987;
inline constexpr int kTotal = 1988;
inline constexpr int kScrollBar = 1989;
inline constexpr int kList = 1902;
}  // namespace qrviewdata

// One row of a list window: its number of cells and the text of each.
class CLVLine {
public:
    virtual ~CLVLine() = default;
    virtual int GetCount() const { return 0; }
    virtual std::string GetText(int /*i*/) const { return {}; }
};

// A row of texts held elsewhere.
class CQrTextsLine : public CLVLine {
public:
    explicit CQrTextsLine(const std::vector<std::string>& texts) : m_texts(texts) {}
    int GetCount() const override { return static_cast<int>(m_texts.size()); }
    std::string GetText(int i) const override { return m_texts[static_cast<size_t>(i)]; }

private:
    const std::vector<std::string>& m_texts;
};

class CZhViewDataWnd : public CZhListViewEx {
public:
    CZhViewDataWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    void Clear();
    // Columns from titles ended by the separator (text after the last one is ignored): left aligned when
    // the title begins with a blank, else right aligned; the title's width plus 15, at most 100 (150 for a
    // title of one blank). Answers the number of columns.
    int SetHeader(const std::string& titles, char separator);
    int SetHeaderFromString(uint32_t stringId);
    void SetItemString(long line, int column, const std::string& text);
    void SetItemInt(long line, int column, int64_t value);
    // Fixed notation with the list's decimals (the regional digit count when negative), regional
    // thousands separators and decimal character.
    void SetItemDouble(long line, int column, double value);
    void SetDecimals(int decimals) { m_nDecimals = decimals; }
    // Cell i of the line takes the row's text i, for i below the row's count.
    void SetLine(long line, const CLVLine& row);
    // Makes line k current (selected and focused) and scrolls it into view with one more line below it;
    // nothing moves when it is current and visible already.
    void SelectLine(long line);
    long GetCurrentLine() const { return m_nCurrent; }
    long GetCurrentRow() const override { return m_nCurrent; }
    // Sizes a column to its header and contents.
    void FitColumn(int column);

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnColumnClick(wxListEvent& event);

    long m_nCurrent = -1;
    int m_nDecimals = 2;
};

class CZhViewDataDlg : public wxDialog {
public:
    // Over a record source of the caller's (not owned; it outlives the dialog).
    CZhViewDataDlg(wxWindow* parent, IRecordSource& source);
    ~CZhViewDataDlg() override;

    // The opening steps: the list, N, W, the total, the header, the first batch, record 1, the timer. False
    // (after its error box when a read failed) when the dialog must not open.
    bool Initialize();

    // What the buttons do (also for tests).
    void GoTo(CQrViewDataModel::Step step);
    void GoToTyped();
    void Scroll(int position);
    void StopReading();
    // One tick of the reading timer.
    void Tick();

    const CQrViewDataModel& Model() const { return m_model; }
    CZhViewDataWnd* List() const { return m_pList; }
    wxTextCtrl* RecordEdit() const { return m_pEdit; }
    wxScrollBar* ScrollBar() const { return m_pScroll; }
    wxStaticText* Total() const { return m_pTotal; }
    wxTimer& Timer() { return m_timer; }
    bool HasFailed() const { return m_bFailed; }

private:
    void CreateControls();
    // Runs a reading step; a failure stops the timer, closes the dialog and shows its error box once.
    bool Guarded(const std::function<void()>& step);
    void ShowLines(const std::vector<int>& lines);
    void ShowSelection();
    void ShowReadLines();
    void RefreshControls();
    void OnButton(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnListSelected(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnEditEnter(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    IRecordSource& m_source;
    CQrViewDataModel m_model;
    CZhViewDataWnd* m_pList = nullptr;
    wxTextCtrl* m_pEdit = nullptr;
    wxScrollBar* m_pScroll = nullptr;
    wxStaticText* m_pTotal = nullptr;
    wxBitmapButton* m_pStop = nullptr;
    wxTimer m_timer;
    bool m_bSelecting = false;
    bool m_bFailed = false;
};

// The text the error box of a failed read shows: for a failed row fetch the source's text, else the
// exception's message; the values of password attributes masked either way.
std::string QrViewDataErrorText(std::exception_ptr error, const IRecordSource& source);

// Main page's "View Data...": the records of the document's open source. Nothing opens while the document
// is busy, without a source or without fields; the reader gets the context's record count back first.
void QrShowViewData(wxWindow* parent, CQrDoc& doc);
