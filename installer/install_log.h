// The installation log "INSTALL.LOG" (CInstallLog) and the control list "REBOOT.DAT" (CRebootList) that
// the install manager writes into the installation folder.
//
// INSTALL.LOG is the uninstaller's script: a header, then records of lines "verb<TAB>argument\r\n", each
// record ending "\r\n;\r\n". Records are first appended to one pending text shared by every log of the
// process and reach the file whenever a record is added while a log is open, so records added before the
// log opened are written in front of the next one. The log is appended to, never rewritten; reopening an
// existing log writes "\r\n" first. REBOOT.DAT is made anew by each installation and holds one
// "CONTROL = <path>\r\n" line per self-registering library.
// Used by the install manager's thread only (the pending text is process-wide and unguarded).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Record kinds of CInstallLog::AddRecord.
enum : int {
    LOGRECORD_FOLDER = 2,     // nothing of its own: writes what is pending
    LOGRECORD_REG_KEY = 4,    // F the root's name, S the key path
    LOGRECORD_REG_VALUE = 8,  // F the root's name and key path joined by "\", S the value name
    // F an installed file, shortcut or program; S its identity (FileIdentity) or "" where its bytes are
    // written after the record (the installation's own lists)
    LOGRECORD_FILE = 16,
    LOGRECORD_CONTROL = 32,  // F an installed self-registering library, S its identity
    // F a folder made outside the installation's places for an entry of its own (the autostart folder): a
    // record of one "CreateDirectory" line, by which the uninstaller removes the folder when it is empty.
    LOGRECORD_MADE_FOLDER = 64,
    // F a file about to be copied into a folder outside the installation folder (the data folder's document
    // type and icons, the restart hand-over's autostart entry), written before the copy is made: a record
    // of one "CopyFileStarted" line, by which the uninstaller knows the copy's hidden temporary file where
    // the installation was stopped (killed) before the file's own record, and the autostart folder of the
    // hand-over's entry. Readers that do not know the verb pass over it.
    LOGRECORD_COPY_STARTED = 128,
};

// Whether the log can carry `path` as a field: a tab would end the field, a carriage return or line feed
// the line. A path from any source that the log is to name is checked with this before anything is written.
bool LogCanCarry(const std::string& path);

// An append-only file in a folder, opened by name.
class CInstallFile {
public:
    CInstallFile() = default;
    ~CInstallFile();
    CInstallFile(const CInstallFile&) = delete;
    CInstallFile& operator=(const CInstallFile&) = delete;

    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& GetFolder() const { return m_folder; }
    bool IsOpen() const { return m_fd >= 0; }
    // The path of the open file (empty while closed).
    const std::string& GetPath() const { return m_path; }

    // Closes the file; false (and still open) when the system reports an error on closing.
    bool Close();

protected:
    // Opens (or creates) the file `name` in the folder; `truncate` empties an existing one. `existed` tells
    // whether the file was there before.
    bool OpenFile(const std::string& name, bool truncate, bool& existed);
    bool WriteAll(const std::string& text);

private:
    std::string m_folder;
    std::string m_path;
    int m_fd = -1;
};

class CInstallLog : public CInstallFile {
public:
    // True at once when open; false when the folder is empty or the file cannot be opened. A new log gets
    // the header, an existing one "\r\n" at its end.
    bool Open();

    // Appends the record's lines to the pending text; when the log is open writes all that is pending and
    // answers true. False while closed, or when the write fails (the text then stays pending).
    bool AddRecord(int kind, const std::string& first, const std::string& second = {});

    // The identity a file installed is known by in its record, "<size> <seconds>.<nanoseconds>" of its
    // modification time: the uninstaller removes a file only while it is still the one installed. "" for
    // what is not a regular file.
    static std::string FileIdentity(const struct stat& info);
    static std::string FileIdentity(const std::string& path);

    // The lines of one record (without writing anything).
    static std::string FormatRecord(int kind, const std::string& first, const std::string& second);

    // The process-wide pending text, and a way to drop it (a new installation in the same process).
    static const std::string& PendingText();
    static void DiscardPendingText();
};

class CRebootList : public CInstallFile {
public:
    // As CInstallLog::Open, except that the file is always made anew and nothing is written.
    bool Open();
    // Writes "CONTROL = " + the path + "\r\n" (no second "\r\n" when the path already ends with one).
    bool AddControl(const std::string& path);
};
