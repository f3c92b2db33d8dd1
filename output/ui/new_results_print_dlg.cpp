/*
 * Turns the base Print dialog into the one for result lists: it relabels or hides the base
 * controls, adds list destinations and puts a sort row above the buttons. The sort row depends on
 * the range and the target, so ApplySortRule runs at the end of construction, after a change of
 * target and when the values are read. A negative sort choice switches all of that sorting logic
 * off.
 */
#include "output/ui/new_results_print_dlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "input/output_target.h"

namespace {

// String-table ids of the dialog's own words (the deviation print's strings).
enum : uint32_t {
    kTabList = 1250,
    kCommaList = 1251,
    kExcel97 = 1252,
    kExcel2007 = 1253,
    kSortFieldName = 1254,
    kSortRecordNo = 1255,
    kSortLevel = 1256,
    kSortBy = 1257,
    kDeviationRange = 1258,
    kDeviationNewPage = 1259,
    kOdbcTable = 1261,
};

// The topics of the deviation, spelling and filtered prints.
const QrHelpContextRegistration kNewResultsPrintDlgHelp({3040, 3045, 3046});

wxString Text(uint32_t id) {
    return wxString::FromUTF8(QrLoadString(id));
}

// An empty label keeps the control's present text, and an id the dialog doesn't have is passed
// over.
void Relabel(wxWindow* parent, int id, const wxString& label, bool show) {
    if (wxWindow* control = parent->FindWindow(id)) {
        if (!label.empty()) control->SetLabel(label);
        control->Show(show);
    }
}

}  // namespace

CQrNewResultsPrintDlg::CQrNewResultsPrintDlg(wxWindow* parent, const std::string& documentPath, int itemCount,
                                             const std::string& heading, const std::string& reportName,
                                             int sortChoice, int dialogId)
    : CQrRulesPrintDlg(parent, nullptr, documentPath, itemCount, heading, reportName, dialogId),
      m_sortChoice(sortChoice) {
    Relabel(this, kQrPrnScreen, "&Current screen", true);
    Relabel(this, kQrPrnRules, Text(kDeviationRange), true);
    Relabel(this, kQrPrnBasicRules, "Print &Rules", true);
    Relabel(this, kQrPrnNewPage, Text(kDeviationNewPage), true);
    Relabel(this, kQrPrnIntroduction, {}, false);
    Relabel(this, kQrPrnFieldIndex, {}, false);
    Relabel(this, kQrPrnCharts, {}, false);

    // The list destinations, the tab list to a table of a data source (which the user picks after OK).
    int code = QrTargetTabList;
    // The codes count up in list order, so the order of the ids matters: the third, kExcel97, gets
    // QrTargetTabList + 2.
    for (uint32_t id : {kTabList, kCommaList, kExcel97, kExcel2007, kOdbcTable}) {
        // The model and the visible list grow together, which keeps a list index pointing at the
        // same target in both.
        Model().AddTarget(QrLoadString(id), code++);
        TargetChoice()->Append(Text(id));
    }

    m_sortLabel = new wxStaticText(this, kQrPrnSortLabel, Text(kSortBy));
    m_sort = new wxChoice(this, kQrPrnSort);
    for (uint32_t id : {kSortFieldName, kSortRecordNo, kSortLevel}) m_sort->Append(Text(id));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_sortLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_sort, 0);
    wxSizer* top = GetSizer();
    // Above the OK / Cancel row, the last item.
    top->Insert(top->GetItemCount() - 1, row, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    if (m_sortChoice < 0) {
        m_sortLabel->Hide();
        m_sort->Hide();
    } else {
        // A preset above the last entry is cut to it: 5 selects 2.
        m_sort->SetSelection(std::min(m_sortChoice, 2));
    }
    TransferDataToWindow();
    // While the base constructor runs, virtual calls don't reach this class, and the sort controls
    // don't exist yet; the rule is therefore applied here for the starting state.
    ApplySortRule();
    // F1 opens the dialog's topic.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1)
            GetHelpViewer().ShowTopic(this, GetDialogId());
        else
            event.Skip();
    });
    top->SetSizeHints(this);
    Layout();
}

void CQrNewResultsPrintDlg::ApplySortRule() {
    if (m_sortChoice < 0 || !m_sort) return;
    const int code = GetOutputTarget();
    // With range 1 and a text file the sort can be chosen; another range or either database target
    // disables it.
    const bool enabled = Values().range == 1 && code != QrTargetSqlite && code != QrTargetDb;
    m_sort->Enable(enabled);
    m_sortLabel->Enable(enabled);
    // The user's earlier selection is overwritten, so going back to a target that allows sorting
    // shows entry 2, not the former choice.
    if (!enabled) m_sort->SetSelection(2);
}

void CQrNewResultsPrintDlg::UpdateForTarget(bool /*notDatabase*/) {
    ApplySortRule();
}

bool CQrNewResultsPrintDlg::TransferDataFromWindow() {
    CQrRulesPrintDlg::TransferDataFromWindow();
    // The base class has just read the controls, so the rule sees the new range and target. It
    // must run before the selection is read: a disabled sort then gives 2.
    ApplySortRule();
    if (m_sortChoice >= 0 && m_sort) m_sortChoice = m_sort->GetSelection();
    return true;
}
