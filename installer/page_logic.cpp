#include "installer/page_logic.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "installer/install_log.h"
#include "installer/install_strings.h"

std::string MakeSetupCaption(const std::string& title, const std::optional<std::string>& versionFile) {
    if (!versionFile) return title;
    std::string text = *versionFile;
    if (text.find(" ONLY") != std::string::npos) text.resize(text.size() - 5);
    return title + " (" + text + ") " + "Setup";
}

std::vector<GradientBand> GradientBands(InstallColour start, InstallColour end, int top, int height) {
    const int dr = end.red - start.red;
    const int dg = end.green - start.green;
    const int db = end.blue - start.blue;
    const int count = std::max({std::abs(dr), std::abs(dg), std::abs(db), 1});
    const double h = height;
    std::vector<GradientBand> bands;
    bands.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        GradientBand band;
        band.top = top + int(std::floor(i * h / count));
        band.bottom = top + int(std::floor((i + 1) * h / count));
        band.colour = {start.red + i * dr / count, start.green + i * dg / count, start.blue + i * db / count};
        bands.push_back(band);
    }
    if (bands.back().bottom < top + height) bands.push_back({bands.back().top, top + height, end});
    return bands;
}

std::string FormatByteCount(uint64_t count, const std::string& separator) {
    const std::string digits = std::to_string(count);
    if (separator.empty()) return digits;
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
        text += digits[i];
    }
    return text;
}

std::string FormatByteCount(uint64_t count) {
    // The user's numeric conventions, read without changing the process's locale.
    std::string separator;
    if (locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        const char* text = ::nl_langinfo_l(THOUSEP, user);
        if (text && std::char_traits<char>::length(text) <= 10) separator = text;
        ::freelocale(user);
    }
    return FormatByteCount(count, separator);
}

uint32_t ValidateTargetPath(const std::string& path) {
    if (path.empty()) return install_msg::kPathIncomplete;
    if (path.front() != '/') return install_msg::kPathNoDrive;
    // The description files' paths separate their folders with "\": one in the target would become a
    // folder of its own there, but not in the folder chosen here.
    if (path.find('\\') != std::string::npos) return install_msg::kPathBackslash;
    // The installation log names the files by their paths, one field of a line each.
    if (!LogCanCarry(path)) return install_msg::kPathControlCharacter;
    return 0;
}

std::string NearestExistingFolder(const std::string& path) {
    std::string folder = path;
    while (!folder.empty()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return folder;
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) break;
        folder.resize(slash);
    }
    return "/";
}

std::optional<uint64_t> FreeBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(NearestExistingFolder(path).c_str(), &info) != 0) return std::nullopt;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

bool IsSafeProgramFolderName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return name.find_first_not_of(" \t") != std::string::npos && LogCanCarry(name);
}

uint32_t CopyPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 100;
    return uint32_t(done * 100 / total);
}

uint64_t CopySecondsLeft(uint64_t done, uint64_t total, uint64_t ticks) {
    if (done == 0 || done >= total) return 0;
    return (total - done) * ticks / done;
}

std::string FormatPercent(uint32_t percent) {
    return std::to_string(percent) + " %";
}

std::string FormatTimeLeft(uint64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
                  unsigned(seconds % 60));
    return text;
}

void CopyProgressState::SetProgress(uint64_t done, uint64_t total) {
    m_done = done;
    m_total = total;
}

bool CopyProgressState::Tick(bool cancelRequested) {
    // The copy's seconds are counted from its first bytes on.
    if (cancelRequested || m_done == 0) return false;
    ++m_ticks;
    return true;
}

std::string CopyProgressState::TimeText() const {
    // The first second's bytes are mostly the first buffer read ahead of the writes: a figure from them
    // alone is many times the real one. None is shown until a few seconds or percent are done.
    constexpr uint64_t kSecondsBeforeAFigure = 3;
    constexpr uint32_t kPercentBeforeAFigure = 5;
    if (m_done == 0 || (m_ticks < kSecondsBeforeAFigure && Percent() < kPercentBeforeAFigure)) return {};
    return FormatTimeLeft(CopySecondsLeft(m_done, m_total, m_ticks));
}
