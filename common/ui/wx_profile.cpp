/*
 * Keeps string settings in one wxFileConfig, addressing each value by a path built from its
 * section and key. Construction settles the file's path and opens it; reads, writes and deletions
 * then share that object under one mutex. Text passes as UTF-8 both ways.
 */
#include "common/ui/wx_profile.h"

#include <wx/fileconf.h>

#include <cstdlib>
#include <filesystem>

namespace {

wxString Utf8(std::string_view text) {
    // The length is passed because a string_view need not end in a null; invalid UTF-8 gives an
    // empty string.
    return wxString::FromUTF8(text.data(), text.size());
}

// "/<section>/<key>"; a "/" inside a section name makes a nested group, which reads back the same.
wxString EntryPath(std::string_view section, std::string_view key) {
    // The leading slash makes the path absolute, independent of the config's current group.
    return "/" + Utf8(section) + "/" + Utf8(key);
}

}  // namespace

std::string CWxFileProfile::DefaultPath() {
    std::filesystem::path base;
    // A relative value is passed over like an empty one, since XDG accepts absolute paths only.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return (base / "Orvane" / "Quarnel.conf").string();
}

CWxFileProfile::CWxFileProfile() : CWxFileProfile(DefaultPath()) {}

CWxFileProfile::CWxFileProfile(const std::string& path) : m_path(path) {
    std::error_code ec;
    // The error_code overload keeps a failure here from throwing out of the constructor.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    m_config = std::make_unique<wxFileConfig>("Quarnel", "Orvane", Utf8(path), wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    m_config->SetExpandEnvVars(false);  // values are kept as written: a "$HOME" in a path stays text
    m_config->SetUmask(0077);           // settings may hold folders and names of the user's data
}

CWxFileProfile::~CWxFileProfile() {
    std::lock_guard lock(m_mutex);
    m_config->Flush();
}

std::optional<std::string> CWxFileProfile::Read(std::string_view section, std::string_view key) const {
    std::lock_guard lock(m_mutex);
    wxString value;
    // A missing entry gives nullopt, a stored empty one an empty string.
    if (!m_config->Read(EntryPath(section, key), &value)) return std::nullopt;
    return value.utf8_string();
}

bool CWxFileProfile::Write(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(m_mutex);
    return m_config->Write(EntryPath(section, key), Utf8(value)) && m_config->Flush();
}

bool CWxFileProfile::DeleteEntry(std::string_view section, std::string_view key) {
    std::lock_guard lock(m_mutex);
    const wxString path = EntryPath(section, key);
    if (!m_config->HasEntry(path)) return false;
    // Passing false keeps the group when its last entry goes.
    return m_config->DeleteEntry(path, false) && m_config->Flush();
}
