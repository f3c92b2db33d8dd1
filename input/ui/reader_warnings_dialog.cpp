/*
 * Lists the fields that have a warning count and asks whether to go back to the settings or carry
 * on. The rows are filled once in the constructor; the two buttons store the answer and end the
 * modal loop, after which the caller reads it.
 */
#include "input/ui/reader_warnings_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/stringtable.h"
#include "common/ui/help_viewer.h"

namespace {

const QrHelpContextRegistration kReaderWarningsHelp({3021});

wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s);
}

}  // namespace

C_ASCII_Reader_Warnings::C_ASCII_Reader_Warnings(wxWindow* parent, const std::vector<CReaderWarningRow>& rows)
    : COrvDialog(parent, 3021, "Text Data Reader Warnings") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    for (const char* line : {"Warning: There are fields defined as quantitative but",
                             "contain unrecognized values (strings).", "This may cause unexpected results."})
        top->Add(new wxStaticText(this, wxID_ANY, line), 0, wxLEFT | wxRIGHT | wxTOP, 6);
    const int width = 360;
    m_list =
        new wxListCtrl(this, 12345, wxDefaultPosition, wxSize(width, 160), wxLC_REPORT | wxBORDER_SUNKEN);
    m_list->InsertColumn(0, Wx(QrLoadString(101)), wxLIST_FORMAT_LEFT, width / 2);
    m_list->InsertColumn(1, Wx(QrLoadString(32776)), wxLIST_FORMAT_LEFT, width / 2);
    // Counted apart from the input because fields with a zero count are skipped and list rows must
    // be inserted without gaps: counts 3, 0, 2 fill list rows 0 and 1.
    long row = 0;
    for (const CReaderWarningRow& r : rows) {
        if (r.count == 0) continue;
        m_list->InsertItem(row, Wx(r.name));
        m_list->SetItem(row, 1, wxString::Format("%u", r.count));
        ++row;
    }
    top->Add(m_list, 1, wxALL | wxEXPAND, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* change = new wxButton(this, 1044, "Change &Settings");
    auto* go = new wxButton(this, 1045, "&Continue");
    buttons->Add(change, 0, wxALL, 4);
    buttons->Add(go, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(top);
    change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Stored before the modal loop ends, so it is ready when ShowModal returns; 1 goes with
        // wxID_OK and 0 with wxID_CANCEL.
        m_nAnswer = 1;
        EndModal(wxID_OK);
    });
    go->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_nAnswer = 0;
        EndModal(wxID_CANCEL);
    });
    CentreOnScreen();
}
