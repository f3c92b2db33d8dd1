/*
 * Checks an in-memory profile that keeps text under a section and a key, and its installation as
 * the program's profile. Integers are stored as text and parsed when read, so a text that does not
 * parse gives the caller's default just as a missing entry does.
 */
#include "common/profile.h"

#include <gtest/gtest.h>

#include "common/environment.h"
#include "common/services.h"

TEST(MemoryProfile, ReadsBackWhatWasWrittenPerSection) {
    CMemoryProfile p;
    EXPECT_EQ(p.GetProfileInt("Zoom", "Type", -1), -1);
    EXPECT_EQ(p.GetProfileString("files", "dir", "none"), "none");
    EXPECT_TRUE(p.WriteProfileInt("Zoom", "Type", 0));
    EXPECT_TRUE(p.WriteProfileString("files", "dir", "/home/u/data"));
    // The same key in another section is a separate entry, so Zoom keeps its 0.
    EXPECT_TRUE(p.WriteProfileInt("Options", "Type", -7));
    EXPECT_EQ(p.GetProfileInt("Zoom", "Type", -1), 0);
    EXPECT_EQ(p.GetProfileInt("Options", "Type", 5), -7);
    EXPECT_EQ(p.GetProfileString("files", "dir"), "/home/u/data");
    EXPECT_EQ(p.GetProfileString("Zoom", "Type"), "0");  // integers are kept as their decimal text
    EXPECT_TRUE(p.WriteProfileString("files", "dir", ""));
    // An empty text is a stored value and wins over the default; only deleting makes the entry
    // missing.
    EXPECT_TRUE(p.HasEntry("files", "dir"));
    EXPECT_EQ(p.GetProfileString("files", "dir", "x"), "");
    EXPECT_TRUE(p.DeleteEntry("files", "dir"));
    EXPECT_FALSE(p.DeleteEntry("files", "dir"));
    EXPECT_FALSE(p.HasEntry("files", "dir"));
}

TEST(MemoryProfile, IntegerReadOfATextThatIsNoIntegerGivesTheDefault) {
    CMemoryProfile p;
    for (const char* text : {"", "12a", "0x10", "99999999999", " 5", "1.5"}) {
        p.WriteProfileString("s", "k", text);
        EXPECT_EQ(p.GetProfileInt("s", "k", 42), 42) << text;
    }
    p.WriteProfileString("s", "k", "-2147483648");
    // Written as a subtraction because 2147483648 does not fit an int, so the literal would take a
    // wider type.
    EXPECT_EQ(p.GetProfileInt("s", "k", 42), -2147483647 - 1);
}

TEST(MemoryProfile, InstalledProfileIsTheProgramsProfile) {
    CMemoryProfile mine;
    mine.WriteProfileInt("Rules", "x", 3);
    QrEnvironment::Process().profile.Set(&mine);
    EXPECT_EQ(QrProfile().GetProfileInt("Rules", "x", 0), 3);
    // mine is a local object, so it is taken out of the environment before it goes out of scope.
    QrEnvironment::Process().profile.Set(nullptr);
    EXPECT_NE(&QrProfile(), static_cast<Profile*>(&mine));
}
