#include "common/stringtable.h"

#include <gtest/gtest.h>

TEST(StringTable, FindsTextsByIdAndKeepsEscapes) {
    EXPECT_STREQ(QrFindString(64011), "Do you really want to cancel the current process?");
    EXPECT_EQ(QrLoadString(61267), "\n(Press F1 for Help)");
    EXPECT_EQ(QrFindString(1), nullptr);
    EXPECT_EQ(QrLoadString(1), "");
    for (size_t i = 1; i < g_QrStringTableSize; ++i) EXPECT_LT(g_QrStringTable[i - 1].id, g_QrStringTable[i].id);
}
