// The input window's calls into other windows of the program.
#include "app/ui/input_actions.h"

#include <wx/utils.h>

#include "app/ui/data_binding.h"
#include "app/ui/document.h"
#include "app/ui/source_choice_wx.h"
#include "common/data_folders.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/view_data_dlg.h"

namespace {

// The first prompt starts among the installed samples.
void StartAtSamples() {
    CQrAppDataFolder folder;
    if (folder.Get().dir.empty()) folder.Get().dir = qrinputactions::SampleDataFolder();
}

}  // namespace

namespace qrinputactions {

bool OpenDataFile(wxWindow* parent, CQrDocument& doc) {
    StartAtSamples();
    return QrOpenDataFile(parent, doc) != 0;
}

bool OpenDataOfPattern(wxWindow* parent, CQrDocument& doc, const std::string& pattern) {
    StartAtSamples();
    return QrOpenDataOfPattern(parent, doc, pattern) != 0;
}

bool BindSavedSource(wxWindow* parent, CQrDocument& doc) {
    return QrBindSavedSource(parent, doc) != 0;
}

void ResetInputSource(CQrDocument& doc) {
    QrResetInputSource(doc);
}

void CheckAllRows(wxWindow* parent, CQrDocument& doc) {
    QrCheckAllRows(parent, doc, doc.FindInputPages());
}

bool EditTextDataSettings(CQrDocument& doc) {
    return doc.EditTextDataSettings() != 0;
}

void ShowViewData(wxWindow* parent, CQrDocument& doc) {
    QrShowViewData(parent, doc.Core());
}

void ShowReportsAfterRun(CQrDocument& doc) {
    QrShowReportsAfterRun(doc);
}

void ReissueReports(CQrDocument& doc) {
    // The reports show once the document's windows are up (a document being read has none yet); a
    // document closed before then takes the call with it.
    doc.CallAfter([&doc] { QrShowReportsAfterRun(doc); });
}

std::string SampleDataFolder() {
    std::string folder = QrSampleDataFolder();
    return folder.empty() ? wxGetHomeDir().utf8_string() : folder;
}

bool DatabaseSourcesAvailable() {
    return true;
}

bool ChooseSqlSource(wxWindow* parent, CQrDocument& doc) {
    return QrChooseSqlSource(parent, doc) != 0;
}
bool EditRelationships(wxWindow* parent, CQrDocument& doc) {
    return QrDefineRelations(parent, doc) != 0;
}
bool ChooseOleDbSource(wxWindow* parent, CQrDocument& doc) {
    return QrChooseOleDbSource(parent, doc) != 0;
}
bool ChooseExcelWorkbook(wxWindow* parent, CQrDocument& doc) {
    return QrChooseExcelWorkbook(parent, doc) != 0;
}

}  // namespace qrinputactions
