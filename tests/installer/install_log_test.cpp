/*
 * Checks the text that the install log and the reboot list leave behind, byte for byte. Record
 * formatting is tested first as a pure string function, and the later tests reuse it to build the
 * file contents they expect. Those tests write into folders below the fixture's m_dir, then read
 * the file back once the log or list has been closed or destroyed. The two files differ in
 * lifetime: INSTALL.LOG grows with each installation, while REBOOT.DAT starts over.
 */
#include "installer/install_log.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/install_strings.h"
#include "tests/installer/installer_fixture.h"

namespace {

using installer_test::ReadFile;
using installer_test::WriteFile;

class InstallLogTest : public installer_test::InstallerTest {};

const std::string kHeader =
    "Installation script file. \r\nWARNING: Do not make chages to this file! Changing the file will make the "
    "application removal impossible!\r\n\r\n";

TEST_F(InstallLogTest, RecordsOfEveryKind) {
    // Each parent folder gets its own line, outermost first, so /opt comes before /opt/Orvane. A
    // line holding only ";" ends the record.
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_FILE, "/opt/Orvane/x.so", ""),
              "CreateDirectory\t/opt\r\nCreateDirectory\t/opt/Orvane\r\nCopyFile\t/opt/Orvane/x.so\r\n"
              "MarkSharedFile\t/opt/Orvane/x.so\r\n;\r\n");
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_CONTROL, "/t/c.so", ""),
              "CreateDirectory\t/t\r\nCopyFile\t/t/c.so\r\nMarkSharedFile\t/t/c.so\r\nRegisterOCX\t/t/"
              "c.so\r\n;\r\n");
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_REG_KEY, "HKEY_LOCAL_MACHINE", "SOFTWARE\\Orvane"),
              "CreateRegKey\tHKEY_LOCAL_MACHINE\t\r\nCreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\t\r\n"
              "CreateRegKey\tHKEY_LOCAL_MACHINE\tSOFTWARE\tOrvane\t\r\n;\r\n");
    // One key below HKEY_CURRENT_USER: two key lines; a value V in it: the same two and one AddRegValue.
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_REG_KEY, "HKEY_CURRENT_USER", "K"),
              "CreateRegKey\tHKEY_CURRENT_USER\t\r\nCreateRegKey\tHKEY_CURRENT_USER\tK\t\r\n;\r\n");
    // The root and key arrive joined by a backslash and the value name separately; the key lines
    // come first, then AddRegValue repeats the path split by tabs.
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_REG_VALUE, "HKEY_CURRENT_USER\\K", "V"),
              "CreateRegKey\tHKEY_CURRENT_USER\t\r\nCreateRegKey\tHKEY_CURRENT_USER\tK\t\r\n"
              "AddRegValue\tHKEY_CURRENT_USER\tK\tV\t\r\n;\r\n");
    EXPECT_EQ(CInstallLog::FormatRecord(LOGRECORD_FOLDER, "/t", ""), "");
    EXPECT_EQ(InstallString(99), kHeader);
}

// Pending text belongs to the class rather than to one log object, so it can outlive the object
// that queued it.
TEST_F(InstallLogTest, TwoInstallationsIntoOneFolderShareOneLog) {
    const std::string folder = m_dir + "/target";
    installer_test::MakeFolders(folder);
    {
        CInstallLog log;
        log.SetFolder(folder);
        // Added while closed: written in front of the next record once the log is open.
        EXPECT_FALSE(log.AddRecord(LOGRECORD_FILE, "/a/1"));
        ASSERT_TRUE(log.Open());
        EXPECT_TRUE(log.Open());
        EXPECT_TRUE(log.AddRecord(LOGRECORD_FILE, "/a/2"));
        EXPECT_TRUE(log.Close());
        EXPECT_FALSE(log.AddRecord(LOGRECORD_FILE, "/lost")) << "after Close records stay pending";
        // Without this, the record for /lost would still be pending and would turn up in the
        // second installation's part of the log.
        CInstallLog::DiscardPendingText();
    }
    {
        CInstallLog log;
        log.SetFolder(folder + "/");
        ASSERT_TRUE(log.Open());
        EXPECT_TRUE(log.AddRecord(LOGRECORD_REG_KEY, "HKEY_CURRENT_USER", "K"));
        // A folder record formats to empty text, so with no pending text the call has nothing to
        // write and returns false.
        EXPECT_FALSE(log.AddRecord(LOGRECORD_FOLDER, "/x")) << "nothing pending: nothing written";
    }
    // The header appears once, and a blank line separates the second installation's records from
    // the first's.
    const std::string expected = kHeader + CInstallLog::FormatRecord(LOGRECORD_FILE, "/a/1", "") +
                                 CInstallLog::FormatRecord(LOGRECORD_FILE, "/a/2", "") + "\r\n" +
                                 CInstallLog::FormatRecord(LOGRECORD_REG_KEY, "HKEY_CURRENT_USER", "K");
    EXPECT_EQ(ReadFile(folder + "/INSTALL.LOG"), expected);
}

TEST_F(InstallLogTest, AnExistingLogIsFoundInAnyCaseAndAFailedOpenSaysSo) {
    const std::string folder = m_dir + "/target";
    WriteFile(folder + "/install.log", "earlier");
    CInstallLog log;
    EXPECT_FALSE(log.Open()) << "no folder";
    log.SetFolder(folder);
    ASSERT_TRUE(log.Open());
    EXPECT_TRUE(log.AddRecord(LOGRECORD_FILE, "/f"));
    log.Close();
    // A log that already has content gets a line end after its old text and no header, and keeps
    // its lower-case name.
    EXPECT_EQ(ReadFile(folder + "/install.log"),
              "earlier\r\n" + CInstallLog::FormatRecord(LOGRECORD_FILE, "/f", ""));

    CInstallLog nowhere;
    nowhere.SetFolder(m_dir + "/missing/folder");
    EXPECT_FALSE(nowhere.Open());
    EXPECT_FALSE(nowhere.IsOpen());
}

TEST_F(InstallLogTest, TheControlListIsMadeAnewByEachInstallation) {
    const std::string folder = m_dir + "/target";
    installer_test::MakeFolders(folder);
    {
        CRebootList list;
        list.SetFolder(folder);
        EXPECT_FALSE(list.AddControl("/t/closed.so")) << "a closed list writes nothing";
        ASSERT_TRUE(list.Open());
        EXPECT_TRUE(list.AddControl("/t/first.so"));
        // The line end passed with the path must not be doubled: the file shows a single CR LF
        // after it.
        EXPECT_TRUE(list.AddControl("/t/second.so\r\n"));
    }
    EXPECT_EQ(ReadFile(folder + "/REBOOT.DAT"), "CONTROL = /t/first.so\r\nCONTROL = /t/second.so\r\n");
    CRebootList again;
    again.SetFolder(folder);
    // Opening again drops both earlier entries, so only third.so remains.
    ASSERT_TRUE(again.Open());
    EXPECT_TRUE(again.AddControl("/t/third.so"));
    again.Close();
    EXPECT_EQ(ReadFile(folder + "/REBOOT.DAT"), "CONTROL = /t/third.so\r\n");
}

}  // namespace
