// The record browser of the rule report (the pane above the field index) as the rule report window uses it:
// it shows a record, with the rule it was reached from, and tells which record it shows. The browser
// (`CQrDeviationsView`) binds its navigation commands itself.
//
// Interface thread only.
#pragma once

#include <wx/window.h>

#include <functional>

class CQrDocumentBase;
class CQrLaw;

class CQrRecordBrowserPane {
public:
    virtual ~CQrRecordBrowserPane() = default;
    // The window (owned by its parent).
    virtual wxWindow* GetWindow() = 0;
    // The record shown now (1-based); -1 when none is shown.
    virtual long GetShownRecord() const = 0;
    // Shows the record, reached from the rule (null: without a rule).
    virtual void ShowRecordOfRule(long record, const CQrLaw* rule) = 0;
    // Hands the display zoom on to the browser.
    virtual void ApplyZoom(int /*zoom*/, int /*first*/, int /*second*/) {}
    // The width that shows the browser's texts whole (its columns and the row above them); 0 when unknown.
    virtual int NeededWidth() const { return 0; }
    // Calls the listener after a record or a zoom has changed NeededWidth.
    virtual void SetNeededWidthListener(std::function<void()> /*listener*/) {}
};

// Makes the record browser of a rule report window as a child of `parent`.
CQrRecordBrowserPane* QrMakeRecordBrowserPane(wxWindow* parent, CQrDocumentBase& doc);
