// The log psqlODBC writes of a process's last disconnect, removed after it.
//
// psqlODBC takes its communication log's switch from the driver's entry (Debian's entries switch it on)
// once no connection of the process is open, so the disconnect of the last one is written to
// "psqlodbc_<program>_<user><pid>.log" in /tmp (or the entry's Logdir) whatever the connect string said:
// "PQfinish: <address>" and nothing else. The <program> part cannot be foreseen: the driver reads the
// program's path into a buffer it does not end, so that part differs from run to run ("qrdriver", "-", ...).
//
// Made before a disconnect and destroyed after it, a CPsqlOdbcDisconnectNote removes a file of that shape
// ending in this process's user and number when it is a regular file (never a link, whatever it points to)
// whose name was not there before the disconnect, and it holds nothing but such lines.
//
// Threading: one object per disconnect, on the thread that disconnects.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

class CPsqlOdbcDisconnectNote {
public:
    // The folders of the driver's entry `driver` (an odbcinst.ini section name; empty: /tmp only).
    explicit CPsqlOdbcDisconnectNote(const std::string& driver);
    // The given folders.
    explicit CPsqlOdbcDisconnectNote(std::vector<std::string> folders);
    ~CPsqlOdbcDisconnectNote();
    CPsqlOdbcDisconnectNote(const CPsqlOdbcDisconnectNote&) = delete;
    CPsqlOdbcDisconnectNote& operator=(const CPsqlOdbcDisconnectNote&) = delete;

private:
    // Every name of a note's shape in the folders, whatever it is (file, link, folder).
    std::set<std::filesystem::path> Names() const;

    std::vector<std::string> m_folders;
    std::set<std::filesystem::path> m_before;
};
