/*
 * Lets the rule report window drive a CQrDeviationsView through the pane interface: one object is
 * both the child window and the pane, and its methods forward to the view.
 */
#include "reports/ui/record_browser_pane.h"

#include "reports/ui/record_browser_view.h"

namespace {

// The record browser in the rule report window: the browser itself, seen through the pane interface.
class CQrBrowserPane : public CQrDeviationsView, public CQrRecordBrowserPane {
public:
    CQrBrowserPane(wxWindow* parent, CQrDocumentBase& doc) : CQrDeviationsView(parent, doc) {}

    wxWindow* GetWindow() override { return this; }
    long GetShownRecord() const override {
        const int64_t shown = Model().GetShownRecord();
        return shown > 0 ? static_cast<long>(shown) : -1;
    }
    void ShowRecordOfRule(long record, const CQrLaw* rule) override {
        // The qualified name is needed: this override hides the view's overloads, and an
        // unqualified call would recurse without end.
        CQrDeviationsView::ShowRecordOfRule(static_cast<int64_t>(record), rule);
    }
    void ApplyZoom(int, int, int) override { CQrDeviationsView::ApplyZoom(); }
    int NeededWidth() const override { return CQrDeviationsView::NeededWidth(); }
    void SetNeededWidthListener(std::function<void()> listener) override {
        CQrDeviationsView::SetNeededWidthListener(std::move(listener));
    }
};

}  // namespace

CQrRecordBrowserPane* QrMakeRecordBrowserPane(wxWindow* parent, CQrDocumentBase& doc) {
    // The parent window deletes the pane with its other children, so the caller must not.
    return new CQrBrowserPane(parent, doc);
}
