// The input window's sheet, its page base, the Main page, the field grid and the data-type choice.
#include "app/ui/input_sheet.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/fdrepdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <map>

#include "app/ui/app.h"
#include "common/service_slot.h"
#include "common/ui/ui_services.h"
#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_actions.h"
#include "app/ui/input_view.h"
#include "app/ui/data_format_page.h"
#include "app/ui/rule_type_page.h"
#include "common/grid_layout.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "common/wait_cursor.h"
#include "input/field_list.h"
#include "input/input_result.h"

namespace {

// Looks up the grid layout in the table (column headers) and in the grid window (widths), so both
// have to use the same key.
constexpr const char* kGridLayout = "SPREAD1";
const QrHelpContextRegistration kInputSheetHelp({CQrTabMainDialog::IDD});

// Context menu 163 of the pages: help, the page's defaults and the document's properties; "What's this?"
// over a control.
void RegisterPageMenu() {
    // The static initialiser runs on the first call alone, so however many pages are constructed,
    // the menu is registered once.
    static const bool registered = [] {
        ContextMenuResource menu;
        menu.submenus.push_back({{57670, "Help\tF1"},
                                 {0, {}},
                                 {32770, "Defaults"},
                                 {32771, "Save as Defaults"},
                                 {0, {}},
                                 {32809, "Properties..."}});
        menu.submenus.push_back({{32817, "What's this?"}});
        RegisterContextMenu(qrinput::kPageContextMenu, std::move(menu));
        return true;
    }();
    (void)registered;
}

// The focused window when it is a text control inside `page`.
wxTextCtrl* FocusedEditIn(const wxWindow* page) {
    // FindFocus may return null, which wxDynamicCast passes on as null, so no focus and a focused
    // non-text control end the same way.
    wxWindow* focus = wxWindow::FindFocus();
    auto* edit = wxDynamicCast(focus, wxTextCtrl);
    if (!edit) return nullptr;
    // Climbs the parent chain, because the edit may be nested in a panel or box of the page. An
    // edit on another page never meets `page` and gives null.
    for (wxWindow* w = edit; w; w = w->GetParent()) {
        if (w == page) return edit;
    }
    return nullptr;
}

// Puts the whole text of an edit on the clipboard; the edit keeps its text and its selection.
void CopyWholeText(wxTextCtrl* edit) {
    // The clipboard is shared with other programs and Open can fail; nothing is copied then.
    // SetData takes over the data object, so it is not deleted here.
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(edit->GetValue()));
    wxTheClipboard->Close();
}

// The profile the pages write: the application's, or one of their own without the application.
Profile& PageProfile() {
    // The fallback profile is created once and lives until the program ends, so pages built
    // without the application share its values. It is held in memory and a reference to it stays
    // valid.
    static CMemoryProfile own;
    return QrApp() ? QrApp()->GetProfile() : own;
}

}  // namespace

// ---- the field grid's table --------------------------------------------------------------------------

// The field grid's cells are the rows of the fields: nothing is kept per cell but their texts, and the
// cell kinds (choice list, static text, check box) are given per column and row as asked.
class CQrFieldGridTable : public wxGridTableBase {
public:
    // Attributes are reference counted and start with one reference, which the table keeps until
    // its destructor. If the layout is not found, m_headers stays empty and the column labels are
    // blank.
    CQrFieldGridTable() {
        if (const GridLayout* layout = FindGridLayout(kGridLayout)) {
            for (const std::string& h : layout->headers) m_headers.push_back(wxString::FromUTF8(h));
        }
        m_static = new wxGridCellAttr;
        m_static->SetReadOnly(true);
        m_check = new wxGridCellAttr;
        m_check->SetEditor(new wxGridCellBoolEditor);
        m_check->SetRenderer(new wxGridCellBoolRenderer);
        m_check->SetAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    }
    // Gives back the table's own references with DecRef; an attribute cannot be deleted directly,
    // as the grid may still hold one.
    ~CQrFieldGridTable() override {
        m_static->DecRef();
        m_check->DecRef();
        for (auto& [key, attr] : m_choices) attr->DecRef();
    }

    int GetNumberRows() override { return static_cast<int>(m_rows.size()); }
    // The QrGrid... column numbers count from 1 while wxGrid counts from 0. Code in this class
    // therefore adds 1 to a wxGrid column before comparing it with those constants, and the count
    // leaves out number 0.
    int GetNumberCols() override { return QrGridColumnCount - 1; }
    wxString GetValue(int row, int col) override {
        if (row < 0 || row >= GetNumberRows()) return {};
        return wxString::FromUTF8(m_rows[static_cast<size_t>(row)].Cell(col + 1));
    }
    // Changes the text held by the table and nothing else; the field itself follows when StoreRow
    // runs. Columns without a case below are silently left as they are.
    void SetValue(int row, int col, const wxString& value) override {
        if (row < 0 || row >= GetNumberRows()) return;
        const std::string text = value.utf8_string();
        // An empty Field Type is never written: the cell keeps its kind.
        if (!QrFieldGridAcceptsText(col + 1, text)) return;
        QrFieldGridRow& r = m_rows[static_cast<size_t>(row)];
        switch (col + 1) {
            case QrGridName:
                r.name = text;
                break;
            case QrGridKind:
                r.kind = text;
                break;
            case QrGridAnalyzeEmpty:
                r.analyzeEmpty = text;
                break;
            case QrGridIgnoreIf:
                r.ignoreIf = text;
                break;
            case QrGridIgnoreThen:
                r.ignoreThen = text;
                break;
            default:
                break;
        }
    }
    bool IsEmptyCell(int row, int col) override { return GetValue(row, col).empty(); }
    wxString GetColLabelValue(int col) override {
        return col >= 0 && col < static_cast<int>(m_headers.size()) ? m_headers[static_cast<size_t>(col)]
                                                                    : wxString();
    }
    // Chooses the cell's behaviour on demand: a drop-down for a changeable kind, read-only text
    // for a fixed kind, and a check box in the three flag columns. Null leaves the other cells
    // with the grid's default attribute.
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override {
        if (row < 0 || row >= GetNumberRows()) return nullptr;
        wxGridCellAttr* attr = nullptr;
        const QrFieldGridRow& r = m_rows[static_cast<size_t>(row)];
        switch (col + 1) {
            case QrGridKind:
                attr = r.kindChangeable ? ChoiceAttr(r.kindChoices) : m_static;
                break;
            case QrGridAnalyzeEmpty:
            case QrGridIgnoreIf:
            case QrGridIgnoreThen:
                attr = m_check;
                break;
            default:
                return nullptr;
        }
        // The grid releases the attribute it receives. Without this extra reference, its release
        // would use up the table's own one and destroy an attribute that other cells share.
        attr->IncRef();
        return attr;
    }

    // Replaces the rows and tells the grid how their count changed.
    void SetRows(std::vector<QrFieldGridRow> rows) {
        // The old count is taken before the rows are replaced, since GetNumberRows reads m_rows
        // directly.
        const int before = GetNumberRows();
        m_rows = std::move(rows);
        const int after = GetNumberRows();
        if (!GetView()) return;
        // wxGrid keeps its own row count and learns of a change through these messages. Going from
        // 10 rows to 4 reports 6 rows deleted at position 4; going from 4 to 10 reports 6
        // appended. An equal count sends nothing, so the caller has to repaint, as LoadFields
        // does.
        if (after < before) {
            wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, after, before - after);
            GetView()->ProcessTableMessage(msg);
        } else if (after > before) {
            wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, after - before);
            GetView()->ProcessTableMessage(msg);
        }
    }
    // Gives write access to the rows in place. Adding or removing rows here would bypass the
    // messages of SetRows and leave the grid with a wrong count.
    std::vector<QrFieldGridRow>& Rows() { return m_rows; }

private:
    // One choice attribute per list of kinds (the field kinds have few distinct lists).
    wxGridCellAttr* ChoiceAttr(const std::vector<std::string>& choices) {
        // The line break after each entry keeps different lists apart: {"a", "bc"} and {"ab", "c"}
        // would both give "abc" without it.
        std::string key;
        for (const std::string& c : choices) key += c + '\n';
        auto it = m_choices.find(key);
        if (it != m_choices.end()) return it->second;
        wxArrayString list;
        for (const std::string& c : choices) list.Add(wxString::FromUTF8(c));
        auto* attr = new wxGridCellAttr;
        // The false argument forbids typed values, so the user can pick from the list and nothing
        // else.
        attr->SetEditor(new wxGridCellChoiceEditor(list, false));
        m_choices.emplace(key, attr);
        return attr;
    }

    std::vector<wxString> m_headers;
    std::vector<QrFieldGridRow> m_rows;
    wxGridCellAttr* m_static;
    wxGridCellAttr* m_check;
    std::map<std::string, wxGridCellAttr*> m_choices;
};

// ---- CDataTypeCombo ----------------------------------------------------------------------------------

CDataTypeCombo::CDataTypeCombo(wxWindow* parent, Profile& profile)
    : wxChoice(parent, kId), m_choice(profile) {}

// Items are appended in index order, so a combo position equals the item index that m_choice works
// with. The items must exist before ShowChoice can select one.
void CDataTypeCombo::FillTypes() {
    Clear();
    for (int i = 0; i < CQrDataTypeChoice::kCount; ++i)
        Append(wxString::FromUTF8(QrLoadString(CQrDataTypeChoice::ItemTextId(i))));
    m_choice.SelectProfileDefault();
    ShowChoice();
}

// Makes the combo follow the source that is loaded, whatever the user picked before.
void CDataTypeCombo::SelectForInputKind(int32_t sourceType) {
    m_choice.SelectForInputKind(sourceType);
    ShowChoice();
}

void CDataTypeCombo::TakeUserSelection() {
    if (GetSelection() != wxNOT_FOUND) m_choice.SelectPosition(GetSelection());
}

// An index below 0 or past the filled items leaves the selection as it is, which also covers a
// call before FillTypes.
void CDataTypeCombo::ShowChoice() {
    if (m_choice.CurrentIndex() >= 0 && static_cast<int>(GetCount()) > m_choice.CurrentIndex())
        SetSelection(m_choice.CurrentIndex());
}

// Asks m_choice how the current type is opened, then hands over to the matching window. The result
// is that window's answer, true when a source was opened or chosen.
bool CDataTypeCombo::OpenChosenType(wxWindow* parent, CQrDocument& doc) {
    const QrDataKindOpen open = m_choice.ChosenOpen();
    ShowChoice();
    switch (open.action) {
        case QrDataKindAction::OpenFile:
            return qrinputactions::OpenDataOfPattern(parent, doc, open.pattern);
        case QrDataKindAction::ChooseOdbc:
            return qrinputactions::ChooseSqlSource(parent, doc);
        case QrDataKindAction::ChooseOleDb:
            return qrinputactions::ChooseOleDbSource(parent, doc);
        case QrDataKindAction::ChooseExcel:
            return qrinputactions::ChooseExcelWorkbook(parent, doc);
    }
    return false;
}

// ---- CQrFieldGridWnd ---------------------------------------------------------------------------------

CQrFieldGridWnd::CQrFieldGridWnd(wxWindow* parent) : CMyGridWnd(parent, kId, kGridLayout) {
    // The check cells hold "1" and "0".
    wxGridCellBoolEditor::UseStringValues("1", "0");
    // The grid takes ownership of the table through the true argument. m_table is a plain pointer
    // for direct access and must not be deleted.
    m_table = new CQrFieldGridTable;
    SetTable(m_table, true, wxGridSelectCells);
    // A new table forgets the layout's sizes: they are given again.
    if (const GridLayout* layout = FindGridLayout(kGridLayout)) {
        SetRowLabelSize(layout->rowHeaderWidth);
        for (size_t c = 0; c < layout->widths.size(); ++c) SetColSize(static_cast<int>(c), layout->widths[c]);
    }
    // wxFindReplaceDialog works on this object without owning it, so it has to outlive the dialog.
    // Keeping it here also carries the last search text and flags over to the next opening.
    m_findData = std::make_unique<wxFindReplaceData>(wxFR_DOWN);
    Bind(wxEVT_GRID_SELECT_CELL, &CQrFieldGridWnd::OnSelectCell, this);
    Bind(wxEVT_GRID_CELL_CHANGING, &CQrFieldGridWnd::OnCellChanging, this);
    Bind(wxEVT_GRID_CELL_CHANGED, &CQrFieldGridWnd::OnCellChanged, this);
    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &CQrFieldGridWnd::OnLeftClick, this);
    // The columns follow the grid's width (a zoom lays the page out again only after its fonts have taken).
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // A change of height alone needs no new widths, so the measuring of all cells is skipped
        // for it.
        if (event.GetSize().x != m_nFittedWidth) {
            m_nFittedWidth = event.GetSize().x;
            FitColumnsToView();
        }
    });
    Bind(wxEVT_GRID_COL_SIZE, [this](wxGridSizeEvent& event) {
        event.Skip();
        // From here on FitColumnsToView returns early and keeps the user's widths, until
        // RefitColumnsForZoom clears the flag.
        m_bUserSizedColumns = true;
    });
}

// Shows the fields of `context` and remembers both pointers for later edits; the grid owns
// neither. A null context or an empty field list leaves the grid without rows.
void CQrFieldGridWnd::LoadFields(CQr2InputResult* context, CQrDocument* doc) {
    m_doc = doc;
    m_context = context;
    std::vector<QrFieldGridRow> rows;
    const COdbcFieldList* list = context ? context->GetFieldList() : nullptr;
    if (list && list->GetSize() > 0) {
        CQrWaitCursor wait;
        rows = QrLoadFieldGridRows(list);
    }
    // An open editor belongs to a row that may be gone after SetRows, so it is closed first.
    if (IsCellEditControlEnabled()) DisableCellEditControl();
    BeginBatch();
    m_table->SetRows(std::move(rows));
    EndBatch();
    if (GetNumberRows() > 0) {
        // The cursor stays where it was if that cell still exists. It moves to the first cell when
        // there was no cursor (-1) or when the new list is shorter.
        const int row = GetGridCursorRow(), col = GetGridCursorCol();
        if (row < 0 || row >= GetNumberRows() || col < 0 || col >= GetNumberCols()) {
            SetGridCursor(0, 0);
            MakeCellVisible(0, 0);
        }
        // The text kept for undoing a refused change must come from the new rows, even when the
        // cursor did not move.
        RememberCurrent();
        SetFocus();
    }
    // The font comes first, because FitColumnsToView measures the texts with the fonts the grid
    // has at that moment.
    ApplyZoomFontAndFitRows();
    FitColumnsToView();
    ForceRefresh();
}

// Gives each column the wider of its layout width and its longest text, then takes width back if
// the grid is too narrow: first the room beyond the texts, then part of the row header. Texts are
// not cut for it; what is still too wide is left to the grid's scrolling.
void CQrFieldGridWnd::FitColumnsToView() {
    const int columns = GetNumberCols();
    const std::vector<int> layout = ZoomedLayoutWidths();
    // The zoomed layout holds the row header's width at index 0 and column c at index c + 1, hence
    // one entry more than there are columns.
    if (columns == 0 || m_bUserSizedColumns || layout.size() != static_cast<size_t>(columns) + 1) return;
    wxClientDC labels(GetGridColLabelWindow());
    labels.SetFont(GetLabelFont());
    wxClientDC cells(GetGridWindow());
    cells.SetFont(GetDefaultCellFont());
    // The rows measured: far more fields than a table has in practice. A label or a cell is drawn inside
    // its rectangle less 2 pixels on each side: a few pixels more show it whole.
    const int rows = std::min(GetNumberRows(), 2000);
    constexpr int kTextRoom = 8;
    std::vector<int> needed(static_cast<size_t>(columns));
    std::vector<int> widths(static_cast<size_t>(columns));
    int total = layout[0];
    int spare = 0;
    for (int c = 0; c < columns; ++c) {
        int need = labels.GetTextExtent(GetColLabelValue(c)).GetWidth() + kTextRoom;
        for (int row = 0; row < rows; ++row)
            need = std::max(need, cells.GetTextExtent(m_table->GetValue(row, c)).GetWidth() + kTextRoom);
        const size_t k = static_cast<size_t>(c);
        needed[k] = need;
        // With a layout width of 100 and a need of 60 the column gets 100 and adds 40 to the spare
        // room. With a need of 130 it gets 130 and adds nothing.
        widths[k] = std::max(layout[k + 1], need);
        total += widths[k];
        spare += widths[k] - need;
    }
    // The width the grid shows its row header and columns in (less a vertical scroll bar it shows now).
    int excess = total - GetClientSize().x;
    // The cut is shared in proportion to the spare room of the columns. With spare rooms of 60 and
    // 30 and an excess of 30, the columns lose 20 and 10.
    if (excess > 0 && spare > 0) {
        const int cut = std::min(excess, spare);
        int left = cut;
        for (size_t k = 0; k < widths.size() && left > 0; ++k) {
            // Shares are rounded up and limited by what is left, so together they reach the cut
            // exactly: three columns with 10 spare each and a cut of 10 lose 4, 4 and 2. As the
            // cut is at most the total spare room, no column falls below its need. The wide type
            // keeps the product from overflowing.
            const int share = std::min(
                left,
                static_cast<int>((static_cast<long long>(widths[k] - needed[k]) * cut + spare - 1) / spare));
            widths[k] -= share;
            left -= share;
        }
        excess -= cut;
    }
    // Still too wide: the row header gives up the room its numbers do not need.
    int rowHeader = layout[0];
    if (excess > 0) {
        int need = 0;
        for (int row = 0; row < rows; ++row)
            need = std::max(need, labels.GetTextExtent(GetRowLabelValue(row)).GetWidth() + kTextRoom);
        // The header shrinks by the excess but not below what its labels need. From 60 with a need
        // of 35, an excess of 10 gives 50 and an excess of 40 gives 35. A need above the layout
        // width leaves it at 60, as the header never grows here.
        rowHeader = std::max(std::min(need, rowHeader), rowHeader - excess);
    }
    BeginBatch();
    // Sizes that are already right are not set again, which spares the grid needless work on
    // repeated fits.
    if (GetRowLabelSize() != rowHeader) SetRowLabelSize(rowHeader);
    for (int c = 0; c < columns; ++c)
        if (GetColSize(c) != widths[static_cast<size_t>(c)]) SetColSize(c, widths[static_cast<size_t>(c)]);
    EndBatch();
}

// Widths the user dragged were chosen for the old zoom, so they are given up and the columns are
// fitted afresh.
void CQrFieldGridWnd::RefitColumnsForZoom() {
    m_bUserSizedColumns = false;
    FitColumnsToView();
}

void CQrFieldGridWnd::StoreFields(CQr2InputResult& context) {
    CQrWaitCursor wait;
    // Table and field list may differ in length, for instance when the context changed since the
    // last load. The shorter one limits the loop, and a missing list counts as 0.
    const int count =
        std::min(GetNumberRows(), context.GetFieldList() ? context.GetFieldList()->GetSize() : 0);
    for (int i = 0; i < count; ++i) StoreRow(i, context);
}

// Writes one table row, counted from 0, into its field. It serves both the storing of the whole
// page and the single edit just finished.
void CQrFieldGridWnd::StoreRow(int i, CQr2InputResult& context) {
    COdbcFieldList* list = context.GetFieldList();
    if (!list || i < 0 || i >= GetNumberRows()) return;
    std::vector<QrFieldGridRow>& rows = m_table->Rows();
    if (!QrStoreFieldGridRow(*list, i, rows[static_cast<size_t>(i)])) return;
    // A change of kind may give the field other choices: the row follows the field the list now holds.
    if (const CQrField* field = list->GetAnalysisField(i)) {
        // The row is read into a separate object first, so a failed load leaves the shown row
        // untouched.
        QrFieldGridRow fresh;
        if (QrLoadFieldGridRow(*field, fresh)) rows[static_cast<size_t>(i)] = std::move(fresh);
    }
}

// Returns nonzero when the change may go ahead. Without a document there is nothing to ask, and
// the change is allowed.
int CQrFieldGridWnd::ConfirmChange() {
    if (!m_doc) return 1;
    wxWindow* parent = this;
    // The document core receives the question as a callback. A registered service function answers
    // it if there is one; otherwise the dialog does, and OK means yes.
    const int answer = m_doc->Core().ConfirmParameterChange(true, [parent] {
        if (const auto* ask = QrServiceFunction(QrUiServices::Process().deleteResultsQuestion))
            return (*ask)(parent);
        CQrUpdateAskDlg dialog(wxGetTopLevelParent(parent));
        return dialog.ShowModal() == wxID_OK;
    });
    // The document is marked as modified after consent alone, so a refused change leaves that mark
    // as it was.
    if (answer) m_doc->Modify(true);
    return answer;
}

// Row and column count from 1 here, as in UserClicksCheck, UserSetsCell and ConfirmOrRestore. The
// wxGrid calls and StoreRow count from 0.
std::string CQrFieldGridWnd::CellText(int row, int column) const {
    return m_table->GetValue(row - 1, column - 1).utf8_string();
}

void CQrFieldGridWnd::RememberCurrent() {
    const int row = GetGridCursorRow(), col = GetGridCursorCol();
    m_strRemembered = row >= 0 && col >= 0 ? m_table->GetValue(row, col).utf8_string() : std::string();
}

// Keeps the text of the newly chosen cell before it can be edited. The position comes from the
// event, because the grid cursor may still stand on the previous cell at this moment.
void CQrFieldGridWnd::OnSelectCell(wxGridEvent& event) {
    event.Skip();
    if (event.GetRow() >= 0 && event.GetCol() >= 0)
        m_strRemembered = m_table->GetValue(event.GetRow(), event.GetCol()).utf8_string();
}

// For changes that are already in the table: a refusal writes the remembered text back and
// repaints the cell. Edits through a cell editor are vetoed in OnCellChanging instead, before
// anything is written.
bool CQrFieldGridWnd::ConfirmOrRestore(int row, int column) {
    if (ConfirmChange()) return true;
    m_table->SetValue(row - 1, column - 1, wxString::FromUTF8(m_strRemembered));
    RefreshBlock(row - 1, column - 1, row - 1, column - 1);
    return false;
}

void CQrFieldGridWnd::OnCellChanging(wxGridEvent& event) {
    const int column = event.GetCol() + 1;
    // The text is tested first, so an entry that would be refused anyway does not bring up the
    // question. The veto keeps the old cell text.
    if (!QrFieldGridAcceptsText(column, event.GetString().utf8_string()) || !ConfirmChange()) event.Veto();
}

void CQrFieldGridWnd::OnCellChanged(wxGridEvent& event) {
    event.Skip();
    // The finished edit goes into its field at once.
    if (event.GetRow() >= 0 && m_context && m_context->GetFieldCount() > 0)
        StoreRow(event.GetRow(), *m_context);
}

void CQrFieldGridWnd::OnLeftClick(wxGridEvent& event) {
    const int column = event.GetCol() + 1;
    // The test relies on the three check columns having consecutive numbers. Clicks elsewhere are
    // skipped on to the grid's normal handling; a click on a check is handled completely here and
    // toggles it at once, without opening an editor.
    if (column < QrGridAnalyzeEmpty || column > QrGridIgnoreThen) {
        event.Skip();
        return;
    }
    UserClicksCheck(event.GetRow() + 1, column);
}

void CQrFieldGridWnd::UserClicksCheck(int row, int column) {
    if (row < 1 || row > GetNumberRows()) return;
    // Moving the cursor also fires the select event. The text is still remembered explicitly in
    // the next step, since no move takes place when the cursor is already on this cell.
    SetGridCursor(row - 1, column - 1);
    m_strRemembered = CellText(row, column);
    // The check toggles first, then the change is confirmed.
    m_table->SetValue(row - 1, column - 1, m_strRemembered == "1" ? "0" : "1");
    RefreshBlock(row - 1, column - 1, row - 1, column - 1);
    // For a cell holding "1" the table shows "0" while the question is open. A refusal puts "1"
    // back and the field is not touched; consent stores the row.
    if (ConfirmOrRestore(row, column) && m_context && m_context->GetFieldCount() > 0)
        StoreRow(row - 1, *m_context);
}

// Sets a cell from code, as Cut and Paste do, with the same confirmation and storing as typed
// input. A position outside the grid is ignored.
void CQrFieldGridWnd::UserSetsCell(int row, int column, const std::string& text) {
    if (row < 1 || row > GetNumberRows() || column < 1 || column >= QrGridColumnCount) return;
    SetGridCursor(row - 1, column - 1);
    // As the cell editors do: the change is asked for, written, then reported done.
    if (SendEvent(wxEVT_GRID_CELL_CHANGING, row - 1, column - 1, wxString::FromUTF8(text)) == Event_Vetoed)
        return;
    m_table->SetValue(row - 1, column - 1, wxString::FromUTF8(text));
    RefreshBlock(row - 1, column - 1, row - 1, column - 1);
    // wxGrid's changed event carries the old text, so the remembered one is passed. OnCellChanged
    // receives the event and stores the row in its field.
    SendEvent(wxEVT_GRID_CELL_CHANGED, row - 1, column - 1, wxString::FromUTF8(m_strRemembered));
}

// The focus normally lies on an inner window of the grid or on an open cell editor and not on the
// grid itself, so the parents are checked as well.
bool CQrFieldGridWnd::IsActive() const {
    wxWindow* focus = wxWindow::FindFocus();
    for (wxWindow* w = focus; w; w = w->GetParent()) {
        if (w == this) return true;
    }
    return false;
}

void CQrFieldGridWnd::FindFieldName() {
    if (GetNumberRows() == 0) return;
    const int row = std::max(0, GetGridCursorRow());
    // The search runs over the first column, so the cursor is moved there before the dialog opens.
    if (GetGridCursorCol() != 0) {
        SetGridCursor(row, 0);
        MakeCellVisible(row, 0);
    }
    // The dialog is modeless and can still be open from an earlier call; it is then brought to the
    // front instead of a second one being created.
    if (m_findDialog) {
        m_findDialog->Raise();
        return;
    }
    m_findDialog = new wxFindReplaceDialog(this, m_findData.get(), "Find", wxFR_NOWHOLEWORD);
    m_findDialog->Bind(wxEVT_FIND, &CQrFieldGridWnd::OnFind, this);
    m_findDialog->Bind(wxEVT_FIND_NEXT, &CQrFieldGridWnd::OnFind, this);
    m_findDialog->Bind(wxEVT_FIND_CLOSE, [this](wxFindDialogEvent&) {
        m_findDialog->Destroy();
        // The pointer must be cleared along with the window, or the next call would raise a
        // destroyed dialog.
        m_findDialog = nullptr;
    });
    m_findDialog->Show();
}

// Moves to the next field name that contains the search text, in the chosen direction and around
// the ends of the list. Find and Find Next both come here, and the search starts beside the cursor
// row, so repeated calls step through the matches.
void CQrFieldGridWnd::OnFind(wxFindDialogEvent& event) {
    const bool down = (event.GetFlags() & wxFR_DOWN) != 0;
    const bool matchCase = (event.GetFlags() & wxFR_MATCHCASE) != 0;
    wxString what = event.GetFindString();
    // Without case matching both sides are lowered: the search text once here, the names inside
    // the loop.
    if (!matchCase) what.MakeLower();
    const int rows = GetNumberRows();
    const int start = GetGridCursorRow();
    for (int step = 1; step <= rows; ++step) {
        // The remainder is taken twice because it can be negative in C++. With 5 rows, start 1 and
        // direction up, step 2 gives -1, which becomes 4, the last row. The final step returns to
        // the start row, so a sole match there is found too. With no rows the loop does not run
        // and nothing is divided by 0.
        const int row = ((start + (down ? step : -step)) % rows + rows) % rows;
        wxString name = m_table->GetValue(row, 0);
        if (!matchCase) name.MakeLower();
        if (name.Find(what) != wxNOT_FOUND) {
            SetGridCursor(row, 0);
            MakeCellVisible(row, 0);
            return;
        }
    }
    wxBell();
}

// ---- CQrViewPropertyPage -----------------------------------------------------------------------------

CQrViewPropertyPage::CQrViewPropertyPage(wxWindow* parent, CQrInputView* view, int templateId,
                                         const wxString& title)
    : COrvPropertyPage(parent, templateId, title), m_view(view) {
    // The menu has to be registered before the page refers to it by its id.
    RegisterPageMenu();
    SetContextMenuId(qrinput::kPageContextMenu);
}

// Lays the sizer out over the virtual size, enlarged to the sizer's minimum, instead of the
// visible area. In a small window the controls thus keep the room they need and are not squeezed
// together.
bool CQrViewPropertyPage::Layout() {
    wxSizer* sizer = GetSizer();
    if (!sizer) return COrvPropertyPage::Layout();
    wxSize size = GetVirtualSize();
    size.IncTo(sizer->GetMinSize());
    sizer->SetDimension(wxPoint(0, 0), size);
    return true;
}

// The edit commands of the page base go through this function. They act on the text control that
// has the focus inside the page and do nothing when there is none.
wxTextCtrl* CQrViewPropertyPage::FocusEdit() const {
    return FocusedEditIn(this);
}

void CQrViewPropertyPage::Cut() {
    if (wxTextCtrl* edit = FocusEdit()) edit->Cut();
}

void CQrViewPropertyPage::Copy() {
    if (wxTextCtrl* edit = FocusEdit()) edit->Copy();
}

void CQrViewPropertyPage::Paste() {
    if (wxTextCtrl* edit = FocusEdit()) edit->Paste();
}

void CQrViewPropertyPage::SelectAll() {
    if (wxTextCtrl* edit = FocusEdit()) {
        // The pair -1, -1 selects the whole text; the view is then scrolled back to its start.
        edit->SetSelection(-1, -1);
        edit->ShowPosition(0);
    }
}

void CQrViewPropertyPage::CopyAll() {
    // The text is copied and stays in the edit, editable or not.
    if (wxTextCtrl* edit = FocusEdit()) CopyWholeText(edit);
}

bool CQrViewPropertyPage::CanCut() {
    wxTextCtrl* edit = FocusEdit();
    return edit && edit->CanCut();
}

bool CQrViewPropertyPage::CanCopy() {
    wxTextCtrl* edit = FocusEdit();
    return edit && edit->CanCopy();
}

bool CQrViewPropertyPage::CanPaste() {
    wxTextCtrl* edit = FocusEdit();
    return edit && edit->CanPaste();
}

bool CQrViewPropertyPage::CanSelectAll() {
    wxTextCtrl* edit = FocusEdit();
    return edit && !edit->IsEmpty();
}

// ---- CQrTabMainDialog --------------------------------------------------------------------------------

CQrTabMainDialog::CQrTabMainDialog(wxWindow* parent, CQrInputView* view)
    : CQrViewPropertyPage(parent, view, IDD, "Main") {
    // Three lines high: lower, the box's scroll bar gets less than its least height (GTK warns).
    m_source =
        new wxTextCtrl(this, kSourceEditId, wxString(), wxDefaultPosition,
                       wxSize(-1, 3 * GetCharHeight() + 12), wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
    m_viewData = new wxButton(this, kViewDataId, "View Data...");
    m_openData = new wxButton(this, kOpenDataId, "Open Data of Type :");
    m_combo = new CDataTypeCombo(this, PageProfile());
    m_grid = new CQrFieldGridWnd(this);
    // The grid scrolls itself: its columns do not widen the page.
    m_grid->SetMinSize(wxSize(320, 200));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* sourceRow = new wxBoxSizer(wxHORIZONTAL);
    sourceRow->Add(new wxStaticText(this, wxID_ANY, "&Data Source:"), 0, wxALIGN_TOP | wxRIGHT, 6);
    sourceRow->Add(m_source, 1, wxEXPAND);
    sizer->Add(sourceRow, 0, wxEXPAND | wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_viewData, 0, wxRIGHT, 12);
    buttons->AddStretchSpacer();
    buttons->Add(m_openData, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    buttons->Add(m_combo, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    sizer->Add(new wxStaticText(this, wxID_ANY, "&Field Grid:"), 0, wxLEFT | wxRIGHT, 6);
    sizer->Add(m_grid, 1, wxEXPAND | wxALL, 6);
    SetSizer(sizer);

    // Stays hidden until LoadFromContext finds a context with fields and a reader.
    m_viewData->Hide();
    m_combo->FillTypes();
    m_grid->InitializeGrid();

    m_viewData->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr;
        // The field count is checked at the click, not just when the button was last shown.
        if (doc && doc->Core().GetContext().GetFieldCount() > 0) qrinputactions::ShowViewData(this, *doc);
    });
    m_openData->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenChosenType(); });
    m_combo->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (m_combo->GetSelection() == wxNOT_FOUND) return;
        // The pick must reach the choice object before the opening, as OpenChosenType goes by that
        // object and not by the combo. Picking a type therefore opens data straight away, just as
        // the button does.
        m_combo->TakeUserSelection();
        OpenChosenType();
    });
}

void CQrTabMainDialog::OnInitDialog() {
    CQrViewPropertyPage::OnInitDialog();
    // The labels and buttons measured again in the zoom font.
    QrFitControlsToZoomFont(this);
    // Set again after the fit, so that this minimum holds whatever size the fit has given the
    // grid.
    m_grid->SetMinSize(wxSize(320, 200));
    Layout();
    // A page created while the view is busy starts disabled.
    Enable(!(m_view && m_view->IsBusy()));
}

// Shared by the button and the combo. Nothing happens without a document or while the view is
// busy.
void CQrTabMainDialog::OpenChosenType() {
    CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr;
    if (!doc || (m_view && m_view->IsBusy())) return;
    // A failed opening may have left no source: the pages show the context either way.
    m_combo->OpenChosenType(this, *doc);
    m_view->RefreshPages();
}

// Brings the page in line with the context: source name, View Data button, field rows and data
// type. ChangeValue sends no text event, so loading is not taken for user input.
void CQrTabMainDialog::LoadFromContext(CQr2InputResult& context) {
    m_source->ChangeValue(wxString::FromUTF8(context.GetSourceName()));
    const bool showViewData = context.GetFieldCount() > 0 && context.GetReader() != nullptr;
    // A hidden button takes no room in the sizer, so a new layout is needed, but just when its
    // visibility changes.
    if (m_viewData->IsShown() != showViewData) {
        m_viewData->Show(showViewData);
        Layout();
    }
    m_grid->LoadFields(&context, m_view ? m_view->GetQrDocument() : nullptr);
    m_combo->SelectForInputKind(context.GetSourceType());
}

// With no fields in the context the grid has nothing to write to.
void CQrTabMainDialog::StoreToContext(CQr2InputResult& context) {
    if (context.GetFieldCount() > 0) m_grid->StoreFields(context);
}

bool CQrTabMainDialog::SourceHasFocus() const {
    return wxWindow::FindFocus() == m_source;
}

// In the grid, Cut copies and then empties the cell under the cursor, but in the name column
// alone; elsewhere it is no more than a copy. The clearing goes through UserSetsCell, so the user
// can still refuse it.
void CQrTabMainDialog::Cut() {
    if (SourceHasFocus())
        m_source->Cut();
    else if (m_grid->IsActive()) {
        Copy();
        const int row = m_grid->GetGridCursorRow() + 1, col = m_grid->GetGridCursorCol() + 1;
        if (col == QrGridName) m_grid->UserSetsCell(row, col, std::string());
    }
}

void CQrTabMainDialog::Copy() {
    if (SourceHasFocus()) {
        m_source->Copy();
    } else if (m_grid->IsActive()) {
        // The selected block, or the current cell: rows on lines, cells separated by tabs.
        wxString text;
        const wxGridBlocks blocks = m_grid->GetSelectedBlocks();
        bool any = false;
        for (const wxGridBlockCoords& block : blocks) {
            any = true;
            // A block of two rows and two columns becomes "a\tb\nc\td\n". Further blocks follow
            // below it in the same text. A single cell copied without a selection gets no line
            // end.
            for (int r = block.GetTopRow(); r <= block.GetBottomRow(); ++r) {
                for (int c = block.GetLeftCol(); c <= block.GetRightCol(); ++c) {
                    if (c > block.GetLeftCol()) text += '\t';
                    text += m_grid->GetCellValue(r, c);
                }
                text += '\n';
            }
        }
        if (!any && m_grid->GetGridCursorRow() >= 0)
            text = m_grid->GetCellValue(m_grid->GetGridCursorRow(), m_grid->GetGridCursorCol());
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(text));
            wxTheClipboard->Close();
        }
    }
}

void CQrTabMainDialog::Paste() {
    if (SourceHasFocus()) {
        m_source->Paste();
        return;
    }
    // The clipboard is opened last in this test, so the early return never leaves it open.
    if (!m_grid->IsActive() || !wxTheClipboard->Open()) return;
    wxTextDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    if (!got) return;
    // One cell is pasted, so the first cell of the first line is taken: "a\tb\nc" gives "a". A
    // text without a tab or line break is used whole.
    wxString text = data.GetText().BeforeFirst('\n').BeforeFirst('\t');
    m_grid->UserSetsCell(m_grid->GetGridCursorRow() + 1, m_grid->GetGridCursorCol() + 1, text.utf8_string());
}

void CQrTabMainDialog::SelectAll() {
    if (SourceHasFocus()) {
        m_source->SetSelection(-1, -1);
        m_source->ShowPosition(0);
    } else if (m_grid->IsActive()) {
        m_grid->SelectAll();
    }
}

// For the grid this goes through its selection, so all cells remain selected afterwards.
void CQrTabMainDialog::CopyAll() {
    if (SourceHasFocus()) {
        CopyWholeText(m_source);
    } else if (m_grid->IsActive()) {
        m_grid->SelectAll();
        Copy();
    }
}

bool CQrTabMainDialog::CanCut() {
    // The source box is read-only and never offers Cut. In the grid the cursor has to be in the
    // name column, which matches the condition in Cut.
    return !SourceHasFocus() && m_grid->IsActive() && m_grid->GetGridCursorCol() + 1 == QrGridName;
}

bool CQrTabMainDialog::CanCopy() {
    if (SourceHasFocus()) {
        long from = 0, to = 0;
        m_source->GetSelection(&from, &to);
        return to > from;
    }
    return m_grid->IsActive() && m_grid->GetNumberRows() > 0;
}

bool CQrTabMainDialog::CanPaste() {
    // Paste is offered under the same condition as Cut, in the name column of the grid.
    return m_grid->IsActive() && CanCut();
}

bool CQrTabMainDialog::CanSelectAll() {
    if (SourceHasFocus()) return !m_source->GetLineText(0).empty();
    return m_grid->IsActive() && m_grid->GetNumberRows() > 1;
}

bool CQrTabMainDialog::CanFind() {
    return m_grid->CanFind();
}

void CQrTabMainDialog::FindFieldName() {
    m_grid->FindFieldName();
}

// ---- CQrTabbedDialog ---------------------------------------------------------------------------------

CQrTabbedDialog::CQrTabbedDialog(wxWindow* parent, CQrInputView* view)
    : wxNotebook(parent, wxID_ANY), m_view(view) {
    // The tabs in the zoom's font from the start: a window opened while a start's file chooser is up gets
    // no zoom switch afterwards.
    if (const wxFont* zoom = GetZoomFont(this)) SetFont(*zoom);
    m_main = new CQrTabMainDialog(this, view);
    m_ruleType = new CQrTabOptionsDialog(this, view);
    m_dataFormat = new CQrTabReportDialog(this, view);
    // The order of the AddPage calls fixes the tab positions, and GetPageAt translates the same
    // positions back into pages. A new or moved page has to be changed in both places.
    AddPage(m_main, m_main->GetTitle(), true);
    AddPage(m_ruleType, m_ruleType->GetTitle());
    AddPage(m_dataFormat, m_dataFormat->GetTitle());
    // Notebook pages are not shown as dialogs of their own, so their initialisation is started
    // here. The casts give the list one common element type.
    for (COrvPropertyPage* page :
         {static_cast<COrvPropertyPage*>(m_main), static_cast<COrvPropertyPage*>(m_ruleType),
          static_cast<COrvPropertyPage*>(m_dataFormat)})
        page->InitDialog();
    // A page that refuses its values keeps the user on it.
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
        // The page being left is asked, not the one chosen. With no earlier selection GetPageAt
        // gives null and the change goes ahead.
        CQrViewPropertyPage* page = GetPageAt(event.GetOldSelection());
        if (page && !page->OnKillActive()) event.Veto();
    });
}

CQrTabOptionsDialog* CQrTabbedDialog::GetRuleTypePage() const {
    return static_cast<CQrTabOptionsDialog*>(m_ruleType);
}

CQrTabReportDialog* CQrTabbedDialog::GetDataFormatPage() const {
    return static_cast<CQrTabReportDialog*>(m_dataFormat);
}

CQrViewPropertyPage* CQrTabbedDialog::GetPageAt(int index) const {
    switch (index) {
        case MainPage:
            return m_main;
        case RuleTypePage:
            return m_ruleType;
        case DataFormatPage:
            return m_dataFormat;
        default:
            return nullptr;
    }
}

// Null when the notebook has no selection, because GetPageAt answers unknown indexes with null.
CQrViewPropertyPage* CQrTabbedDialog::GetCurrentPage() const {
    return GetPageAt(GetSelection());
}

// SetSelection sends the page-changing event, so the current page can still refuse to be left.
// Indexes out of range are ignored.
void CQrTabbedDialog::ShowPage(int index) {
    if (index >= 0 && index < static_cast<int>(GetPageCount()) && GetSelection() != index)
        SetSelection(index);
}

void CQrTabbedDialog::LoadPages(CQr2InputResult& context) {
    m_main->LoadFromContext(context);
    ReloadOptionPages(context);
}

// Counterpart of LoadPages: collects the values of all three pages into the context, including
// those not in front. The source name is written even when the context has no fields.
void CQrTabbedDialog::StorePages(CQr2InputResult& context) {
    context.SetSourceName(m_main->GetSourceEdit()->GetValue().utf8_string());
    m_main->StoreToContext(context);
    m_ruleType->StoreToContext(context);
    m_dataFormat->StoreToContext(context);
}

// Loads the two option pages and leaves the Main page alone, so the grid keeps its rows and
// cursor.
void CQrTabbedDialog::ReloadOptionPages(CQr2InputResult& context) {
    m_ruleType->LoadFromContext(context);
    m_dataFormat->LoadFromContext(context);
}

void CQrTabbedDialog::DisablePages(bool disable) {
    // When the counter reports no change, the pages keep their state; otherwise all of them follow
    // the counter and not the argument itself.
    if (!m_counter.Change(disable)) return;
    for (size_t i = 0; i < GetPageCount(); ++i) GetPage(i)->Enable(!m_counter.Disabled());
}

// The order matters: fonts first, then the controls measured in them, then the layout of the
// pages, and last the grid, whose columns are fitted with the new fonts.
void CQrTabbedDialog::ApplyZoom() {
    if (const wxFont* zoom = GetZoomFont(this)) {
        SetFont(*zoom);
        for (size_t i = 0; i < GetPageCount(); ++i) ApplyZoomFontToChildren(GetPage(i), true);
    }
    for (size_t i = 0; i < GetPageCount(); ++i) {
        QrFitControlsToZoomFont(GetPage(i));
        GetPage(i)->Layout();
    }
    m_main->GetGrid()->SetMinSize(wxSize(320, 200));
    const int current = GetSelection();
    // ChangeSelection sends no page events, unlike SetSelection, so selecting the current page
    // again does not ask it to validate its values.
    if (current >= 0) ChangeSelection(static_cast<size_t>(current));
    m_main->GetGrid()->ApplyZoomToGrid();
    m_main->GetGrid()->ApplyZoomFontAndFitRows();
    // Comes after the row and font step because it measures texts, and it drops widths the user
    // had dragged.
    m_main->GetGrid()->RefitColumnsForZoom();
    Layout();
}
