// The program's document windows: child frames, the view base and the summary view.
#include "app/ui/child_frame.h"

#include <wx/sizer.h>

#include "app/shell.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/stringtable.h"
#include "model/field.h"

namespace {
constexpr uint32_t IDS_QR_MAIN_WINDOW = 1200;  // "Main Window"
}  // namespace

// ---- CQrChildFrame -----------------------------------------------------------------------------------

CQrChildFrame::CQrChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const std::string& ownTitle)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, wxString::FromUTF8(doc->GetUserReadableName().utf8_string())),
      m_ownTitle(ownTitle) {}

void CQrChildFrame::SetOwnTitle(const std::string& title) {
    m_ownTitle = title;
    UpdateFrameTitle();
}

// Counts the document's windows in view order and returns this one's place, or 0 when it is the
// only one. Views without a frame don't count: with three views of which the second has no frame,
// the third one's window is number 2.
int CQrChildFrame::GetWindowNumber() const {
    wxDocument* doc = GetDocument();
    if (!doc) return 0;
    int count = 0, number = 0;
    for (wxView* view : doc->GetViewsVector()) {
        wxWindow* frame = view->GetFrame();
        if (!frame) continue;
        ++count;
        if (frame == this) number = count;
    }
    return count > 1 ? number : 0;
}

// The number in the title depends on the sibling windows, so opening or closing one makes the
// others' titles stale; UpdateDocumentFrameTitles refreshes them together.
void CQrChildFrame::UpdateFrameTitle() {
    wxDocument* doc = GetDocument();
    if (!doc) return;
    const std::string docTitle = doc->GetUserReadableName().utf8_string();
    SetTitle(wxString::FromUTF8(QrChildFrameTitle(docTitle, GetWindowNumber(), m_ownTitle)));
}

CQrInputFrame::CQrInputFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrChildFrame(doc, view, parent, QrLoadString(IDS_QR_MAIN_WINDOW)) {}

// ---- CQrView -----------------------------------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(CQrView, wxView);

CQrDocument* CQrView::GetQrDocument() const {
    return wxDynamicCast(GetDocument(), CQrDocument);
}

void CQrView::UpdateDocumentFrameTitles(wxDocument* doc) {
    if (!doc) return;
    for (wxView* view : doc->GetViewsVector()) {
        // The cast gives null for a view without a frame and for a frame of another class; both
        // are passed over.
        if (auto* frame = wxDynamicCast(view->GetFrame(), CQrChildFrame)) frame->UpdateFrameTitle();
    }
}

void CQrView::OnChangeFilename() {
    UpdateDocumentFrameTitles(GetDocument());
}

// Closing the last window closes the document, and its answer is returned: when the document
// refuses to close, the window stays.
bool CQrView::OnClose(bool /*deleteWindow*/) {
    wxDocument* doc = GetDocument();
    if (!doc) return true;
    // Another window of the document stays: only this one goes.
    if (doc->GetViewsVector().size() > 1) {
        // The closing view is still in the document's list here, so the titles are renewed later,
        // once it has gone. With two windows the remaining one then counts 1 and loses its number.
        // The call is queued on the document, so it is dropped if the document is destroyed first.
        doc->CallAfter([doc] { UpdateDocumentFrameTitles(doc); });
        return true;
    }
    return doc->Close();
}

// ---- CQrSummaryView ----------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrSummaryView, CQrView);

bool CQrSummaryView::OnCreate(wxDocument* doc, long /*flags*/) {
    auto* frame = new CQrInputFrame(doc, this, CQrApp::GetMainFrame());
    m_text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    frame->SetSizer(sizer);
    SetFrame(frame);
    // Must follow SetFrame, because GetWindowNumber skips views without a frame. All the titles
    // are renewed since a second window also turns the first one's number from 0 to 1.
    UpdateDocumentFrameTitles(doc);
    OnUpdate(nullptr, nullptr);
    frame->Show(true);
    Activate(true);
    return true;
}

std::string CQrSummaryView::SummaryText() const {
    CQrDocument* doc = GetQrDocument();
    if (!doc) return {};
    const CQr2InputResult& context = doc->Core().GetContext();
    std::vector<QrSummaryField> fields;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        // Null fields are left out, so the list can be shorter than GetFieldCount().
        if (!field) continue;
        QrSummaryField entry;
        entry.name = field->GetName();
        std::vector<std::string> kinds;
        int current = 0;
        field->GetKindChoices(kinds, current);
        // The first kind choice is the text shown; a field that offers none keeps an empty
        // kindText.
        if (!kinds.empty()) entry.kindText = kinds.front();
        fields.push_back(std::move(entry));
    }
    std::string text;
    for (const std::string& line :
         QrDocumentSummaryLines(context.m_strSourceName, context.GetRecordCount(), fields)) {
        text += line;
        text += '\n';
    }
    return text;
}

void CQrSummaryView::OnUpdate(wxView*, wxObject*) {
    // m_text is null until OnCreate has made it. ChangeValue, unlike SetValue, sends no text
    // event.
    if (m_text) m_text->ChangeValue(wxString::FromUTF8(SummaryText()));
}
