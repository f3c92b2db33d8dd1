// A window test's base for the commands a user gives an open document: menu commands sent to the main
// window as the menu bar sends them, the deviation summary as shown, and a clean state around each test
// (no modal answers left, no file name asked for, every document closed unchanged).
//
// Window thread only, as every window test.
#pragma once

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/wx.h>

#include <map>
#include <string>
#include <utility>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/main_frame.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "common/ui/ui_services.h"
#include "engine/algorythm.h"
#include "tests/support/modal_hook.h"
#include "reports/ui/rule_options_sheet.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace qrtest {

// The shown deviations of a summary: record and field, with the shown level.
using ShownDeviations = std::map<std::pair<uint32_t, int>, double>;

class DocumentCommandsTest : public ::testing::Test {
protected:
    DocumentCommandsTest() : m_sinkScope(sink) {}
    void SetUp() override {
        ModalDialogAnswers::Get().Clear();
        // Save of a document read from its file writes that file without asking for a name.
        qrtest::Answer(QrUiServices::Process().documentFile, [](std::string& name, uint32_t, bool) {
            ADD_FAILURE() << "a file name was asked for: " << name;
            return false;
        });
    }
    void TearDown() override {
        qrtest::Answer(QrUiServices::Process().documentFile, nullptr);
        ModalDialogAnswers::Get().DropAnswers();
        for (wxDocument* open : QrApp()->GetDocManager()->GetDocumentsVector()) open->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        PumpEvents();
    }

    CMainFrame& Frame() { return *QrApp()->GetFrame(); }
    // A menu command as the menu bar sends it: to the main window, which passes it to the active window.
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        event.SetEventObject(&Frame());
        Frame().ProcessWindowEvent(event);
        PumpEvents(30);
    }
    ShownDeviations Shown() const {
        const CQrDeviationsSummary& summary = doc->Core().GetResults()->GetDeviationsSummary();
        ShownDeviations shown;
        for (int p = 0; p < summary.GetShownCount(); ++p)
            shown[{summary.GetAtIndex(p).recordNumber, summary.GetAtIndex(p).field}] =
                summary.GetAtIndex(p).shownLevel;
        return shown;
    }

    // Edit > Display Rule Options, "Delete Rules": the Then field, the item of the If field, then OK.
    void DeleteRules(const std::string& thenName, const std::string& ifName) {
        bool sheetShown = false;
        ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
            if (!sheet) return static_cast<int>(wxID_CANCEL);
            sheetShown = true;
            sheet->CallAfter([sheet, thenName, ifName] {
                PumpEvents(20);
                sheet->GetBookCtrl()->SetSelection(1);
                CQrDeletedRulesPage* page = sheet->DeletePage();
                auto select = [](wxListBox* list, const wxString& text) {
                    const int at = list->FindString(text);
                    if (at == wxNOT_FOUND) return false;
                    list->SetSelection(at);
                    wxCommandEvent click(wxEVT_LISTBOX, list->GetId());
                    click.SetEventObject(list);
                    click.SetInt(at);
                    list->ProcessWindowEvent(click);
                    return true;
                };
                const bool thenFound = select(page->ThenList(), wxString::FromUTF8(thenName));
                EXPECT_TRUE(thenFound);
                bool ifFound = false;
                const wxString prefix = wxString::FromUTF8(ifName) + " (";
                for (unsigned i = 0; i < page->IfList()->GetCount() && thenFound && !ifFound; ++i)
                    if (page->IfList()->GetString(i).StartsWith(prefix))
                        ifFound = select(page->IfList(), page->IfList()->GetString(i));
                EXPECT_TRUE(ifFound);
                wxWindow* ok = sheet->FindWindow(wxID_OK);
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                press.SetEventObject(ok);
                ok->ProcessWindowEvent(press);
                if (sheet->IsModal()) sheet->EndModal(wxID_CANCEL);
            });
            return static_cast<int>(wxID_NONE);  // shown modally: the script above works inside it
        });
        Command(qrcmd::kEditDisplayRuleOptions);
        PumpEvents(50);
        ASSERT_TRUE(sheetShown);
    }

    // Edit > Display Rule Options, "View Rules": the rules per page typed, then OK.
    void RulesPerPage(const std::string& count) {
        bool sheetShown = false;
        ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* sheet = dynamic_cast<CQrDeletedRulesSheet*>(dialog);
            if (!sheet) return static_cast<int>(wxID_CANCEL);
            sheetShown = true;
            sheet->CallAfter([sheet, count] {
                PumpEvents(20);
                sheet->ViewPage()->RulesPerPageCtrl()->SetValue(wxString::FromUTF8(count));
                wxWindow* ok = sheet->FindWindow(wxID_OK);
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                press.SetEventObject(ok);
                ok->ProcessWindowEvent(press);
                if (sheet->IsModal()) sheet->EndModal(wxID_CANCEL);
            });
            return static_cast<int>(wxID_NONE);
        });
        Command(qrcmd::kEditDisplayRuleOptions);
        PumpEvents(50);
        ASSERT_TRUE(sheetShown);
    }

    ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

}  // namespace qrtest
