/*
 * Keeps a path both as a whole text and as its parts, and derives one form from the other. SetPath
 * and MakeFullPath store a new whole path and let Split cut it into parts; MakePath replaces
 * single parts and lets Build join them again. SetProgramFile goes through SetPath, so the
 * program's own path obeys the same length limit.
 */
#include "common/pathname.h"

#include <unistd.h>

#include <filesystem>

#include "common/exceptions.h"

namespace {
void CheckPart(const char* part) {
    if (part && std::char_traits<char>::length(part) >= CQrPathName::kMaxPath) throw CMemoryException();
}
}  // namespace

CQrPathName::CQrPathName(const char* drive, const char* directory, const char* name, const char* extension) {
    MakePath(drive, directory, name, extension);
}

void CQrPathName::SetPath(const std::string& path) {
    if (path.empty() || path.size() >= kMaxPath) throw CMemoryException();
    m_path = path;
    Split();
}

void CQrPathName::Split() {
    m_drive.clear();
    const size_t slash = m_path.rfind('/');
    m_directory = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // The last dot decides, even a leading one: ".bashrc" gives an empty name and the extension
    // ".bashrc", while "Makefile" has no extension.
    const size_t dot = file.rfind('.');
    m_name = dot == std::string::npos ? file : file.substr(0, dot);
    m_extension = dot == std::string::npos ? std::string() : file.substr(dot);
}

void CQrPathName::Build() {
    std::string path = m_drive + m_directory;
    // An empty directory gets no slash, or a lone file name would turn into a path in the root
    // folder.
    if (!m_directory.empty() && m_directory.back() != '/') path += '/';
    path += m_name;
    if (!m_extension.empty() && m_extension[0] != '.') path += '.';
    path += m_extension;
    if (path.size() >= kMaxPath) throw CMemoryException();
    m_path = std::move(path);
}

void CQrPathName::MakePath(const char* drive, const char* directory, const char* name,
                           const char* extension) {
    CheckPart(drive);
    CheckPart(directory);
    CheckPart(name);
    CheckPart(extension);
    // At most two characters of the drive are kept, so "C:/" becomes "C:".
    if (drive) m_drive = std::string(drive).substr(0, 2);
    if (directory) m_directory = directory;
    if (name) m_name = name;
    if (extension) m_extension = extension;
    Build();
}

void CQrPathName::MakeFullPath() {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(m_path, ec).lexically_normal();
    if (ec) return;
    const std::string text = full.string();
    if (text.empty() || text.size() >= kMaxPath) return;
    m_path = text;
    Split();
}

void CQrPathName::SetProgramFile() {
    char buf[kMaxPath];
    // readlink writes no terminator, so the text is taken by the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw CMemoryException();
    SetPath(std::string(buf, static_cast<size_t>(n)));
}

void CQrPathName::Clear() {
    m_drive.clear();
    m_directory.clear();
    m_name.clear();
    m_extension.clear();
    m_path.clear();
}

std::string QrProgramFolder() {
    CQrPathName p;
    p.SetProgramFile();
    return p.GetDirectory();
}
