// CQrPathName: a path split into drive, directory, name and extension, and built again from such parts.
// POSIX paths have no drive: it is always empty. The directory keeps its trailing "/", the extension its
// leading "." ("/home/u/data/file.tar.gz" -> "/home/u/data/", "file.tar", ".gz").
//
// A path must be shorter than 4,096 bytes (PATH_MAX) and each part too; longer ones, and an empty path,
// throw CMemoryException. Plain value type: one thread at a time.
#pragma once

#include <string>

class CQrPathName {
public:
    static constexpr size_t kMaxPath = 4096;  // bytes with the terminator, as PATH_MAX

    CQrPathName() = default;
    explicit CQrPathName(const std::string& path) { SetPath(path); }
    // From parts; null parts stay empty.
    CQrPathName(const char* drive, const char* directory, const char* name, const char* extension);

    void SetPath(const std::string& path);
    // Copies the non-null parts over the current ones and rebuilds the path. A directory without a
    // trailing "/" gets one; an extension without a leading "." gets one.
    void MakePath(const char* drive, const char* directory, const char* name, const char* extension);
    // Makes the path absolute (against the current folder, "." and ".." resolved by name) when it can.
    void MakeFullPath();
    // The running program's own file (/proc/self/exe).
    void SetProgramFile();
    void Clear();

    const std::string& GetDrive() const { return m_drive; }
    const std::string& GetDirectory() const { return m_directory; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetExtension() const { return m_extension; }
    const std::string& GetPath() const { return m_path; }

private:
    void Split();
    void Build();

    std::string m_drive;
    std::string m_directory;
    std::string m_name;
    std::string m_extension;
    std::string m_path;
};

// The folder of the running program, with a trailing "/".
std::string QrProgramFolder();
