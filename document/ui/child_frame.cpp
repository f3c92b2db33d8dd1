// The program's document windows: child frames, the view base and the summary view.
#include "document/ui/child_frame.h"

#include <wx/sizer.h>

#include "common/shell.h"
#include "common/stringtable.h"
#include "common/ui/help_viewer.h"
#include "common/ui/toolkit_entry.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "model/field.h"

namespace {
constexpr uint32_t IDS_QR_MAIN_WINDOW = 1200;  // "Main Window"
const QrHelpContextRegistration kChildFrameHelp({CQrInputFrame::kTemplateId});
const wxSize kSummaryMinSize(240, 120);

// Lays a notebook of the toolkit out again at the size it has now: its tabs and pages, a new one included,
// have their sizes at once. A notebook not yet given a size is left alone (nothing paints it before then).
// (Looked up at run time: no toolkit headers here.)
void SizeNotebookNow(wxWindow* notebook) {
    struct Allocation {
        int x, y, width, height;
    };
    using GetAllocation = void (*)(void* widget, Allocation* allocation);
    using SizeAllocate = void (*)(void* widget, Allocation* allocation);
    using PreferredSize = void (*)(void* widget, void* minimum, void* natural);
    static const auto getAllocation = QrToolkitEntry<GetAllocation>("gtk_widget_get_allocation");
    static const auto sizeAllocate = QrToolkitEntry<SizeAllocate>("gtk_widget_size_allocate");
    static const auto preferredSize = QrToolkitEntry<PreferredSize>("gtk_widget_get_preferred_size");
    if (!notebook || !notebook->GetHandle() || !getAllocation || !sizeAllocate || !preferredSize) return;
    Allocation allocation{};
    getAllocation(notebook->GetHandle(), &allocation);
    if (allocation.width <= 1 || allocation.height <= 1) return;
    // Measured first, as a container measures a widget before it gives it a size.
    preferredSize(notebook->GetHandle(), nullptr, nullptr);
    sizeAllocate(notebook->GetHandle(), &allocation);
}
}  // namespace

// ---- CQrChildFrame -----------------------------------------------------------------------------------

CQrChildFrame::CQrChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                             const std::string& ownTitle)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY,
                         wxString::FromUTF8(doc->GetUserReadableName().utf8_string())),
      m_ownTitle(ownTitle) {
    // The Windows bar selects the active window's item.
    Bind(wxEVT_ACTIVATE, [](wxActivateEvent& event) {
        event.Skip();
        if (CQrReportHost* host = QrReportHost()) host->WindowsChanged();
    });
}

bool CQrChildFrame::Show(bool show) {
    const bool changed = wxDocMDIChildFrame::Show(show);
    // Shown, the window gets its tab in the main window's notebook of windows. GTK sizes the tab only when
    // it next lays the main window out, and it puts that off while the main window waits for the window
    // manager to resize it; whatever paints the main window at once meanwhile (a bar given a new size paints
    // itself at once, as while a report is written the bars are fitted to the window) would draw the tab at
    // no size (GTK warns of "a gadget with negative dimensions"). The notebook is laid out again at its
    // present size, so the tab and the window have their sizes before anything can paint them.
    if (show && changed) SizeNotebookNow(GetParent());
    return changed;
}

void CQrChildFrame::SetOwnTitle(const std::string& title) {
    m_ownTitle = title;
    UpdateFrameTitle();
}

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

CQrDocumentBase* CQrView::GetQrDocument() const {
    return wxDynamicCast(GetDocument(), CQrDocumentBase);
}

void CQrView::UpdateDocumentFrameTitles(wxDocument* doc) {
    if (!doc) return;
    for (wxView* view : doc->GetViewsVector()) {
        if (auto* frame = wxDynamicCast(view->GetFrame(), CQrChildFrame)) frame->UpdateFrameTitle();
    }
}

void CQrView::OnChangeFilename() {
    UpdateDocumentFrameTitles(GetDocument());
}

bool CQrView::OnClose(bool /*deleteWindow*/) {
    wxDocument* doc = GetDocument();
    if (!doc) return true;
    // Another window of the document stays: only this one goes.
    if (doc->GetViewsVector().size() > 1) {
        doc->CallAfter([doc] { UpdateDocumentFrameTitles(doc); });
        return true;
    }
    return doc->Close();
}

// ---- CQrSummaryView ----------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrSummaryView, CQrView);

bool CQrSummaryView::OnCreate(wxDocument* doc, long /*flags*/) {
    auto* frame = new CQrInputFrame(doc, this, QrReportMainFrame());
    m_text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, kSummaryMinSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    // A fixed-pitch font: the kinds stand in one column after the field names.
    m_text->SetFont(wxFontInfo(m_text->GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    // Never smaller than its scroll bars: a tab that is not the current one keeps its first size until it
    // is shown, and GTK refuses (with a warning) to squeeze a scroll bar below its own minimum, which the
    // text box's default size is.
    m_text->SetMinSize(kSummaryMinSize);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    frame->SetSizer(sizer);
    SetFrame(frame);
    UpdateDocumentFrameTitles(doc);
    OnUpdate(nullptr, nullptr);
    frame->Show(true);
    Activate(true);
    return true;
}

std::vector<std::string> CQrSummaryView::SummaryLinesOf(const CQrDocumentBase* doc) {
    if (!doc) return {};
    const CQr2InputResult& context = doc->Core().GetContext();
    std::vector<QrSummaryField> fields;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        if (!field) continue;
        QrSummaryField entry;
        entry.name = field->GetName();
        std::vector<std::string> kinds;
        int current = 0;
        field->GetKindChoices(kinds, current);
        if (!kinds.empty()) entry.kindText = kinds.front();
        fields.push_back(std::move(entry));
    }
    return QrDocumentSummaryLines(context.GetSourceName(), context.GetRecordCount(), fields);
}

std::string CQrSummaryView::SummaryTextOf(const CQrDocumentBase* doc) {
    std::string text;
    for (const std::string& line : SummaryLinesOf(doc)) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string CQrSummaryView::ShownText() const {
    return QrSummaryColumns(SummaryLines());
}

void CQrSummaryView::OnUpdate(wxView*, wxObject*) {
    if (m_text) m_text->ChangeValue(wxString::FromUTF8(ShownText()));
}
