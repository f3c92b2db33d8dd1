// Where the program finds its data: the images, the help book and the sample tables.
//
// Everything is found relative to the running program's own file (/proc/self/exe, so a link to the program,
// as <prefix>/bin/quarnel, leads to the real folder), never relative to the current folder or the checkout,
// so an installation works wherever it was put (a DESTDIR tree, /usr, /usr/local, /opt/..., ~/.local).
// The layouts are tried in this order:
//   1. $QR_RESOURCE_DIR, when set: a resources folder of the same shape (images/, samples/);
//   2. beside the program: the flat folder a product installation fills (images/, samples/, the help book);
//   3. <program folder>/../../share/quarnel: the layout of `cmake --install` and of the Debian package,
//      whose programs live in <prefix>/lib/quarnel/;
//   4. the build tree: the program in the build folder, its data in the checkout's resources/ beside or
//      above it (the help book is made beside the program, as in layout 2).
// Each item is taken from the first layout that holds it.
//
// Plain functions over the file system: safe from any thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// One place the data may lie in.
struct QrDataLayout {
    std::string root;      // the folder the layout is named by, for the message when nothing is found
    std::string images;    // the folder of the images "<id>.png"
    std::string helpBook;  // the help book file
    std::string samples;   // the folder of the sample tables
};

// The layouts for a program file (its real path) and the value of $QR_RESOURCE_DIR (null or empty: unset),
// in the order they are tried. Paths are made normal ("a/b/../c" -> "a/c").
std::vector<QrDataLayout> QrDataLayouts(const std::string& programFile, const char* resourceDir);

// The layouts of the running program.
std::vector<QrDataLayout> QrProgramDataLayouts();

// The first existing item of each kind among the layouts, empty when no layout holds one.
std::string QrFindImageFolder(const std::vector<QrDataLayout>& layouts);
std::string QrFindHelpBook(const std::vector<QrDataLayout>& layouts);
std::string QrFindSampleFolder(const std::vector<QrDataLayout>& layouts);

// The running program's image folder and help book (empty when none was found).
std::string QrImageFolder();
std::string QrHelpBookFile();

// The folder the open-data dialogs start in when the user has not chosen one yet: the folder of the sample
// tables, else the home folder; with a trailing "/". Empty only when neither exists.
std::string QrSampleDataFolder();
// The same over given layouts and home folder (null: none).
std::string QrSampleDataFolder(const std::vector<QrDataLayout>& layouts, const char* home);

// When no layout holds any item, writes the folders it tried to `out` (one line each after a heading) and
// answers false; else writes nothing and answers true.
bool QrCheckDataFolders(const std::vector<QrDataLayout>& layouts, std::ostream& out);
