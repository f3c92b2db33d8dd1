/*
 * Runs the modal grid dialog for the conditions on deviation records, with list cells that also
 * accept typing. The model owns the rows and ShowRows copies them into the grid; a changed cell
 * returns through OnCellChanged, a deferred EditCell and SetCell, and the grid is then shown
 * again. EditCell first turns a typed field, operator or connector into the matching list entry.
 * Editors survive from one ShowRows to the next, and m_editorKinds records which rows have them,
 * so it must shrink and clear together with the rows. OnOk takes over what the cells still hold
 * differently before the conditions are read.
 */
#include "reports/ui/record_filtering_dlg.h"

#include <wx/combobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "document/doc.h"
#include "input/input_result.h"
#include "model/field.h"
#include "model/field_services.h"

namespace {

const QrHelpContextRegistration kRecordFilterDlgHelp({qrfilter::kDialogId});

wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

wxArrayString Choices(const std::vector<std::string>& texts) {
    wxArrayString choices;
    for (const std::string& text : texts) choices.Add(U(text));
    return choices;
}

// A drop-down list cell that also takes what the user types: a key pressed on the cell opens the list's
// text with that character (a plain list editor drops it), and a typed text that names an entry in another
// case becomes that entry when the cell changes.
class TypingChoiceEditor : public wxGridCellChoiceEditor {
public:
    // The second argument of the base lets the cell take text that is not in its list.
    explicit TypingChoiceEditor(const wxArrayString& choices) : wxGridCellChoiceEditor(choices, true) {}
    TypingChoiceEditor(const TypingChoiceEditor&) = default;
    // The inherited Clone would make a plain list editor, and a cloned cell would lose the size
    // and key handling below.
    wxGridCellEditor* Clone() const override { return new TypingChoiceEditor(*this); }
    // The list lies exactly on its cell (the plain list editor centres its natural width on the cell,
    // which puts a list with long entries over the cell to its left).
    void SetSize(const wxRect& rect) override {
        // The control does not exist until the grid has created the editor, so a size set earlier
        // is ignored.
        if (wxControl* control = GetControl()) control->SetSize(rect);
    }
    void StartingKey(wxKeyEvent& event) override {
        const wxChar ch = event.GetUnicodeKey();
        // Keys without a character, and control characters below the space such as Tab (9) or
        // Enter (13), are passed on and do not become text.
        if (ch == WXK_NONE || ch < WXK_SPACE || !Combo()) {
            event.Skip();
            return;
        }
        Combo()->SetValue(wxString(ch));
        // The cursor goes behind the first character so that the next one follows it: D and then a
        // give "Da".
        Combo()->SetInsertionPointEnd();
    }
};

// The entry of the list that the text names, without regard to case; the text itself when none does.
std::string MatchChoice(const std::vector<std::string>& choices, const std::string& text) {
    // Blanks around the text do not count either: " date " finds an entry "Date" and returns it as
    // the list spells it. The first match wins, and an empty text matches nothing.
    const wxString typed = U(text).Strip(wxString::both);
    for (const std::string& choice : choices)
        if (!typed.empty() && U(choice).Strip(wxString::both).IsSameAs(typed, false)) return choice;
    // Unknown text is handed on unchanged, leaving it to the model to judge.
    return text;
}

}  // namespace

// Positions matter here: entry i stands for field i of the context, so a null field adds a default
// entry and is not left out.
std::vector<QrFilterField> QrFilterFieldsOf(CQrDoc& doc) {
    std::vector<QrFilterField> fields;
    CQr2InputResult& context = doc.GetContext();
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        QrFilterField entry;
        if (field) {
            entry.name = field->GetName();
            entry.date = field->IsDate();
            // The date flag goes first: a categorical field that is a date counts as a date and
            // not as text, which also decides the operator list its rows get.
            entry.text = field->GetKind() == QrKindCategorical && !entry.date;
        }
        fields.push_back(std::move(entry));
    }
    return fields;
}

CQrSelectRecordsDlg::CQrSelectRecordsDlg(wxWindow* parent, CQrDoc& doc, bool noResults)
    : COrvDialog(parent, qrfilter::kDialogId, "Deviation Record Filtering",
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(QrFilterFieldsOf(doc), doc.GetContext().GetRunSettings().regional, noResults) {
    using namespace qrfilterdlg;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, kCaption,
                                "Include in the report deviations that meet the following criteria only:"),
               0, wxALL, 8);
    m_grid = new wxGrid(this, kGrid, wxDefaultPosition, wxSize(560, 240));
    m_grid->CreateGrid(0, 4);
    const char* const headers[] = {"Field Name", "Operator", "Field Value ", "And / Or"};
    const int widths[] = {150, 160, 150, 70};
    for (int c = 0; c < 4; ++c) {
        m_grid->SetColLabelValue(c, headers[c]);
        m_grid->SetColSize(c, widths[c]);
    }
    m_grid->SetRowLabelSize(36);
    // Rows as high, and the list columns as wide, as a drop-down list: each editor opens on its own cell
    // instead of spilling over its neighbours.
    auto fitList = [this](int column, const std::vector<std::string>& choices) {
        // A temporary combo box, destroyed when the lambda returns, is asked for its natural size
        // with these choices.
        wxComboBox probe(m_grid->GetGridWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         Choices(choices), 0);
        const wxSize best = probe.GetBestSize();
        m_grid->SetDefaultRowSize(std::max(m_grid->GetDefaultRowSize(), best.y), true);
        // Sizes only grow. The field column starts at 150: a list needing 190 widens it to 190,
        // and one needing 120 leaves it at 150.
        m_grid->SetColSize(column, std::max(m_grid->GetColSize(column), best.x));
    };
    fitList(0, m_model.FieldChoices());
    // A row may switch between the text operators and the others, so the column is measured for
    // both lists together. An entry found in both does no harm, since only the size is used.
    std::vector<std::string> operators = m_model.OperatorChoices(true);
    for (const std::string& text : m_model.OperatorChoices(false)) operators.push_back(text);
    fitList(1, operators);
    fitList(3, m_model.ConnectorChoices());
    sizer->Add(m_grid, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, noResults ? U(QrLoadString(qrfilter::IDS_OK)) : "Issue Report");
    buttons->Add(m_ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, kRemoveAll, "&Remove All"), 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(sizer);

    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &CQrSelectRecordsDlg::OnCellChanged, this);
    m_grid->Bind(wxEVT_GRID_EDITOR_SHOWN, &CQrSelectRecordsDlg::OnEditorShown, this);
    Bind(wxEVT_BUTTON, &CQrSelectRecordsDlg::OnOk, this, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveAll(); }, kRemoveAll);

    // The model is filled once the grid and the button exist, because ShowRows writes to both.
    m_model.Fill(doc.GetContext().DeviationFilter());
    ShowRows();
    CentreOnParent();
}

void CQrSelectRecordsDlg::OnInitDialog() {
    COrvDialog::OnInitDialog();
    if (wxWindow* caption = FindWindow(qrfilterdlg::kCaption)) {
        caption->SetMinSize(caption->GetTextExtent(static_cast<wxStaticText*>(caption)->GetLabel()));
        // SetSizeHints reads the caption's new minimum size, so it has to follow SetMinSize;
        // Layout then places the controls accordingly.
        GetSizer()->SetSizeHints(this);
        Layout();
    }
}

// Writes texts, colours and the button's state afresh on each call, but replaces editors only
// where needed. It may therefore run after any change to the model.
void CQrSelectRecordsDlg::ShowRows() {
    const int rows = m_model.RowCount();
    m_grid->BeginBatch();
    if (m_grid->GetNumberRows() > rows) m_grid->DeleteRows(rows, m_grid->GetNumberRows() - rows);
    // The record is cut along with the rows. Going from 5 rows to 3 and back to 4, row 3 is a new
    // grid row without editors, and its missing entry lets it be treated as one.
    if (m_editorKinds.size() > static_cast<size_t>(rows)) m_editorKinds.resize(static_cast<size_t>(rows));
    if (m_grid->GetNumberRows() < rows) m_grid->AppendRows(rows - m_grid->GetNumberRows());
    const wxArrayString fields = Choices(m_model.FieldChoices());
    const wxArrayString connectors = Choices(m_model.ConnectorChoices());
    const wxColour buttonFace = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    for (int r = 0; r < rows; ++r) {
        const QrFilterRow& row = m_model.Row(r);
        const std::string texts[] = {row.field, row.op, row.value, row.connector};
        for (int c = 0; c < 4; ++c) {
            m_grid->SetCellValue(r, c, U(texts[c]));
            m_grid->SetReadOnly(r, c, !row.editable);
            m_grid->SetCellBackgroundColour(r, c, row.editable ? window : buttonFace);
            m_grid->SetCellTextColour(r, c, *wxBLACK);
        }
        if (!row.editable) continue;
        // A row's editors are made once, and the operator list again only when the field's kind changes;
        // an editor being shown is never replaced under the user.
        const int operatorKind = row.textField ? 1 : 0;
        // Read-only rows skipped above still need a place: if row 2 is the first editable one, the
        // vector grows from empty to three entries of -1.
        if (m_editorKinds.size() <= static_cast<size_t>(r))
            m_editorKinds.resize(static_cast<size_t>(r) + 1, -1);
        int& kind = m_editorKinds[static_cast<size_t>(r)];
        const bool editing = m_grid->IsCellEditControlShown() && m_grid->GetGridCursorRow() == r;
        // The field and connector lists do not depend on the row's field, so they are set for a
        // row without editors and then left alone.
        if (kind < 0) {
            m_grid->SetCellEditor(r, 0, new TypingChoiceEditor(fields));
            m_grid->SetCellEditor(r, 3, new TypingChoiceEditor(connectors));
        }
        // If the operator cell is being edited, the swap is put off. The kind then keeps its old
        // value, so the next ShowRows still sees the difference and makes the new list.
        if (kind != operatorKind && !(editing && m_grid->GetGridCursorCol() == 1)) {
            m_grid->SetCellEditor(r, 1,
                                  new TypingChoiceEditor(Choices(m_model.OperatorChoices(row.textField))));
            kind = operatorKind;
        }
        if (row.operatorRed) m_grid->SetCellTextColour(r, 1, wxColour(255, 0, 0));
        if (row.valueRed) m_grid->SetCellTextColour(r, 2, wxColour(255, 0, 0));
    }
    m_grid->EndBatch();
    m_grid->ForceRefresh();
    m_ok->Enable(m_model.IsOkEnabled());
}

// Column 2, the value, is passed on as typed; the other three are looked up in their lists.
void CQrSelectRecordsDlg::EditCell(int row, int gridColumn, const std::string& text) {
    std::string cell = text;
    if (gridColumn == 0) cell = MatchChoice(m_model.FieldChoices(), text);
    // This runs deferred, so the row is checked against the model before Row() is asked for its
    // kind of operators.
    if (gridColumn == 1 && row >= 0 && row < m_model.RowCount())
        cell = MatchChoice(m_model.OperatorChoices(m_model.Row(row).textField), text);
    if (gridColumn == 3) cell = MatchChoice(m_model.ConnectorChoices(), text);
    m_model.SetCell(row, gridColumn + qrfilter::kFieldColumn, cell);
    ShowRows();
}

void CQrSelectRecordsDlg::RemoveAll() {
    // The editor is closed first, so that none stays open on a row about to be removed or
    // rewritten.
    if (m_grid->IsCellEditControlEnabled()) m_grid->DisableCellEditControl();
    m_model.RemoveAll();
    // With the record empty, the next ShowRows gives new editors to each row that is editable
    // then.
    m_editorKinds.clear();
    ShowRows();
}

void CQrSelectRecordsDlg::OnCellChanged(wxGridEvent& event) {
    const int row = event.GetRow();
    const int column = event.GetCol();
    // The grid is rewritten after the event has been handled, not while the editor is closing.
    CallAfter(
        [this, row, column] { EditCell(row, column, m_grid->GetCellValue(row, column).utf8_string()); });
}

void CQrSelectRecordsDlg::OnEditorShown(wxGridEvent& event) {
    if (event.GetCol() == 1) {
        m_model.StartOperatorEdit(event.GetRow());
        // The operator is shown in black from the moment its editor opens; a later ShowRows turns
        // it red again if the model still marks it.
        m_grid->SetCellTextColour(event.GetRow(), 1, *wxBLACK);
    }
    event.Skip();
}

void CQrSelectRecordsDlg::OnOk(wxCommandEvent&) {
    // Text in an open editor has not reached its cell yet, and the loop below reads cells.
    if (m_grid->IsCellEditControlEnabled()) m_grid->SaveEditControlValue();
    // Every row as the grid holds it now, then read back.
    for (int r = 0; r < m_model.RowCount() && r < m_grid->GetNumberRows(); ++r) {
        const QrFilterRow& row = m_model.Row(r);
        if (!row.editable) continue;
        // Copies, not references: SetCell may change the row while its four cells are still being
        // compared.
        const std::string texts[] = {row.field, row.op, row.value, row.connector};
        for (int c = 0; c < 4; ++c) {
            const std::string shown = m_grid->GetCellValue(r, c).utf8_string();
            if (shown != texts[c]) m_model.SetCell(r, c + qrfilter::kFieldColumn, shown);
        }
    }
    // The conditions are read after the loop, so they include edits whose deferred EditCell has
    // not run yet.
    m_model.ReadConditions();
    EndModal(wxID_OK);
}
