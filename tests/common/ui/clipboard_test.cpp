/*
 * Puts text with umlauts and a line break on the clipboard, then reads it back through wxWidgets.
 */
#include "common/ui/clipboard.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

TEST(Clipboard, PutTextReplacesTheContent) {
    {
        // Destroyed before the clipboard is opened again below.
        CClipboardScope scope;
        ASSERT_TRUE(scope.IsOpen());
        EXPECT_TRUE(scope.PutText("Regel äö\n2"));
    }
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got);
    EXPECT_EQ(data.GetText().utf8_string(), "Regel äö\n2");
}
