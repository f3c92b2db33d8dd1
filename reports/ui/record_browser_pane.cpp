#include "reports/ui/record_browser_pane.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/ui/document.h"
#include "engine/algorythm.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "model/field.h"

namespace {

// The plain stand-in: the record number and the record's field values, one line each.
class CQrPlainRecordPane : public wxPanel, public CQrRecordBrowserPane {
public:
    CQrPlainRecordPane(wxWindow* parent, CQrDocument& doc) : wxPanel(parent, wxID_ANY), m_doc(doc) {
        m_text = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_text, 1, wxEXPAND);
        SetSizer(sizer);
        m_text->SetValue("<No Record>");
    }

    wxWindow* GetWindow() override { return this; }
    long GetShownRecord() const override { return m_record; }

    void ShowRecordOfRule(long record, const CQrLaw*) override {
        m_record = record;
        std::string shown = "Record No.   " + std::to_string(record) + "\n\n";
        CQr2InputResult& context = m_doc.Core().GetContext();
        std::vector<std::string> values;
        try {
            if (CQrDatabaseFile* reader = context.GetReader(); reader && record > 0)
                reader->GetRecordFieldTexts(values, context.GetReadingTarget(), static_cast<uint32_t>(record),
                                            true);
        } catch (...) {
            values.clear();  // the source may be gone: the number alone is shown
        }
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            const CQrField* field = context.GetFieldAt(i);
            if (!field) continue;
            shown += field->GetName() + "\t";
            if (static_cast<size_t>(i) < values.size()) shown += values[static_cast<size_t>(i)];
            shown += "\n";
        }
        m_text->SetValue(wxString::FromUTF8(shown));
    }

private:
    CQrDocument& m_doc;
    wxTextCtrl* m_text = nullptr;
    long m_record = -1;
};

}  // namespace

CQrRecordBrowserPane* QrMakeRecordBrowserPane(wxWindow* parent, CQrDocument& doc) {
    return new CQrPlainRecordPane(parent, doc);
}
