// The logic of the installer's windows, kept apart from them so that it runs without a display: the
// background window's caption and gradient, the target page's validation, byte counts and free space, the
// program-folder name check, and the copy dialog's percent and time left. Pure functions (FreeBytesAt and
// FormatByteCount without a separator read the system): any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The background window's caption: the product title alone, or title + " (" + the version file's text
// + ") Setup" when the file was read; a text holding " ONLY" loses its last five characters.
std::string MakeSetupCaption(const std::string& title, const std::optional<std::string>& versionFile);

struct InstallColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const InstallColour&) const = default;
};

// One horizontal band of the gradient: rows [top, bottom) in one colour.
struct GradientBand {
    int top = 0;
    int bottom = 0;
    InstallColour colour;
};

// The bands that fill rows [top, top + height) from `start` to `end`: as many bands as the largest
// channel difference (at least 1), band i from top + floor(i * h / n) to top + floor((i + 1) * h / n) in
// start + i * d / n per channel; when the last band ends above the bottom, one more band in the end colour.
std::vector<GradientBand> GradientBands(InstallColour start, InstallColour end, int top, int height);

// The background window's colours and the pages' picture fill.
inline constexpr InstallColour kGradientStart{0, 67, 121};
inline constexpr InstallColour kGradientEnd{225, 240, 255};
inline constexpr InstallColour kPictureFill{58, 110, 165};

// The number's digits grouped by threes from the right with `separator` between the groups (none when the
// separator is empty).
std::string FormatByteCount(uint64_t count, const std::string& separator);
// The same with the thousands separator of the user's locale (LC_NUMERIC of the environment).
std::string FormatByteCount(uint64_t count);

// The number of the message that rejects a typed installation folder, or 0 when it is valid: an empty
// text is incomplete, a text not starting with "/" has no valid drive, a text holding "\", a tab, a carriage
// return or a line feed is refused.
uint32_t ValidateTargetPath(const std::string& path);

// The nearest folder at or above `path` that exists ("/" at last); the free bytes available to this user
// there, or nothing when it cannot be measured.
std::string NearestExistingFolder(const std::string& path);
std::optional<uint64_t> FreeBytesAt(const std::string& path);

// Whether a program-folder name stays inside the applications folder: not empty after trimming, no
// leading "/", no "." or ".." component, no tab, carriage return or line feed.
bool IsSafeProgramFolderName(const std::string& name);

// The copy dialog's numbers: the percent of the bytes done (at most 100), and the seconds left estimated
// from the seconds spent (0 once done reaches the total).
uint32_t CopyPercent(uint64_t done, uint64_t total);
uint64_t CopySecondsLeft(uint64_t done, uint64_t total, uint64_t ticks);
// "37 %" and "00:03:27".
std::string FormatPercent(uint32_t percent);
std::string FormatTimeLeft(uint64_t seconds);

// The copy dialog's state between its progress calls and its one-second timer.
class CopyProgressState {
public:
    void SetProgress(uint64_t done, uint64_t total);
    // One timer tick: counted only once some bytes are done and while no cancel request waits for its
    // answer. True when the time text changed (a tick was counted).
    bool Tick(bool cancelRequested);
    uint32_t Percent() const { return CopyPercent(m_done, m_total); }
    std::string PercentText() const { return FormatPercent(Percent()); }
    // Empty until some bytes are done, and then until three seconds were counted or 5 % are done.
    std::string TimeText() const;
    uint64_t Ticks() const { return m_ticks; }

private:
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    uint64_t m_ticks = 0;
};
