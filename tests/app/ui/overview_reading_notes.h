// Window tests: what the Overview shows of the reading's notes as the user meets them. The field is chosen
// in the index pane; the line below the graph is read; "Reading Notes..." is clicked where it shows, with the
// display's pointer; the dialog that comes is read as it shows and closed.
#pragma once

#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/ui/orv_dialog.h"
#include "common/ui/zoom_wx.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/reading_notes_dlg.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"

namespace qrtest {

struct SeenReadingNotes {
    bool overview = false;                        // the Overview is open
    bool button = false;                          // "Reading Notes..." shows
    std::string fieldLine;                        // the line below the graph for the field
    bool dialog = false;                          // the click brought the dialog
    std::string notes;                            // the reading's notes at its top
    std::vector<std::string> fields;              // its field choice
    std::string chosen;                           // the field chosen when it opened
    std::vector<std::vector<std::string>> lines;  // its list: record, field, value
    bool zoomed = false;                          // its controls in the zoom's font
    int helpId = 0;                               // the topic F1 shows (0: none)
};

// `shot` names the pictures taken where $QR_SCREENSHOT_DIR is set.
inline SeenReadingNotes SeeReadingNotes(CQrDocumentBase& doc, const std::string& field,
                                        const std::string& shot) {
    SeenReadingNotes seen;
    CQrTrendRptSplitFrame* frame = QrFindOverviewFrame(doc);
    if (!frame) return seen;
    seen.overview = true;
    frame->Activate();
    PumpEvents(100);
    CQrTrendRptIndexPane* index = frame->GetIndexPane();
    for (int i = 0; i < frame->Source().GetFieldCount(); ++i)
        if (frame->Source().GetFieldName(i) == field) index->SetPosition(index->Model().PositionOf(i));
    PumpEvents(100);
    CQrTrendRptGraphView* graph = frame->GetGraphPane();
    wxButton* button = graph->ReadingNotesButton();
    seen.button = button->IsShown();
    if (graph->EmptiedText()->IsShown()) seen.fieldLine = graph->EmptiedText()->GetLabel().utf8_string();
    if (!seen.button) return seen;
    ModalDialogAnswers::Get().Queue([&seen, shot](wxDialog* dialog) {
        auto* notes = dynamic_cast<CQrReadingNotesDlg*>(dialog);
        if (!notes) return static_cast<int>(wxID_CANCEL);
        seen.dialog = true;
        if (notes->NotesText()) seen.notes = notes->NotesText()->GetValue().utf8_string();
        for (unsigned i = 0; i < notes->FieldChoice()->GetCount(); ++i)
            seen.fields.push_back(notes->FieldChoice()->GetString(i).utf8_string());
        seen.chosen = notes->FieldChoice()->GetStringSelection().utf8_string();
        notes->Show();
        PumpEvents(100);
        if (const wxFont* zoom = GetZoomFont(notes))
            seen.zoomed = notes->ValueList()->GetFont() == *zoom && notes->FieldChoice()->GetFont() == *zoom;
        if (const auto* help = dynamic_cast<COrvDialog*>(dialog)) seen.helpId = help->GetHelpId();
        QrApp()->TakeRequestedScreenshot("reading_notes_" + shot, notes);
        notes->Hide();
        // Every field's values, as the user lists them by choosing "All fields".
        notes->ChooseField(0);
        CQrEmptiedList* list = notes->ValueList();
        for (long item = 0; item < list->GetItemCount(); ++item)
            seen.lines.push_back({list->GetItemText(item, 0).utf8_string(),
                                  list->GetItemText(item, 1).utf8_string(),
                                  list->GetItemText(item, 2).utf8_string()});
        return static_cast<int>(wxID_CANCEL);
    });
    // The button clicked where it shows (the row below the graph pane does not scroll).
    QrApp()->TakeRequestedScreenshot("overview_reading_notes_" + shot, frame);
    wxUIActionSimulator sim;
    const wxRect at = button->GetScreenRect();
    sim.MouseMove(at.GetPosition() + at.GetSize() / 2);
    PumpEvents(50);
    sim.MouseClick();
    PumpEvents(300);
    ModalDialogAnswers::Get().DropAnswers();
    return seen;
}

}  // namespace qrtest
