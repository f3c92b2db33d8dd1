// What the program's windows know of their document: a wxDocument that holds the headless document core
// (document/doc.h), brings one of its views forward, takes a new report font and answers its report
// windows' requests (document/ui/report_requests.h). The application's document (app/ui/document.h)
// derives from it and adds the commands, the saving and the services the core asks for; the frame, view and
// dialog bases and the report windows know only this base, so that they stay below the application.
//
// Interface thread only.
#pragma once

#include <wx/docview.h>

#include <string>

#include "document/doc.h"
#include "document/ui/report_requests.h"

class CQrDocumentBase : public wxDocument {
public:
    // The headless document core.
    virtual CQrDoc& Core() = 0;
    virtual const CQrDoc& Core() const = 0;
    // Activates the first view of the class (exact: that class itself, else one derived from it); false
    // without one.
    virtual bool ActivateView(const wxClassInfo* info, bool exact) = 0;
    // The report font of the document (face, size in tenths of a point) into its context and every report
    // pane of its windows; the document is modified.
    virtual void ApplyReportFont(const std::string& face, int sizeTenths) = 0;
    // What the report windows ask of the document's report issuing.
    virtual CQrReportRequests& ReportRequests() = 0;

    wxDECLARE_ABSTRACT_CLASS(CQrDocumentBase);
};
