/*
 * Checks lookup of texts by numeric id and the string object that loads from them. An unknown id
 * gives null or an empty string, depending on the function called.
 */
#include "common/stringtable.h"

#include <gtest/gtest.h>

TEST(StringTable, FindsTextsByIdAndKeepsEscapes) {
    EXPECT_STREQ(QrFindString(64011), "Do you really want to cancel the current process?");
    EXPECT_EQ(QrLoadString(61267), "\n(Press F1 for Help)");
    EXPECT_EQ(QrFindString(1), nullptr);
    EXPECT_EQ(QrLoadString(1), "");
    // Strictly ascending ids rule out duplicates too; starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < g_QrStringTableSize; ++i) EXPECT_LT(g_QrStringTable[i - 1].id, g_QrStringTable[i].id);
}

// Ids 47901.. hold "Reading Files", "Calculating", "Marking Rules ...".
TEST(ResourceString, LoadsOnFirstReadOnly) {
    CQrResourceString caption(47901, -1);
    EXPECT_EQ(caption.GetLoadedText(), "");
    EXPECT_EQ(caption.GetIndex(), -1);
    EXPECT_EQ(caption.GetText(), "Reading Files");
    EXPECT_EQ(caption.GetIndex(), 0);
    EXPECT_EQ(&caption.GetText(), &caption.GetLoadedText());
}

TEST(ResourceString, IndexedEntryThenBackToTheFirst) {
    CQrResourceString caption(47901, 2);
    EXPECT_EQ(caption.GetLoadedText(), "Marking Rules ...");
    EXPECT_EQ(caption.GetIndex(), 2);
    // GetText returns to index 0 although entry 2 is loaded; GetLoadedText leaves the loaded entry
    // alone.
    EXPECT_EQ(caption.GetText(), "Reading Files");
    EXPECT_EQ(caption.GetIndex(), 0);
    caption.SetIndex(1);
    EXPECT_EQ(caption.GetLoadedText(), "Calculating");
    caption.SetIndex(-1);  // negative: nothing changes
    EXPECT_EQ(caption.GetIndex(), 1);
}
