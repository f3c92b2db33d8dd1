/*
 * Shows the notes taken while a source was read and, below them, the values read as empty,
 * filtered by field. A selection reaches ChooseField, which collects the indices of the matching
 * entries, words the count and hands the indices to the virtual list. The list copies no values:
 * it keeps a pointer and the indices and looks up a cell when wx asks for its text, so the notes
 * must stay alive and unchanged meanwhile. The constructor calls ChooseField last because it
 * writes to the choice, the count label and the list.
 */
#include "reports/ui/reading_notes_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <utility>

CQrEmptiedList::CQrEmptiedList(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(520, 240),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxBORDER_SUNKEN) {
    AppendColumn("Record", wxLIST_FORMAT_RIGHT, 80);
    AppendColumn("Field", wxLIST_FORMAT_LEFT, 160);
    AppendColumn("Value", wxLIST_FORMAT_LEFT, 260);
}

void CQrEmptiedList::SetValues(const QrEmptiedValues& values, std::vector<uint32_t> shown) {
    m_values = &values;
    m_shown = std::move(shown);
    SetItemCount(static_cast<long>(m_shown.size()));
    // Two fields can have equally many values, so the rows are redrawn even where the count stays
    // the same.
    Refresh();
}

wxString CQrEmptiedList::OnGetItemText(long item, long column) const {
    // Only the row is checked here, so the indices must come from the same values: with m_shown
    // {2, 5}, row 1 reads entry 5.
    if (!m_values || item < 0 || static_cast<size_t>(item) >= m_shown.size()) return {};
    const QrEmptiedValue value = (*m_values)[m_shown[static_cast<size_t>(item)]];
    switch (column) {
        case 0:
            return wxString::Format("%llu", static_cast<unsigned long long>(value.record));
        case 1:
            return wxString::FromUTF8(value.field.data(), value.field.size());
        case 2:
            return wxString::FromUTF8(value.value.data(), value.value.size());
        default:
            return {};
    }
}

CQrReadingNotesDlg::CQrReadingNotesDlg(wxWindow* parent, const QrReadingNotes& notes,
                                       const std::string& field, int helpId)
    : COrvDialog(parent, helpId, "Reading Notes", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_readingNotes(notes),
      m_fieldCounts(notes.Fields()) {
    using namespace qrreadingnotes;
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Without notes no text control is made and m_notes stays null, which NotesText() then
    // returns.
    if (!notes.notes.empty()) {
        top->Add(new wxStaticText(this, wxID_ANY, "What reading the data source noted:"), 0,
                 wxLEFT | wxRIGHT | wxTOP, 10);
        std::string text;
        for (const std::string& line : notes.notes) text += (text.empty() ? "" : "\n") + line;
        m_notes = new wxTextCtrl(this, kNotes, wxString::FromUTF8(text), wxDefaultPosition, wxSize(520, 90),
                                 wxTE_MULTILINE | wxTE_READONLY);
        top->Add(m_notes, 0, wxEXPAND | wxALL, 10);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Values read as empty in &field :"), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_fields = new wxChoice(this, kFieldChoice);
    m_fields->Append(wxString::Format("All fields (%zu)", notes.emptied.size()));
    // Entry 0 stands for all fields, so field i sits at i + 1; a name not found leaves 0 chosen.
    int chosen = 0;
    for (size_t i = 0; i < m_fieldCounts.size(); ++i) {
        m_fields->Append(wxString::FromUTF8(m_fieldCounts[i].first) +
                         wxString::Format(" (%zu)", m_fieldCounts[i].second));
        if (m_fieldCounts[i].first == field) chosen = static_cast<int>(i) + 1;
    }
    row->Add(m_fields, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_count = new wxStaticText(this, kCount, wxString());
    top->Add(m_count, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    m_list = new CQrEmptiedList(this, kValues);
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Record 1 is the first record after the field names."), 0,
             wxALL, 10);
    top->Add(new wxButton(this, wxID_CANCEL, "&Close"), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    m_fields->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ChooseField(event.GetSelection()); });
    ChooseField(chosen);
}

void CQrReadingNotesDlg::ChooseField(int choice) {
    // With three fields 0 to 3 pass; wxNOT_FOUND (-1) changes nothing.
    if (choice < 0 || choice > static_cast<int>(m_fieldCounts.size())) return;
    // Needed for calls from code; wxChoice sends no wxEVT_CHOICE for it, so the handler is not
    // entered again.
    m_fields->SetSelection(choice);
    const std::string* field = choice == 0 ? nullptr : &m_fieldCounts[static_cast<size_t>(choice) - 1].first;
    // (A list has fewer than 2^32 values.)
    const QrEmptiedValues& emptied = m_readingNotes.emptied;
    std::vector<uint32_t> values;
    values.reserve(field ? 0 : emptied.size());
    // Indices are collected in ascending order, so rows keep the order of the entries: for fields
    // A, B, A, choosing A gives {0, 2}.
    for (size_t i = 0; i < emptied.size(); ++i)
        if (!field || emptied[i].field == *field) values.push_back(static_cast<uint32_t>(i));
    // The count is worded before the indices are moved into the list below, which leaves the
    // vector unusable for it.
    m_count->SetLabel(
        values.empty() ? wxString("No value was read as empty.")
        : values.size() == 1
            ? wxString("1 value is no number or date of its field and was read as empty:")
            : wxString::Format("%zu values are no numbers or dates of their fields and were read "
                               "as empty:",
                               values.size()));
    m_list->SetValues(emptied, std::move(values));
}
