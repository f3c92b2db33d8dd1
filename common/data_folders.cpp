/*
 * Works out the candidate places for the program's data as plain path arithmetic, then probes the
 * disk for them. QrDataLayouts builds the ordered list, the QrFind functions walk it and return
 * the first item that exists, and the functions without parameters do both for the running
 * program. Nothing is cached: each of those calls builds the list and looks at the disk again, so
 * a folder added later is found.
 */
#include "common/data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/dialog_help.h"
#include "common/exceptions.h"
#include "common/pathname.h"

namespace fs = std::filesystem;

namespace {

// Purely textual: the path need not exist, and links in it are not resolved.
std::string Normal(const fs::path& path) {
    return path.lexically_normal().string();
}

// A layout whose items all lie in one folder; the help book by the program's name.
QrDataLayout FolderLayout(const fs::path& root, const std::string& helpBookName) {
    return {Normal(root), Normal(root / "images"), Normal(root / helpBookName), Normal(root / "samples")};
}

// The build tree's layout: the data in a checkout's resources/ under `checkout`, the help book beside the
// program.
QrDataLayout BuildTreeLayout(const fs::path& checkout, const fs::path& helpBook) {
    return {Normal(checkout / "resources"), Normal(checkout / "resources" / "quarnel" / "images"),
            Normal(helpBook), Normal(checkout / "resources" / "samples")};
}

bool IsFolder(const std::string& path) {
    // The error_code overload makes an unreadable or missing path answer false instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::string WithSlash(std::string folder) {
    // An empty folder stays empty, because adding a slash would turn "not found" into the root
    // folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::vector<QrDataLayout> QrDataLayouts(const std::string& programFile, const char* resourceDir) {
    const fs::path program = fs::path(programFile).lexically_normal();
    const fs::path folder = program.parent_path();
    // Only the file name of the help book is kept, so that the same name can be looked for in each
    // layout's own folder.
    const std::string helpBookName = fs::path(HelpBookPath(programFile)).filename().string();
    std::vector<QrDataLayout> layouts;
    // Must stay first in the list: the searches stop at the first hit, so this is what lets the
    // variable override an installed copy.
    if (resourceDir && *resourceDir) layouts.push_back(FolderLayout(resourceDir, helpBookName));
    layouts.push_back(FolderLayout(folder, helpBookName));
    // For /usr/lib/quarnel/quarnel the two steps up lead to /usr/share/quarnel.
    layouts.push_back(FolderLayout(folder / ".." / ".." / "share" / "quarnel", helpBookName));
    // For /src/build/quarnel this gives /src/resources, with the help book still looked for in
    // /src/build.
    layouts.push_back(BuildTreeLayout(folder / "..", folder / helpBookName));
    layouts.push_back(BuildTreeLayout(folder, folder / helpBookName));
    return layouts;
}

std::vector<QrDataLayout> QrProgramDataLayouts() {
    CQrPathName program;
    try {
        program.SetProgramFile();
    } catch (const CMemoryException&) {
        return {};  // no /proc: nothing relative to the program can be found
    }
    return QrDataLayouts(program.GetPath(), std::getenv("QR_RESOURCE_DIR"));
}

// Each kind of item is searched on its own, so the images may come from one layout and the help
// book or samples from another.
std::string QrFindImageFolder(const std::vector<QrDataLayout>& layouts) {
    for (const QrDataLayout& layout : layouts)
        if (IsFolder(layout.images)) return layout.images;
    return {};
}

std::string QrFindHelpBook(const std::vector<QrDataLayout>& layouts) {
    for (const QrDataLayout& layout : layouts)
        if (IsFile(layout.helpBook)) return layout.helpBook;
    return {};
}

std::string QrFindSampleFolder(const std::vector<QrDataLayout>& layouts) {
    for (const QrDataLayout& layout : layouts)
        if (IsFolder(layout.samples)) return layout.samples;
    return {};
}

std::string QrImageFolder() {
    return QrFindImageFolder(QrProgramDataLayouts());
}

std::string QrHelpBookFile() {
    return QrFindHelpBook(QrProgramDataLayouts());
}

std::string QrSampleDataFolder() {
    return QrSampleDataFolder(QrProgramDataLayouts(), std::getenv("HOME"));
}

std::string QrSampleDataFolder(const std::vector<QrDataLayout>& layouts, const char* home) {
    const std::string samples = QrFindSampleFolder(layouts);
    if (!samples.empty()) return WithSlash(samples);
    // The null test has to come first, as IsFolder makes a std::string from the pointer.
    if (home && IsFolder(home)) return WithSlash(home);
    return {};
}

bool QrCheckDataFolders(const std::vector<QrDataLayout>& layouts, std::ostream& out) {
    // One item of any kind is enough to pass; the message appears only when all three searches
    // come back empty.
    if (!QrFindImageFolder(layouts).empty() || !QrFindHelpBook(layouts).empty() ||
        !QrFindSampleFolder(layouts).empty())
        return true;
    out << "Quarnel: no data folder found (images, help book, sample tables); tried:\n";
    for (const QrDataLayout& layout : layouts) out << "  " << layout.root << '\n';
    return false;
}
