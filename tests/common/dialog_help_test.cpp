/*
 * Checks which control ids get a help popup in dialogs and pages, which submenu a right click on a
 * page opens, and how the help book's path and its popup texts are derived.
 */
#include "common/dialog_help.h"

#include <gtest/gtest.h>

// The three ways differ only for ids above 0x7FFF: 0x8001 has no popup by F1 in a page, and
// 0x1FFFF, whose low 16 bits are 0xFFFF, has one only by F1 in a dialog.
TEST(DialogHelpRules, WhichControlsHaveAPopupOfTheirOwn) {
    // id, F1 in a dialog, "What's this?", F1 in a page
    const struct {
        int id;
        bool dialogF1, whatsThis, pageF1;
    } cases[] = {
        {0, false, false, false},      {1, false, false, false},     {2, false, false, false},
        {3, true, true, true},         {1000, true, true, true},     {0xFFFF, false, false, false},
        {0x8001, true, true, false},   {0x1FFFF, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DialogHelpShowsControlPopup(c.id), c.dialogF1);
        EXPECT_EQ(WhatsThisShowsControlPopup(c.id), c.whatsThis);
        EXPECT_EQ(PageHelpShowsControlPopup(c.id), c.pageF1);
    }
}

TEST(DialogHelpRules, PageRightClickSubmenu) {
    EXPECT_EQ(PageRightClickSubmenu(false, false, 0, false), kSubmenuBackground);
    EXPECT_EQ(PageRightClickSubmenu(true, true, 500, true), kSubmenuBackground);
    // The one case here that gives the control's submenu; the two after it change a single
    // argument each and fall back to the background.
    EXPECT_EQ(PageRightClickSubmenu(true, false, 1000, true), kSubmenuControl);
    EXPECT_EQ(PageRightClickSubmenu(true, false, 1000, false), kSubmenuBackground);  // hidden control
    EXPECT_EQ(PageRightClickSubmenu(true, false, 0xFFFF, true), kSubmenuBackground);  // -1 as 16 bits
}

TEST(DialogHelp, BookPathAndPopupTexts) {
    EXPECT_EQ(HelpBookPath("/opt/quarnel/bin/quarnel"), "/opt/quarnel/bin/quarnel.htb");
    EXPECT_EQ(HelpBookPath("/opt/q/tool.bin"), "/opt/q/tool.htb");
    // Text before the first topic is dropped, both line endings are read, and blank lines at a
    // topic's end are cut. The text under the bad id x must not run into topic 1001, and topic 7
    // is kept although it is empty.
    const auto topics = ParsePopupTopics(
        "ignored\n.topic 1000\r\nThe name of the field.\r\n\r\n.topic 1001\nFirst line\nsecond line\n\n"
        ".topic x\nbad id\n.topic 7\n");
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics.at(1000), "The name of the field.");
    EXPECT_EQ(topics.at(1001), "First line\nsecond line");
    EXPECT_EQ(topics.at(7), "");
}
