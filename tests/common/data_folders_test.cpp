/*
 * Builds small folder trees on disk and checks which image folder, help book and sample folder are
 * picked for a program placed in them. A test creates a Tree, puts the program file into it, turns
 * the program's path into candidate layouts with QrDataLayouts and hands these to the find
 * functions. The layouts hold only the places to look; the disk is read when a find function runs,
 * so folders added later still count. Expected paths come from the same Tree, in normal form, and
 * are compared as plain strings.
 */
#include "common/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The parent folders have to be made first, since an output stream creates a missing file but no
// missing folder.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A tree with a program at `program` (relative to the tree) and the given files and folders.
struct Tree {
    qrtest::ScratchDir dir;
    // Nothing runs this file; the lookup gets only its path, so one byte of content is enough.
    std::string Program(const std::string& relative) {
        Touch(dir / relative);
        return (dir / relative).string();
    }
    void File(const std::string& relative) { Touch(dir / relative); }
    void Folder(const std::string& relative) { fs::create_directories(dir / relative); }
    // Normalizing works on the text alone, so it can also name a path that does not exist, such as
    // home/gone below. Found paths must match it exactly, with no ".." steps left in them.
    std::string At(const std::string& relative) const { return (dir / relative).lexically_normal().string(); }
};

}  // namespace

TEST(DataFolders, EachInstalledLayoutIsFoundFromTheProgramsOwnFolder) {
    struct Case {
        const char* name;
        const char* program;
        const char* images;
        const char* book;
        const char* samples;
    };
    // Paths are relative to the tree. From a program in usr/lib/quarnel the shared folder is two
    // levels up and then share/quarnel, which gives usr/share/quarnel; from src/build the
    // resources folder is one level up, which gives src/resources.
    const Case cases[] = {
        // the flat folder a product installation fills
        {"flat", "opt/Orvane/Quarnel/Quarnel", "opt/Orvane/Quarnel/images", "opt/Orvane/Quarnel/Quarnel.htb",
         "opt/Orvane/Quarnel/samples"},
        // cmake --install and the Debian package
        {"prefix", "usr/lib/quarnel/Quarnel", "usr/share/quarnel/images", "usr/share/quarnel/Quarnel.htb",
         "usr/share/quarnel/samples"},
        // the build tree inside the checkout
        {"build", "src/build/Quarnel", "src/resources/quarnel/images", "src/build/Quarnel.htb",
         "src/resources/samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that nothing made for an earlier layout can be found by a
        // later one.
        Tree tree;
        const std::string program = tree.Program(c.program);
        tree.Folder(c.images);
        tree.File(c.book);
        tree.Folder(c.samples);
        // The null second argument stands for an unset variable, which leaves only the places
        // derived from the program's path.
        const std::vector<QrDataLayout> layouts = QrDataLayouts(program, nullptr);
        EXPECT_EQ(QrFindImageFolder(layouts), tree.At(c.images));
        EXPECT_EQ(QrFindHelpBook(layouts), tree.At(c.book));
        EXPECT_EQ(QrFindSampleFolder(layouts), tree.At(c.samples));
        std::ostringstream err;
        EXPECT_TRUE(QrCheckDataFolders(layouts, err));
        EXPECT_EQ(err.str(), "");
    }
}

// The tree grows step by step, and each new images folder must win over those already there: first
// the shared one alone, then the one beside the program, then the one in the variable's folder.
TEST(DataFolders, TheFolderBesideTheProgramComesBeforeTheSharedOneAndTheVariableBeforeBoth) {
    Tree tree;
    const std::string program = tree.Program("usr/lib/quarnel/Quarnel");
    tree.Folder("usr/share/quarnel/images");
    tree.Folder("usr/share/quarnel/samples");
    EXPECT_EQ(QrFindImageFolder(QrDataLayouts(program, nullptr)), tree.At("usr/share/quarnel/images"));
    tree.Folder("usr/lib/quarnel/images");
    EXPECT_EQ(QrFindImageFolder(QrDataLayouts(program, nullptr)), tree.At("usr/lib/quarnel/images"));
    tree.Folder("mine/images");
    const std::vector<QrDataLayout> layouts = QrDataLayouts(program, tree.At("mine").c_str());
    EXPECT_EQ(QrFindImageFolder(layouts), tree.At("mine/images"));
    // an item the variable's folder lacks still comes from the installation
    EXPECT_EQ(QrFindSampleFolder(layouts), tree.At("usr/share/quarnel/samples"));
    // an empty variable counts as unset
    EXPECT_EQ(QrDataLayouts(program, "").size(), QrDataLayouts(program, nullptr).size());
}

TEST(DataFolders, TheHelpBookIsNamedAfterTheProgramAndMustBeAFile) {
    Tree tree;
    const std::string program = tree.Program("opt/q/Quarnel");
    tree.Folder("opt/q/Quarnel.htb");  // a folder of that name is no book
    EXPECT_EQ(QrFindHelpBook(QrDataLayouts(program, nullptr)), "");
    // The program is in opt/q, so two levels up is the root of the tree and the shared folder is
    // share/quarnel directly below it.
    tree.File("share/quarnel/Quarnel.htb");
    EXPECT_EQ(QrFindHelpBook(QrDataLayouts(program, nullptr)), tree.At("share/quarnel/Quarnel.htb"));
    // The second program sits in the same folder but gets Other.htb, so the book's name follows
    // the program file and is not fixed.
    const std::string other = tree.Program("opt/q/Other");
    tree.File("opt/q/Other.htb");
    EXPECT_EQ(QrFindHelpBook(QrDataLayouts(other, nullptr)), tree.At("opt/q/Other.htb"));
}

TEST(DataFolders, NothingFoundListsEveryFolderTried) {
    Tree tree;
    const std::string program = tree.Program("opt/q/bin/Quarnel");
    const std::vector<QrDataLayout> layouts = QrDataLayouts(program, "/nonexistent/resources");
    std::ostringstream err;
    EXPECT_FALSE(QrCheckDataFolders(layouts, err));
    const std::string text = err.str();
    EXPECT_NE(text.find("no data folder found"), std::string::npos) << text;
    // The four places in turn: the variable's folder, the program's own folder, the shared folder
    // two levels up (opt/q/bin gives opt/share/quarnel) and the resources folder one level up.
    // Only parts of the text are searched for, so its wording around the paths is free.
    for (const char* tried : {"/nonexistent/resources", "opt/q/bin", "opt/share/quarnel", "opt/q/resources"})
        EXPECT_NE(text.find(tried), std::string::npos) << tried << " in\n" << text;
    // An empty string is the answer for "not found"; the find functions have no other sign of
    // failure here.
    EXPECT_EQ(QrFindImageFolder(layouts), "");
    EXPECT_EQ(QrFindHelpBook(layouts), "");
    EXPECT_EQ(QrFindSampleFolder(layouts), "");
}

TEST(DataFolders, TheSampleFolderEndsWithASlashAndFallsBackToTheHomeFolder) {
    Tree tree;
    const std::string program = tree.Program("usr/lib/quarnel/Quarnel");
    tree.Folder("home/u");
    const std::string home = tree.At("home/u");
    // These layouts are made before the samples folder exists and are used again after it is
    // added, so the last of these lookups also shows that nothing found earlier is kept.
    const std::vector<QrDataLayout> layouts = QrDataLayouts(program, nullptr);
    EXPECT_EQ(QrSampleDataFolder(layouts, home.c_str()), home + "/");
    // A home folder that does not exist gives an empty string, not a lone slash or a path that
    // cannot be opened.
    EXPECT_EQ(QrSampleDataFolder(layouts, tree.At("home/gone").c_str()), "");
    EXPECT_EQ(QrSampleDataFolder(layouts, nullptr), "");
    tree.Folder("usr/share/quarnel/samples");
    EXPECT_EQ(QrSampleDataFolder(layouts, home.c_str()), tree.At("usr/share/quarnel/samples") + "/");

    // This test program's own: the checkout's samples (it runs in the build tree), else the home folder.
    const std::string own = QrSampleDataFolder();
    // This has to stop the test, because back() on an empty string is undefined.
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    EXPECT_TRUE(fs::is_directory(own)) << own;
}
