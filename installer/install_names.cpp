/*
 * Joins folder and file names, and looks up an existing entry in any letter case, falling back to
 * the name as given.
 */
#include "installer/install_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FindFileAnyCase(const std::string& folder, const std::string& name) {
    const std::string exact = JoinPath(folder, name);
    struct stat info {};
    if (::lstat(exact.c_str(), &info) == 0) return exact;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                  ::closedir);
    if (!dir) return exact;
    // Without an exact entry the first match in directory order wins, so a folder holding both
    // "SETUP" and "setup" may give either for "Setup".
    while (const dirent* entry = ::readdir(dir.get())) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) return JoinPath(folder, entry->d_name);
    }
    return exact;
}
