// The "Deviation Record Filtering" dialog (199): the grid of conditions (field, operator, value, connector)
// over the record filter model (reports/record_filter_model.h), "&Remove All", and button 1, which reads
// "Issue Report" once there are results ("OK" before any run). The dialog edits a copy of the context's
// filter lines; the document takes them back on OK.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/grid.h>

#include "common/ui/orv_dialog.h"
#include "reports/record_filter_model.h"

class CQrDoc;

namespace qrfilterdlg {
inline constexpr int kGrid = 1061;
inline constexpr int kRemoveAll = 12;
inline constexpr int kCaption = 1219;
}  // namespace qrfilterdlg

class CQrSelectRecordsDlg : public COrvDialog {
public:
    // The fields and the filter lines of the document's context; `noResults` before any run.
    CQrSelectRecordsDlg(wxWindow* parent, CQrDoc& doc, bool noResults);

    // The lines the grid holds (read back on OK).
    const CQrDeviationFilterLines& Lines() const { return m_model.Lines(); }
    CQrRecordFilterModel& Model() { return m_model; }
    wxGrid* Grid() const { return m_grid; }
    wxButton* OkButton() const { return m_ok; }

    // A cell changed as the user changes it (grid columns 0-3: field, operator, value, connector). A field,
    // operator or connector typed in another case becomes the entry of its list.
    void EditCell(int row, int gridColumn, const std::string& text);
    // "&Remove All".
    void RemoveAll();
    // The grid shows what the model holds.
    void ShowRows();

protected:
    // After the zoom: the caption measured again in its font and the dialog fitted to it.
    void OnInitDialog() override;

private:
    void OnCellChanged(wxGridEvent& event);
    void OnEditorShown(wxGridEvent& event);
    void OnOk(wxCommandEvent& event);

    CQrRecordFilterModel m_model;
    wxGrid* m_grid = nullptr;
    wxButton* m_ok = nullptr;
    std::vector<int> m_editorKinds;  // per row: -1 no editors yet, else the operator list's kind (1 text)
};

// The fields of the document's context as the filter grid sees them.
std::vector<QrFilterField> QrFilterFieldsOf(CQrDoc& doc);
