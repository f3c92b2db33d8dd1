/*
 * Runs a modal grid dialog in which the user edits the conditions that choose deviation records. A
 * filter model holds the rows and the grid is a view of it: the constructor fills the model from
 * the document's context, and ShowRows writes the model into the cells. A changed cell travels
 * back through OnCellChanged, a deferred EditCell and the model's SetCell, after which ShowRows
 * writes the grid again. OnOk carries over what the grid still holds differently, has the model
 * read its conditions and closes the dialog.
 */
#include "reports/ui/record_filter_dlg.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/doc.h"
#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "input/input_result.h"
#include "model/field.h"
#include "model/field_services.h"

namespace {

const QrHelpContextRegistration kHelpContexts({qrfilter::kDialogId});

// The model's texts are UTF-8. A text that is not valid UTF-8 comes out as an empty string.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

wxArrayString Choices(const std::vector<std::string>& texts) {
    wxArrayString choices;
    for (const std::string& text : texts) choices.Add(U(text));
    return choices;
}

}  // namespace

// Entry i of the result describes field i of the context. A null field therefore still adds an
// entry, left at its defaults: with three fields and a null at index 1, three entries come back
// and the last keeps index 2.
std::vector<QrFilterField> QrFilterFieldsOf(CQrDoc& doc) {
    std::vector<QrFilterField> fields;
    CQr2InputResult& context = doc.GetContext();
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        QrFilterField entry;
        if (field) {
            entry.name = field->GetName();
            entry.date = field->IsDate();
            // A date is kept out of the text fields even when its kind is categorical, so date and
            // text are not both set.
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
    // The grid starts without rows; ShowRows appends as many as the model has.
    m_grid->CreateGrid(0, 4);
    const char* const headers[] = {"Field Name", "Operator", "Field Value ", "And / Or"};
    const int widths[] = {150, 160, 150, 70};
    for (int c = 0; c < 4; ++c) {
        m_grid->SetColLabelValue(c, headers[c]);
        m_grid->SetColSize(c, widths[c]);
    }
    m_grid->SetRowLabelSize(36);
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

    // Filling comes last because ShowRows uses both m_grid and m_ok, which must exist by then.
    m_model.Fill(doc.GetContext().m_deviationFilter);
    ShowRows();
    CentreOnParent();
}

void CQrSelectRecordsDlg::OnInitDialog() {
    COrvDialog::OnInitDialog();
    if (wxWindow* caption = FindWindow(qrfilterdlg::kCaption)) {
        // The minimum size has to be set before SetSizeHints, which works out the dialog's
        // smallest size from what its sizer contains.
        caption->SetMinSize(caption->GetTextExtent(static_cast<wxStaticText*>(caption)->GetLabel()));
        GetSizer()->SetSizeHints(this);
        Layout();
    }
}

void CQrSelectRecordsDlg::ShowRows() {
    const int rows = m_model.RowCount();
    m_grid->BeginBatch();
    // Rows are cut or added at the end, so grid row r stays model row r. With 5 grid rows and 3
    // model rows, DeleteRows(3, 2) drops the last two; with 1 grid row, two are appended.
    if (m_grid->GetNumberRows() > rows) m_grid->DeleteRows(rows, m_grid->GetNumberRows() - rows);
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
            // Black is set again on each pass, so a red left from an earlier pass goes away once
            // the model no longer asks for it.
            m_grid->SetCellTextColour(r, c, *wxBLACK);
        }
        if (!row.editable) continue;
        // The grid takes over each editor it is given, so every cell gets an object of its own.
        // Column 2 gets none and keeps the grid's plain text editor.
        m_grid->SetCellEditor(r, 0, new wxGridCellChoiceEditor(fields));
        m_grid->SetCellEditor(r, 1,
                              new wxGridCellChoiceEditor(Choices(m_model.OperatorChoices(row.textField))));
        m_grid->SetCellEditor(r, 3, new wxGridCellChoiceEditor(connectors));
        if (row.operatorRed) m_grid->SetCellTextColour(r, 1, wxColour(255, 0, 0));
        if (row.valueRed) m_grid->SetCellTextColour(r, 2, wxColour(255, 0, 0));
    }
    m_grid->EndBatch();
    m_grid->ForceRefresh();
    m_ok->Enable(m_model.IsOkEnabled());
}

// Grid columns count from 0, the model's from kFieldColumn, hence the shift. The whole grid is
// shown again because the model may change more than the edited cell.
void CQrSelectRecordsDlg::EditCell(int row, int gridColumn, const std::string& text) {
    m_model.SetCell(row, gridColumn + qrfilter::kFieldColumn, text);
    ShowRows();
}

void CQrSelectRecordsDlg::RemoveAll() {
    m_model.RemoveAll();
    ShowRows();
}

void CQrSelectRecordsDlg::OnCellChanged(wxGridEvent& event) {
    const int row = event.GetRow();
    const int column = event.GetCol();
    // The grid is rewritten after the event has been handled, not while the editor is closing.
    CallAfter(
        [this, row, column] { EditCell(row, column, m_grid->GetCellValue(row, column).utf8_string()); });
}

// Opening an operator cell is reported to the model and turns its text black at once, without
// waiting for the next ShowRows.
void CQrSelectRecordsDlg::OnEditorShown(wxGridEvent& event) {
    if (event.GetCol() == 1) {
        m_model.StartOperatorEdit(event.GetRow());
        m_grid->SetCellTextColour(event.GetRow(), 1, *wxBLACK);
    }
    event.Skip();
}

void CQrSelectRecordsDlg::OnOk(wxCommandEvent&) {
    // An editor still open holds text that its cell does not have yet; without this the last thing
    // typed would be missed below.
    if (m_grid->IsCellEditControlEnabled()) m_grid->SaveEditControlValue();
    // Every row as the grid holds it now, then read back.
    for (int r = 0; r < m_model.RowCount() && r < m_grid->GetNumberRows(); ++r) {
        const QrFilterRow& row = m_model.Row(r);
        if (!row.editable) continue;
        const std::string texts[] = {row.field, row.op, row.value, row.connector};
        for (int c = 0; c < 4; ++c) {
            const std::string shown = m_grid->GetCellValue(r, c).utf8_string();
            // Cells that EditCell has already delivered compare equal and are skipped. The
            // comparison uses copies taken before the loop, so a SetCell that alters the row does
            // not disturb it.
            if (shown != texts[c]) m_model.SetCell(r, c + qrfilter::kFieldColumn, shown);
        }
    }
    m_model.ReadConditions();
    EndModal(wxID_OK);
}
