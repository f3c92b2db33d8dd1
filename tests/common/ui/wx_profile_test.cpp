/*
 * Writes settings through one profile object and reads them back through a second one on the same
 * path, so the values must have come from the file. The default path is tested through the
 * environment.
 */
#include "common/ui/wx_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"

TEST(WxFileProfile, KeepsSectionsAndValuesInTheSettingsFile) {
    qrtest::ScratchDir dir;
    // Nothing here creates the "conf" directory, so the profile has to.
    const std::string path = (dir / "conf" / "Quarnel.conf").string();
    {
        CWxFileProfile p(path);
        EXPECT_TRUE(p.WriteProfileInt("Zoom", "FontChatset", 1));
        EXPECT_TRUE(p.WriteProfileString("files", "dir", "/home/u/$HOME/data äö"));
        EXPECT_TRUE(p.WriteProfileString("Data of type", "Default", "2"));
        EXPECT_TRUE(p.WriteProfileString("window/CMainFrame", "pos", "1 2"));
    }
    CWxFileProfile again(path);
    EXPECT_EQ(again.GetProfileInt("Zoom", "FontChatset", 0), 1);
    EXPECT_EQ(again.GetProfileString("files", "dir"), "/home/u/$HOME/data äö");
    EXPECT_EQ(again.GetProfileInt("Data of type", "Default", 0), 2);
    EXPECT_EQ(again.GetProfileString("window/CMainFrame", "pos"), "1 2");
    // An entry never written yields the caller's default.
    EXPECT_EQ(again.GetProfileInt("Zoom", "Type", -1), -1);
    EXPECT_TRUE(again.DeleteEntry("Zoom", "FontChatset"));
    EXPECT_FALSE(again.HasEntry("Zoom", "FontChatset"));

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The dollar sign and the umlauts stand in the file unescaped.
    EXPECT_NE(text.str().find("[files]\ndir=/home/u/$HOME/data äö\n"), std::string::npos) << text.str();
}

TEST(WxFileProfile, DefaultPathFollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer; old then only tells whether the variable
    // was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    EXPECT_EQ(CWxFileProfile::DefaultPath(), "/x/conf/Orvane/Quarnel.conf");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
