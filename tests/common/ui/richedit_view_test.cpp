// Window tests of the report pane: a styled report written through a view target shows in the widget, find,
// the number at the caret and restyling work on it, and the pane saver leaves the clipboard alone.
#include "common/ui/richedit_view.h"

#include <wx/clipbrd.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/message_sink.h"
#include "common/richtext_rtf.h"
#include "output/print_richview.h"
#include "output/print_rtffile.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/output/print_fakes.h"

namespace {

// Answers any pane kind with the one pointer a test has set, so a target opened on this document
// writes into that widget. The document doesn't own the pane; the frame does.
class PaneDocument : public CQrRichTextDocument {
public:
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return pane; }
    CQrRichTextPane* pane = nullptr;
};

// A report of numbered rules: bold numbers, italic field names, a red record list.
void WriteRules(CQrPrintInfo& target, int rules) {
    target.GetTabStops() = {450, 3510};
    target.BeginDocument();
    target.AppendText("RULES REPORT");
    target.AppendBreak(1);
    for (int rule = 1; rule <= rules; ++rule) {
        target.AppendText(target.BoldOn());
        target.AppendInt(rule);
        target.AppendText(target.BoldOff());
        target.AppendText(") If ");
        target.AppendText(target.ItalicOn());
        // Odd rules read "Age", even ones "Salary {net}". Braces delimit groups in RTF, so they
        // show whether literal text survives the styling.
        target.AppendCString(rule % 2 ? "Age" : "Salary {net}");
        target.AppendText(target.ItalicOff());
        target.AppendText(" is ").AppendInt(rule * 7).AppendBreak(0);
        target.AppendText(target.ColourOnCode());
        // Rule 7 gives 507, a number that no rule * 7 equals, so a search for it has a single hit.
        target.AppendText("Deviations: ").AppendInt(rule + 500);
        target.AppendText(target.ColourOffCode());
        target.AppendBreak(1);
    }
    target.EndDocument();
    target.Flush();
}

class RichEditViewTest : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Report", wxDefaultPosition, wxSize(700, 500));
        view = new COrvRichEditView(frame);
        frame->Show();
        Pump(50);
        document.pane = view;
    }
    // Destroying the frame also deletes the panes that are its children, so view is not deleted
    // here. wxWidgets puts off the deletion of a top-level window, and the Pump lets it happen
    // before the base fixture is taken down.
    void TearDown() override {
        frame->Destroy();
        Pump();
        GuiTest::TearDown();
    }

    // The ASSERT leaves only this helper when it fails; the calling test runs on with an empty
    // pane. WriteRules flushes the target before EndOutput, and the pump then lets the widget
    // handle what is pending.
    void WriteReport(int rules) {
        CQrPrintToRulesView target(&context, &document);
        ASSERT_EQ(target.BeginOutput(), 1);
        WriteRules(target, rules);
        target.EndOutput();
        Pump(50);
    }

    COrvRichEditCtrl& Ctrl() { return *view->GetRichEditCtrl(); }

    // Plain pointers, since wxWidgets owns both windows: the frame is destroyed in TearDown and
    // takes the view with it.
    wxFrame* frame = nullptr;
    COrvRichEditView* view = nullptr;
    qrtest::FakePrintContext context;
    PaneDocument document;
};

}  // namespace

TEST_F(RichEditViewTest, ShowsAStyledReportWrittenThroughATarget) {
    EXPECT_EQ(view->GetReportText().GetFontFace(), "MS Sans Serif");  // until a report brings its font
    EXPECT_EQ(view->GetReportText().GetFontHeight(), 160);
    EXPECT_EQ(Ctrl().GetId(), COrvRichEditView::IDC_RICHEDIT);
    WriteReport(200);
    const ReportText& text = view->GetReportText();
    // The raw UTF-8 bytes are compared because offsets of the report text are used as widget
    // positions below, which works only while both hold the same bytes.
    EXPECT_EQ(Ctrl().GetTextRaw().data(), text.GetText());
    EXPECT_EQ(Ctrl().GetLineCount(), text.LineCount());
    EXPECT_TRUE(Ctrl().GetReadOnly());
    EXPECT_TRUE(view->IsRedrawOn());

    const size_t line = static_cast<size_t>(text.LineIndex(1));  // "1) If Age is 7\tDeviations: 501"
    // Offsets in "1) If Age": 0 is the bold number, 2 the plain blank after the bracket, 6 the "A"
    // of the italic field name.
    EXPECT_TRUE(Ctrl().StyleGetBold(Ctrl().GetStyleAt(static_cast<int>(line))));
    EXPECT_FALSE(Ctrl().StyleGetBold(Ctrl().GetStyleAt(static_cast<int>(line + 2))));
    EXPECT_TRUE(Ctrl().StyleGetItalic(Ctrl().GetStyleAt(static_cast<int>(line + 6))));
    const long red = text.FindText("Deviations", line, text.GetLength(), true, false);
    ASSERT_GT(red, 0);
    EXPECT_EQ(Ctrl().StyleGetForeground(Ctrl().GetStyleAt(static_cast<int>(red))), wxColour(200, 0, 0));
    EXPECT_EQ(Ctrl().StyleGetFaceName(Ctrl().GetStyleAt(0)), "Arial");  // the report font of the context
    EXPECT_GT(Ctrl().GetLineLength(0), 0);
    EXPECT_EQ(Ctrl().GetSelectionStart(), Ctrl().GetSelectionEnd());
    EXPECT_EQ(Ctrl().GetFirstVisibleLine(), 0);

    // The pane refuses typing.
    Ctrl().SetFocus();
    // AddText inserts by a call instead of a key press. Scintilla refuses both while the control
    // is read-only, so the widget must still equal the report text.
    Ctrl().AddText("typed");
    EXPECT_EQ(Ctrl().GetTextRaw().data(), text.GetText());

    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("richedit_report")));
}

TEST_F(RichEditViewTest, FindNumberAtCaretAndRestyleKeepTheView) {
    WriteReport(300);
    ReportText& text = view->GetReportText();
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);

    // Find from the caret, then once more wraps to the start with one beep.
    Ctrl().GotoPos(static_cast<int>(text.LineIndex(250)));
    Pump();
    ASSERT_TRUE(view->FindAndSelect("Salary", false, true, true));
    EXPECT_EQ(text.LineFromChar(text.GetSelStart()), 250);
    EXPECT_EQ(Ctrl().GetSelectionStart(), static_cast<int>(text.GetSelStart()));
    EXPECT_EQ(Ctrl().GetSelectedText(), "Salary");
    // "REPORT" stands only in the title, above the caret, so the search has to wrap. It starts at
    // 6, after the six characters of "RULES ".
    ASSERT_TRUE(view->FindAndSelect("REPORT", false, true, false));
    EXPECT_EQ(sink.BeepCount(), 1u);
    EXPECT_EQ(Ctrl().GetSelectionStart(), 6);

    // A caret placed in the widget inside "507" selects the number.
    const long number = text.FindText("507", 0, text.GetLength(), true, true);
    ASSERT_GT(number, 0);
    Ctrl().GotoPos(static_cast<int>(number + 1));
    Pump();
    // GotoPos moved the caret in the widget. The sync brings that position into the report text,
    // which is where SelectNumberAtCaret looks for it.
    Ctrl().SyncSelectionFromWidget();
    ASSERT_TRUE(text.SelectNumberAtCaret());
    EXPECT_EQ(Ctrl().GetSelectedText(), "507");

    // Restyling a range lower down leaves the first visible line where it was.
    Ctrl().SetFirstVisibleLine(120);
    Pump(20);
    // The line actually reached is read back instead of assuming 120, and must be above 0, or a
    // jump to the top would go unnoticed.
    const int first = Ctrl().GetFirstVisibleLine();
    ASSERT_GT(first, 0);
    const size_t start = static_cast<size_t>(text.LineIndex(200));
    // The colour covers ten characters and the italics the first three, so start + 5 tests the
    // colour alone and start tests the italics.
    text.SetRangeTextColor(start, start + 10, QrRgb(0, 100, 0));
    text.SetRangeItalic(start, start + 3, true);
    Pump(20);
    EXPECT_EQ(Ctrl().GetFirstVisibleLine(), first);
    EXPECT_EQ(Ctrl().StyleGetForeground(Ctrl().GetStyleAt(static_cast<int>(start + 5))), wxColour(0, 100, 0));
    EXPECT_TRUE(Ctrl().StyleGetItalic(Ctrl().GetStyleAt(static_cast<int>(start))));

    // Copying everything keeps the selection and the view.
    text.SetSel(static_cast<long>(start), static_cast<long>(start + 4));
    view->CopyAllText();
    EXPECT_EQ(Ctrl().GetFirstVisibleLine(), first);
    EXPECT_EQ(text.GetSelStart(), start);
    EXPECT_EQ(Ctrl().GetSelectionEnd(), static_cast<int>(start + 4));
    // Redraw locks and freezes are counted, so each one taken during the restyling and copying
    // must have been released; one left over would keep the pane from repainting.
    EXPECT_EQ(text.GetRedrawLockCount(), 0);
    EXPECT_EQ(Ctrl().GetFreezeCount(), 0);
    {
        // The clipboard can be read only while it is open, and the locker closes it at the end of
        // this block.
        wxClipboardLocker locker;
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        EXPECT_EQ(data.GetText().utf8_string(), text.GetText());
    }
}

TEST_F(RichEditViewTest, ContextMenuNotWithCtrlOrShift) {
    RegisterContextMenu(29901, HelpContextMenu());
    // One event is reused: first with Ctrl, then with Shift, then with neither. The list of menus
    // is checked only after both refusals, so it covers the two together.
    COrvRichEditMouseEvent event;
    event.rightButton = true;
    event.point = wxPoint(10, 10);
    event.control = true;
    EXPECT_FALSE(view->TrackContextMenu(event, 29901, 0));
    event.control = false;
    event.shift = true;
    EXPECT_FALSE(view->TrackContextMenu(event, 29901, 0));
    EXPECT_TRUE(menus.empty());
    event.shift = false;
    EXPECT_TRUE(view->TrackContextMenu(event, 29901, 0));
    ASSERT_EQ(menus.size(), 1u);
    // The event carries a point in client coordinates, while the menu is opened at screen
    // coordinates.
    EXPECT_EQ(menus[0].point, Ctrl().ClientToScreen(wxPoint(10, 10)));
}

TEST_F(RichEditViewTest, PaneSaverLeavesTheClipboardAlone) {
    WriteReport(5);
    COrvRichEditView* second = new COrvRichEditView(frame);
    second->GetReportText().Load(RtfSubsetReader::Parse("{\\rtf1\\b second pane\\par}"));
    Pump();
    {
        wxClipboardLocker locker;
        // The clipboard takes ownership of the data object. The block ends before the saver runs,
        // so the clipboard is closed again and a saver that did use it would succeed and be caught
        // by the last check.
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject("the user's text")));
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qr_panes_ui.rtf";
    CQrPrintToRTF saver(&context, view, second, path.string());
    saver.Write(nullptr);

    std::ifstream in(path, std::ios::binary);
    std::stringstream rtf;
    rtf << in.rdbuf();
    // The file is parsed back into a report text, so the comparison is about the text and does not
    // depend on how the RTF is spelled.
    const ReportText saved = [&] {
        ReportText t;
        t.Load(RtfSubsetReader::Parse(rtf.str()));
        return t;
    }();
    // The second pane follows the first directly, its \par read back as the closing line end.
    EXPECT_EQ(saved.GetText(), view->GetReportText().GetText() + "second pane\n");
    std::filesystem::remove(path);

    wxClipboardLocker locker;
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_EQ(data.GetText(), "the user's text");
}

namespace {

// A pane that records its hooks.
class HookView : public COrvRichEditView {
public:
    using COrvRichEditView::COrvRichEditView;
    // The hooks keep copies of the events, so a test can look at them after the pump has returned.
    void OnLeftButtonUp(const COrvRichEditMouseEvent& e) override { left.push_back(e); }
    void OnLeftDoubleClick(const COrvRichEditMouseEvent& e) override { doubles.push_back(e); }
    void OnRightButtonUp(const COrvRichEditMouseEvent& e) override { rights.push_back(e); }
    std::vector<COrvRichEditMouseEvent> left, doubles, rights;
};

}  // namespace

TEST_F(RichEditViewTest, FindDialogEventsSelectAndReportMisses) {
    WriteReport(20);
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    // The dialog takes its first search string from this selection.
    view->GetReportText().SetSel(0, 5);  // "RULES"
    view->ShowFindDialog();
    ASSERT_NE(view->GetFindDialog(), nullptr);
    EXPECT_EQ(view->GetFindDialog()->GetData()->GetFindString(), "RULES");

    // The events are sent to the dialog by hand, so no button has to be clicked. The same event
    // object is used for the hit and the miss.
    wxFindDialogEvent find(wxEVT_FIND_NEXT, view->GetFindDialog()->GetId());
    find.SetEventObject(view->GetFindDialog());
    find.SetFindString("salary");
    // Without wxFR_MATCHCASE the lower-case "salary" finds "Salary".
    find.SetFlags(wxFR_DOWN | wxFR_WHOLEWORD);
    view->GetFindDialog()->Send(find);
    EXPECT_EQ(Ctrl().GetSelectedText(), "Salary");
    find.SetFlags(wxFR_DOWN | wxFR_MATCHCASE);
    find.SetFindString("nowhere");
    view->GetFindDialog()->Send(find);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "The string 'nowhere' was not found.");

    wxFindDialogEvent close(wxEVT_FIND_CLOSE, view->GetFindDialog()->GetId());
    close.SetEventObject(view->GetFindDialog());
    view->GetFindDialog()->Send(close);
    EXPECT_EQ(view->GetFindDialog(), nullptr);
}

TEST_F(RichEditViewTest, MouseEventsReachTheHooks) {
    auto* hooks = new HookView(frame);
    // A sizer is set only if the frame has none. The usual view is hidden so that the hook pane
    // fills the frame and the simulated mouse lands on it.
    frame->GetSizer() ? void() : frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    view->Hide();
    frame->GetSizer()->Add(hooks, 1, wxEXPAND);
    frame->Layout();
    // From here on the target writes to the hook pane; view stays empty.
    document.pane = hooks;
    {
        CQrPrintToRulesView target(&context, &document);
        ASSERT_EQ(target.BeginOutput(), 1);
        WriteRules(target, 10);
        target.EndOutput();
    }
    Pump(100);
    COrvRichEditCtrl& ctrl = *hooks->GetRichEditCtrl();
    const long lineStart = hooks->GetReportText().LineIndex(3);
    // PointFromPosition gives the upper left corner of the character. The few pixels added move
    // the point inside it, away from the edge to the neighbouring line.
    const wxPoint inLine = ctrl.PointFromPosition(static_cast<int>(lineStart + 1)) + wxPoint(2, 4);

    wxUIActionSimulator sim;
    // The simulator works in screen coordinates and its input arrives through the event queue,
    // hence the pump after each action.
    sim.MouseMove(ctrl.ClientToScreen(inLine));
    Pump(50);
    sim.MouseClick();
    Pump(150);
    ASSERT_EQ(hooks->left.size(), 1u);
    EXPECT_EQ(hooks->GetReportText().LineFromChar(static_cast<size_t>(hooks->left[0].position)), 3);
    EXPECT_TRUE(hooks->HasControlFocus());

    sim.MouseDblClick();
    Pump(150);
    ASSERT_GE(hooks->doubles.size(), 1u);
    EXPECT_EQ(hooks->GetReportText().LineFromChar(static_cast<size_t>(hooks->doubles[0].position)), 3);
    // Only the growth from here on is compared, as the number of double clicks seen so far need
    // not be exactly one.
    const size_t doubles = hooks->doubles.size();
    hooks->GetReportText().SetSel(hooks->GetReportText().LineIndex(5), hooks->GetReportText().LineIndex(5));
    hooks->PostDoubleClick();
    EXPECT_EQ(hooks->doubles.size(), doubles);  // not before the current event is done
    Pump(20);
    ASSERT_EQ(hooks->doubles.size(), doubles + 1);
    EXPECT_EQ(hooks->doubles.back().position, hooks->GetReportText().LineIndex(5));

    // Ctrl is held down during the click, so the recorded event carries it and TrackContextMenu
    // refuses the menu.
    sim.KeyDown(WXK_CONTROL);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    sim.KeyUp(WXK_CONTROL);
    Pump(150);
    ASSERT_EQ(hooks->rights.size(), 1u);
    EXPECT_TRUE(hooks->rights[0].control);
    EXPECT_FALSE(hooks->TrackContextMenu(hooks->rights[0], 29901, 0));
}
