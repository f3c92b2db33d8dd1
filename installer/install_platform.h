// The installer's platform layer: where an installation goes (one install root under which every system
// folder of the file list is mapped, and the user's XDG folders), the file operations of the copy engine
// (a replaceable layer, so tests inject failures), file versions, the single-instance lock and the text
// rules of desktop entries. Nothing here needs root rights, a display or the network.
// The values are plain data; the layers are used by the install manager's thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Where an installation goes. Every folder is absolute and has no trailing "/" (the root "/" excepted).
struct InstallEnvironment {
    std::string root;           // --root, $QUARNEL_INSTALL_ROOT, "/" for root, else $HOME/.local
    bool rootIsDefault = true;  // the root was not named (programs started later find it alone)
    std::string home;
    std::string configHome;   // $XDG_CONFIG_HOME, else $HOME/.config
    std::string dataHome;     // $XDG_DATA_HOME, else $HOME/.local/share; the system's for a system-wide one
    std::string desktop;      // $XDG_DESKTOP_DIR, else $HOME/Desktop; "" for a system-wide installation
    bool systemWide = false;  // for every user of the system (see UseSystemFolders)
    // $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp; for root $XDG_RUNTIME_DIR when only root can write it,
    // else $ROOT/run
    std::string lockFolder;
    std::string executable;  // the running program (/proc/self/exe)

    // From the process's variables; `rootOption` is the value of --root when given.
    static InstallEnvironment FromProcess(const std::optional<std::string>& rootOption = std::nullopt);
    // Makes the installation the system's, as an administrator's is: the menu entries, the document type and
    // the icons go into the system's data folder under the root (SystemDataDir), where every user's desktop
    // finds them, and no one user's desktop gets a shortcut.
    void UseSystemFolders();

    // The system folders of the file list, mapped under the root.
    std::string ProgramFilesDir() const;  // $ROOT/opt
    std::string SystemDir() const;        // $ROOT/usr/local/lib
    std::string WindowsDir() const;       // $ROOT/usr/local/etc
    std::string CommonFilesDir() const;   // $ROOT/usr/local/share
    std::string SystemDataDir() const;    // $ROOT/usr/local/share (the system's XDG data folder)
    // The registry files of both roots, the pending renames and the autostart folder.
    std::string MachineStoreFile() const;  // $ROOT/var/lib/orvane/registry/HKEY_LOCAL_MACHINE.reg
    std::string UserStoreFile() const;     // $XDG_CONFIG_HOME/orvane/registry/HKEY_CURRENT_USER.reg
    std::string PendingRenamesFile() const;
    // Where this installation's autostart entry goes: the user's $XDG_CONFIG_HOME/autostart, or for a
    // system-wide installation the system's (SystemAutostartFolder), which every user's session reads.
    std::string AutostartFolder() const;
    std::string SystemAutostartFolder() const;  // $ROOT/etc/xdg/autostart
    std::string ProgramsFolder() const;         // $XDG_DATA_HOME/applications
};

// A path under the root: `root` + `below` (which starts with "/").
std::string UnderRoot(const std::string& root, const std::string& below);

// The file operations of the copy engine. The default works on this system's files; a test replaces single
// operations to make them fail. Descriptors are ordinary file descriptors.
class InstallFileSystem {
public:
    virtual ~InstallFileSystem() = default;
    virtual int OpenRead(const std::string& path);
    // Creates or empties the file for writing with the permission bits `mode`.
    virtual int Create(const std::string& path, mode_t mode);
    virtual ssize_t Read(int fd, void* buffer, size_t count);
    virtual ssize_t Write(int fd, const void* buffer, size_t count);
    virtual bool Close(int fd);
    // Gives the owner the right to write (the file's attributes made normal); true when the file is
    // missing as well.
    virtual bool MakeWritable(const std::string& path);
    virtual bool Remove(const std::string& path);
    // Puts `from` in the place of `to` in one step (the earlier `to` stays whole until then).
    virtual bool Rename(const std::string& from, const std::string& to);
    // A second name `to` for the file `existing` (a hard link: no bytes are copied).
    virtual bool Link(const std::string& existing, const std::string& to);
    virtual bool MakeFolder(const std::string& path);
    // The file system that holds `path` (or the nearest folder above it that exists): an identity and the
    // bytes free for this user; false when it cannot be asked.
    virtual bool SpaceAt(const std::string& path, uint64_t& device, uint64_t& available);
    // Gives the target the access and modification times of `source` (taken before it was read).
    virtual bool CopyTimes(const struct stat& source, int targetFd);
    virtual bool IsFolder(const std::string& path);
    virtual bool Exists(const std::string& path);
    // The regular files of a folder whose names match the pattern ("*", "?") in any letter case, sorted.
    // The folder's names are read once and kept while the folder is unchanged and was last changed more
    // than two seconds ago (a file list names every file of a large folder one by one); a pattern without
    // wildcards is looked up among them.
    virtual std::vector<std::string> MatchFiles(const std::string& folder, const std::string& pattern);

private:
    struct FolderNames {
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec changed {};
        // Every name by its ASCII letters in lower case; names with other bytes apart, matched one by one.
        std::multimap<std::string, std::string> byLowerCase;
        std::vector<std::string> others;
    };
    // The folder's names, read again when the folder changed; null when it cannot be read.
    const FolderNames* NamesOf(const std::string& folder);
    std::map<std::string, FolderNames> m_folders;
};

// The version text of a file: the version note of our programs and libraries, "" for a file without one.
class VersionSource {
public:
    virtual ~VersionSource() = default;
    virtual std::string GetFileVersion(const std::string& path);
};

// Whether a target file is protected by the system and must never be replaced; nothing is by default.
using ProtectionPredicate = std::function<bool(const std::string& path)>;

// The single-instance lock: an exclusive flock of "<name>.lock" in the lock folder, held for the object's
// lifetime (and by no child process). The file is opened without following a link; root's lock folder must
// be root's and writable by no one else (root makes it when it is missing).
class CInstanceLock {
public:
    CInstanceLock(const std::string& folder, const std::string& name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // The code of the creation: 0 when held, 183 when another process holds it, else the errno (a lock that
    // cannot be made: the folder is missing or not this user's to use, a link stands in its place).
    int GetErrorCode() const { return m_error; }
    bool AlreadyExists() const { return m_error == 183; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    int m_error = 0;
};

// Desktop-entry texts: one Exec argument quoted by the desktop-entry rules, a value with the string
// escapes, and a file:// URL for a path.
std::string QuoteExecArgument(const std::string& argument);
std::string EscapeDesktopValue(const std::string& value);
std::string FileUrl(const std::string& path);
