// The logic of the installer's windows: caption, gradient bands, byte counts in the user's locale, the
// target folder's validation, the program-folder name check, the copy dialog's percent and time left, and
// the product file list's macros.
#include "installer/page_logic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "installer/install_strings.h"
#include "installer/product_install.h"

namespace {

TEST(PageLogic, CaptionFromTheVersionFile) {
    EXPECT_EQ(MakeSetupCaption("Quarnel", std::string("3.0 English ONLY")), "Quarnel (3.0 English) Setup");
    // Without " ONLY" the whole text, line end included.
    EXPECT_EQ(MakeSetupCaption("Quarnel", std::string("3.0 English\r\n")), "Quarnel (3.0 English\r\n) Setup");
    EXPECT_EQ(MakeSetupCaption("Quarnel", std::nullopt), "Quarnel");
}

TEST(PageLogic, GradientHasOneBandPerStepOfTheLargestChannel) {
    const std::vector<GradientBand> bands = GradientBands(kGradientStart, kGradientEnd, 0, 900);
    ASSERT_EQ(bands.size(), 225u);
    EXPECT_EQ(bands.front().top, 0);
    EXPECT_EQ(bands.front().bottom, 4);
    EXPECT_EQ(bands.front().colour, kGradientStart);
    EXPECT_EQ(bands.back().bottom, 900);
    // start + i * d / n, truncated: 224 * 225 / 225 = 224 red, 67 + 224 * 173 / 225 = 239 green.
    EXPECT_EQ(bands.back().colour, (InstallColour{224, 239, 254}));
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].top, bands[i - 1].bottom);

    // Equal colours make one band; a height the bands do not reach is filled with the end colour.
    EXPECT_EQ(GradientBands({5, 5, 5}, {5, 5, 5}, 10, 7).size(), 1u);
    const std::vector<GradientBand> few = GradientBands({0, 0, 0}, {3, 0, 0}, 0, 2);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few.back().bottom, 2);
}

TEST(PageLogic, ByteCountsAreGroupedByThrees) {
    EXPECT_EQ(FormatByteCount(1234567, ","), "1,234,567");
    EXPECT_EQ(FormatByteCount(123, ","), "123");
    EXPECT_EQ(FormatByteCount(123456, "."), "123.456");
    EXPECT_EQ(FormatByteCount(1234567, ""), "1234567");
    EXPECT_EQ(FormatByteCount(0, ","), "0");

    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    const std::string grouped = FormatByteCount(1234567);
    if (saved)
        ::setenv("LC_ALL", previous.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    EXPECT_EQ(grouped, "1,234,567");
}

TEST(PageLogic, TargetFolderValidation) {
    const struct {
        const char* path;
        uint32_t message;
    } cases[] = {
        {"", install_msg::kPathIncomplete},
        {"relative/x", install_msg::kPathNoDrive},
        {"C:\\Program Files", install_msg::kPathNoDrive},
        {"/", 0},
        {"/opt/Orvane/Quarnel", 0},
        // The description files' separator: a folder holding it would be split there.
        {"/home/me/Programs\\Quarnel", install_msg::kPathBackslash},
        {"/opt/a\\", install_msg::kPathBackslash},
        // The installation log's field and line ends.
        {"/home/me/tab\ty", install_msg::kPathControlCharacter},
        {"/home/me/line\r", install_msg::kPathControlCharacter},
        {"/home/me/line\nfeed", install_msg::kPathControlCharacter},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateTargetPath(c.path), c.message) << c.path;
    EXPECT_EQ(InstallString(ValidateTargetPath("relative/x")),
              "The specified directory does not contain a valid drive.");
    EXPECT_EQ(InstallString(ValidateTargetPath("")), "The specified directory is incomplete.");
}

TEST(PageLogic, FreeSpaceIsMeasuredAtTheNearestExistingFolder) {
    EXPECT_EQ(NearestExistingFolder("/proc/no/such/folder"), "/proc");
    EXPECT_EQ(NearestExistingFolder("/no-such-folder-at-all"), "/");
    EXPECT_TRUE(FreeBytesAt("/tmp/no/such/folder").has_value());
}

TEST(PageLogic, ProgramFolderNames) {
    for (const char* good : {"Quarnel", "Orvane/Quarnel", "a..b", "x.y"})
        EXPECT_TRUE(IsSafeProgramFolderName(good));
    for (const char* bad :
         {"", "  ", "../x", "x/..", "a/../../b", "/etc", ".", "x/./y", "Tools\tx", "a\r\nb"})
        EXPECT_FALSE(IsSafeProgramFolderName(bad)) << bad;
}

TEST(PageLogic, CopyPercentAndTimeLeft) {
    CopyProgressState state;
    // The seconds before the first bytes are copied (the list and the free space checked) are not the
    // copy's: they would make the time left of the whole copy that many times longer.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(state.Tick(false));
    state.SetProgress(250, 1000);
    for (int i = 0; i < 30; ++i) state.Tick(false);
    EXPECT_EQ(state.PercentText(), "25 %");
    EXPECT_EQ(state.TimeText(), "00:01:30");
    // Ticks are not counted while a cancel request waits for its answer.
    EXPECT_FALSE(state.Tick(true));
    EXPECT_EQ(state.Ticks(), 30u);
    // More bytes than the components announced: clamped, never past the gauge's range or below 0 s.
    state.SetProgress(1200, 1000);
    EXPECT_EQ(state.PercentText(), "100 %");
    EXPECT_EQ(state.TimeText(), "00:00:00");
    EXPECT_EQ(CopyPercent(5, 0), 0u);
    EXPECT_EQ(FormatTimeLeft(3600 * 2 + 3 * 60 + 27), "02:03:27");
    CopyProgressState fresh;
    EXPECT_TRUE(fresh.TimeText().empty());
    EXPECT_FALSE(fresh.Tick(false));
}

TEST(PageLogic, NoTimeLeftIsShownBeforeAFewSecondsOrPercentAreDone) {
    // A 16 MB copy whose first second brought the first 64 KB buffer: no figure yet; then one from three
    // seconds on, or as soon as 5 % are done.
    struct Case {
        uint64_t done;
        uint64_t total;
        int ticks;
        const char* text;
    };
    const Case cases[] = {
        {64 << 10, 16 << 20, 1, ""},        {64 << 10, 16 << 20, 2, ""},
        {3 << 20, 16 << 20, 3, "00:00:13"}, {1 << 20, 16 << 20, 1, "00:00:15"},
        {(16 << 20) / 25, 16 << 20, 1, ""},  // 4 %
    };
    for (const Case& c : cases) {
        CopyProgressState state;
        state.SetProgress(c.done, c.total);
        for (int i = 0; i < c.ticks; ++i) state.Tick(false);
        EXPECT_EQ(state.TimeText(), c.text) << c.done << " of " << c.total << " after " << c.ticks << " s";
    }
}

TEST(PageLogic, ProductFileListMacros) {
    CQuarnelFileList list;
    list.SetTargetDir("/t");
    list.SetWindowsDir("/w");
    list.SetSystemDir("/s");
    list.SetDaoDir("/common/DAO/");
    list.SetPublicDir("/pub\\");
    EXPECT_EQ(list.ExpandTargetPath("TARGETPATH = DAODIR\\x"), "/common/DAO\\x");
    EXPECT_EQ(list.ExpandTargetPath("TARGETPATH = PUBLICDIR\\samples"), "/pub\\samples");
    // Both WINDIR and DAODIR: the later macro wins.
    EXPECT_EQ(list.ExpandTargetPath("TARGETPATH = WINDIR\\DAODIR"), "/common/DAO\\DAODIR");
    EXPECT_EQ(list.ExpandTargetPath("TARGETPATH = \\x"), "");
}

}  // namespace
