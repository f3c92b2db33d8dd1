// COrvFileFinder: walks the entries of one folder that match a wildcard pattern ("data/*.csv"; "*.*" means
// every entry). Matching ignores case, as file names did on the program's first platform; "." and ".."
// match "*" like any other entry.
//
// One finder belongs to one thread.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>

class COrvFileFinder {
public:
    // What is known of the current entry.
    struct FindData {
        std::string name;  // the entry's name without its folder
        uint32_t attributes = 0;
        uint64_t length = 0;
    };

    COrvFileFinder() = default;
    ~COrvFileFinder() { Close(); }
    COrvFileFinder(const COrvFileFinder&) = delete;
    COrvFileFinder& operator=(const COrvFileFinder&) = delete;

    // Starts the search; the first match (if any) is ready for the first FindNext. A folder that cannot be
    // opened leaves the search closed (FindNext answers false).
    void FindFirst(const std::string& pattern);
    // Moves to the next match: false when there is none (the search is then closed). A failure to read the
    // folder throws CFileException.
    bool FindNext();
    void Close();

    const FindData& Current() const { return m_data; }
    // The current entry's path: the pattern's folder and its name.
    std::string CurrentPath() const;
    bool IsDirectory() const { return (m_data.attributes & 0x10) != 0; }

private:
    bool Advance();

    DIR* m_dir = nullptr;
    std::string m_folder;
    std::string m_pattern;
    FindData m_data;
    bool m_firstPending = false;
};
