/*
 * Builds a small zipped help book in a scratch directory and opens it with the help viewer, then
 * looks up popup texts by control number and a topic by its context number. The topic is checked
 * through the page the help frame ends up showing, both its address and its visible text. A viewer
 * on a book that does not exist gets the same calls and has to survive them. A separate test
 * covers the icon array and the loading of images by number.
 */
#include "common/ui/help_viewer.h"

#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/tipwin.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "common/ui/images.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/test_support.h"

namespace {
void WriteBook(const std::string& path) {
    wxFFileOutputStream file(wxString::FromUTF8(path));
    wxZipOutputStream zip(file);
    auto add = [&zip](const char* name, const char* text) {
        zip.PutNextEntry(name);
        zip.Write(text, strlen(text));
    };
    // The book ties 190 to sample.htm in two places, by [MAP] and [ALIAS] here and by the ID
    // parameter in the contents file. Change the number in both and in the ShowTopic calls.
    add("quarnel.hhp",
        "[OPTIONS]\nCompatibility=1.1 or later\nContents file=quarnel.hhc\nDefault topic=index.htm\n"
        "Title=Quarnel Help\n\n[MAP]\n#define IDD_SAMPLE 190\n\n[ALIAS]\nIDD_SAMPLE=sample.htm\n\n[FILES]\n"
        "index.htm\nsample.htm\n");
    add("quarnel.hhc",
        "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
        "<param name=\"Local\" value=\"index.htm\"></object>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Sample\">"
        "<param name=\"ID\" value=190><param name=\"Local\" value=\"sample.htm\"></object></ul></body></html>");
    add("index.htm", "<html><body>Start</body></html>");
    add("sample.htm", "<html><head><title>Sample</title></head><body>The sample dialog</body></html>");
    // The expected popup text has no line end, so the newline written here must be dropped by the
    // reader.
    add("popup.txt", ".topic 1000\nThe name of the field.\n");
    zip.Close();
}
}  // namespace

TEST(HelpBook, TopicsByContextIdAndPopupTextsFromTheBook) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "quarnel.htb").string();
    WriteBook(book);
    CHtmlHelpViewer viewer(book);
    wxFrame frame(nullptr, wxID_ANY, "main");
    // The frame owns the control and deletes it, so there is no delete here.
    auto* edit = new wxTextCtrl(&frame, 1000, "");
    frame.Show();

    ASSERT_NE(viewer.PopupText(1000), nullptr);
    EXPECT_EQ(*viewer.PopupText(1000), "The name of the field.");
    EXPECT_EQ(viewer.PopupText(1001), nullptr);
    viewer.ShowControlPopup(edit, 1000);

    viewer.ShowTopic(&frame, 190);
    ASSERT_NE(viewer.Controller(), nullptr);
    wxHtmlHelpFrame* help = viewer.Controller()->GetFrame();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().EndsWith("sample.htm"))
        << help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
    // The page is shown as HTML, not as its source, also where the system types ".htm" as XHTML.
    const wxString shown = help->GetHelpWindow()->GetHtmlWindow()->ToText();
    EXPECT_NE(shown.Find("The sample dialog"), wxNOT_FOUND) << shown;
    EXPECT_EQ(shown.Find("<body>"), wxNOT_FOUND) << shown;
    help->Close(true);
    wxTheApp->Yield(true);

    // A book without the file: nothing happens.
    CHtmlHelpViewer missing((dir / "none.htb").string());
    missing.ShowTopic(&frame, 190);
    missing.ShowControlPopup(edit, 1000);
}

TEST(ProgramImages, IconArrayKeepsPositionsForMissingImages) {
    COrvHIconArray icons;
    EXPECT_EQ(icons.AddIcon(3001), 0);
    // 99999 has no image but still takes position 1, so 3002 lands at 2. If the failure were
    // skipped, later icons would move down and indices held by callers would point at the wrong
    // picture.
    EXPECT_EQ(icons.AddIcon(99999), 1);
    EXPECT_EQ(icons.AddIcon(3002), 2);
    EXPECT_TRUE(icons[0].IsOk());
    EXPECT_FALSE(icons[1].IsOk());
    EXPECT_EQ(QrLoadImage(194).GetSize(), wxSize(96, 96));
    EXPECT_FALSE(QrLoadImage(5).IsOk());
}
