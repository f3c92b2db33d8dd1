// The spelling report window (template 215, "Spelling Report"): the record browser on the left, and on the
// right the report text above the spelling index pane (form 3024), which chooses a finding by field and
// value or steps through all findings. When the finding changes the document writes the report text for
// it and calls the pane back (ShowCurrentEntry), which shows the finding's first record with its field
// marked.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <memory>

#include "laws/similarity_law.h"
#include "reports/spelling_index_model.h"
#include "reports/ui/deviation_report_frame.h"

class CQrDocumentBase;
class CQrSimilarityResultsSplitFrame;

// Control ids of form 3024.
namespace qrspellindex {
inline constexpr int kPrevious = 1146;
inline constexpr int kNext = 1147;
inline constexpr int kFieldList = 1148;
inline constexpr int kValueList = 1149;
inline constexpr int kNumber = 1144;
inline constexpr int kCount = 1145;
inline constexpr int kGroup = 1214;
}  // namespace qrspellindex

class CQrSimilarityIndexPane : public wxScrolled<wxPanel>, private CQrSpellingIndexHost {
public:
    CQrSimilarityIndexPane(wxWindow* parent, CQrSimilarityResultsSplitFrame* frame, CQrDocumentBase& doc);
    ~CQrSimilarityIndexPane() override;

    // After the document wrote the report of the current finding: the controls follow it and the browser
    // shows its first record. False (nothing changes) for a finding without records.
    bool ShowCurrentEntry();
    // The current finding as a law, for the report writer (it lives as long as the pane).
    CQrSimilarityLaw* CurrentLaw();
    // Runs a control's command as the control would (tests and the keyboard): the ids of qrspellindex;
    // `item` is the chosen list item.
    void Command(int id, int item = -1);
    void ApplyZoom(int zoom, int first, int second);
    void RefreshControls();

    CQrSpellingIndexModel& Model() { return *m_model; }
    wxChoice* FieldList() const { return m_fieldList; }
    wxChoice* ValueList() const { return m_valueList; }
    wxButton* PreviousButton() const { return m_previous; }
    wxButton* NextButton() const { return m_next; }
    wxStaticText* NumberLabel() const { return m_number; }
    wxStaticText* CountLabel() const { return m_count; }

private:
    // CQrSpellingIndexHost
    void WriteSpellingReport() override;
    void ShowFindingRecord(long record) override;

    CQrSimilarityResultsSplitFrame* m_frame;
    CQrDocumentBase& m_doc;
    std::unique_ptr<CQrSpellingFieldSource> m_fields;
    std::unique_ptr<CSimilarQualValuesSummary> m_emptySummary;
    std::unique_ptr<CQrSpellingIndexModel> m_model;
    CQrSimilarityLaw m_law{0, 0};
    wxChoice* m_fieldList = nullptr;
    wxChoice* m_valueList = nullptr;
    wxButton* m_previous = nullptr;
    wxButton* m_next = nullptr;
    wxStaticText* m_number = nullptr;
    wxStaticText* m_count = nullptr;
    bool m_refreshing = false;
};

class CQrSimilarityResultsSplitFrame : public CQrNewResultsSplitFrame {
public:
    CQrSimilarityResultsSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);

    bool OnCreateClient(int cx, int cy) override;
    void ApplyPaneSizes() override;
    QrDeviationFrameKind ReportKind() const override { return QrDeviationFrameKind::Spelling; }
    int GetHelpId() const override;

    CQrSimilarityIndexPane* GetSimilarityPane() const { return m_similarityPane; }

protected:
    CQrNewIndexPane* MakeIndexPane(wxWindow*) override { return nullptr; }
    int CurrentPrintPosition() const override {
        return m_similarityPane ? m_similarityPane->Model().GetCurrent() : 0;
    }

private:
    CQrSimilarityIndexPane* m_similarityPane = nullptr;
};

// The view template 215 makes: it makes the spelling frame.
class CQrSimilarityRulesView : public CQrNewRulesView {
protected:
    CQrResultsSplitFrame* MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) override;
    CQrView* MakeIndexView() override;

    wxDECLARE_DYNAMIC_CLASS(CQrSimilarityRulesView);
};

// The second view of the spelling window (View > Spelling Report activates it).
class CQrSimilarityIndexView : public CQrView {
public:
    bool OnClose(bool deleteWindow) override;
    void ApplyZoom(int previousType) override;

    wxDECLARE_DYNAMIC_CLASS(CQrSimilarityIndexView);
};

// The spelling report window of a document, or null.
CQrSimilarityResultsSplitFrame* QrFindSpellingFrame(const CQrDocumentBase& doc);
