// "Reading Notes": what the reading of the document's source noted, reached from the Overview. Above, the
// reader's notes (rows left out, markers of missing values, formulas and error values read as empty); below,
// every value of a number or date field that is none and is read as empty, by record, field and text, for
// one field or for all (the choice names each field with its count).
//
// Interface thread only.
#pragma once

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "common/ui/orv_dialog.h"
#include "input/reading_notes.h"

namespace qrreadingnotes {
inline constexpr int kNotes = 1750;
inline constexpr int kFieldChoice = 1751;
inline constexpr int kValues = 1752;
inline constexpr int kCount = 1753;
}  // namespace qrreadingnotes

// The list of values read as empty: its lines are read when shown.
class CQrEmptiedList : public wxListCtrl {
public:
    CQrEmptiedList(wxWindow* parent, wxWindowID id);
    // The values of `values` (held by the caller while the list shows them) at the places `shown`.
    void SetValues(const QrEmptiedValues& values, std::vector<uint32_t> shown);
    wxString OnGetItemText(long item, long column) const override;

private:
    const QrEmptiedValues* m_values = nullptr;
    std::vector<uint32_t> m_shown;
};

class CQrReadingNotesDlg : public COrvDialog {
public:
    // The notes (held by the caller while the dialog lives); `field` is chosen first where it has values
    // read as empty, else every field. `helpId` is the topic of the window it is reached from (its F1).
    CQrReadingNotesDlg(wxWindow* parent, const QrReadingNotes& notes, const std::string& field, int helpId);

    // The field choice: 0 every field, then one entry per field with values read as empty.
    void ChooseField(int choice);
    wxChoice* FieldChoice() const { return m_fields; }
    CQrEmptiedList* ValueList() const { return m_list; }
    wxTextCtrl* NotesText() const { return m_notes; }
    wxStaticText* CountText() const { return m_count; }

private:
    const QrReadingNotes& m_readingNotes;
    std::vector<std::pair<std::string, size_t>> m_fieldCounts;
    wxTextCtrl* m_notes = nullptr;
    wxChoice* m_fields = nullptr;
    wxStaticText* m_count = nullptr;
    CQrEmptiedList* m_list = nullptr;
};
