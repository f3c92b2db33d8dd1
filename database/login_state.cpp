/*
 * Moves the "Open by" choice and the ODBC source text between the login states and the profile,
 * and decides when an ODBC login may connect. A state starts with openBy at -1; Load turns it into
 * 0 or 1, and Save writes whatever openBy holds, so Load has to come first. For ODBC, Load and
 * CanConnect both judge the server text through SourceIndex, so the list of sources must be filled
 * before Load.
 */
#include "database/login_state.h"

#include <algorithm>
#include <cctype>

#include "common/profile.h"
#include "common/stringtable.h"

namespace {

constexpr const char* kDaoSection = "DAOLogIn";
constexpr const char* kOdbcSection = "OdbcLogIn";
constexpr const char* kOpenType = "OPENTYPE";
constexpr const char* kServer = "SRV";

// The profile's choice, kept within the two choices.
int ReadOpenBy(const Profile& profile, const char* section) {
    // A missing entry reads as 0, and a stored number other than 1, such as 2 or -1, also becomes
    // 0.
    const int value = profile.GetProfileInt(section, kOpenType, 0);
    return value == 1 ? 1 : 0;
}

}  // namespace

std::vector<std::string> QrSplitLines(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t cut = end;
        // Comparing with start keeps an empty line from reaching back into the line before it.
        // "a\r\n\nb\n" gives "a", "" and "b"; start then equals the size and the loop ends.
        if (cut > start && text[cut - 1] == '\r') --cut;
        parts.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return parts;
}

std::string QrAccessLoginFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::vector<std::string> CQrLoginState::OpenByParts() const {
    std::vector<std::string> parts = QrSplitLines(QrLoadString(openByText));
    // Callers can index three parts unchecked: a short text is padded with empty strings, and
    // further lines are dropped.
    parts.resize(3);
    return parts;
}

CQrDaoLoginState::CQrDaoLoginState(std::string path) : CQrLoginState(-1, kQrOpenByAccess) {
    database = std::move(path);
}

void CQrDaoLoginState::Load(const Profile& profile) {
    openBy = ReadOpenBy(profile, kDaoSection);
    openByText = kQrOpenByAccess;
    server = QrAccessLoginFileName(database);
}

void CQrDaoLoginState::Save(Profile& profile) const {
    profile.WriteProfileInt(kDaoSection, kOpenType, openBy);
}

CQrOdbcLoginState::CQrOdbcLoginState(std::vector<std::string> sources)
    : CQrLoginState(-1, kQrOpenByOdbc), m_sources(std::move(sources)) {}

void CQrOdbcLoginState::Load(const Profile& profile) {
    openBy = ReadOpenBy(profile, kOdbcSection);
    openByText = kQrOpenByOdbc;
    server = profile.GetProfileString(kOdbcSection, kServer);
    if (SourceIndex() < 0) server.clear();
}

void CQrOdbcLoginState::Save(Profile& profile) const {
    profile.WriteProfileInt(kOdbcSection, kOpenType, openBy);
    profile.WriteProfileString(kOdbcSection, kServer, server);
}

bool CQrOdbcLoginState::CanConnect() const {
    if (server.empty()) return openBy == 1;
    return SourceIndex() >= 0;
}

int CQrOdbcLoginState::SourceIndex() const {
    const auto at = std::find(m_sources.begin(), m_sources.end(), server);
    return at == m_sources.end() ? -1 : static_cast<int>(at - m_sources.begin());
}
