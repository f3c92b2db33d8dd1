// The display zoom's settings in the application profile (section "Zoom"): the zoom type, the user's own
// display font, and the once-only check whether the zoom is off.
//
// A null profile stands for "no application object": the type then reads 0 and no user font exists.
// Interface thread only (the zoom state is program-wide and unlocked), except the plain reads.
#pragma once

#include <optional>

#include "common/profile.h"
#include "common/zoom.h"

inline constexpr const char* kZoomSection = "Zoom";

// "Type" (default -1 "Medium Size"); 0 without a profile.
int ReadZoomType(const Profile* profile);
void WriteZoomType(Profile* profile, int type);

// True when no user font is stored ("FontSize" 0) or there is no profile.
bool IsDefaultZoomFontIn(const Profile* profile);

// Writes "FontName", "FontSize", "FontChatset" (spelled so), "FontWeight" and "FontItalic". An all-zero
// description (height 0) clears the user font.
void SaveZoomFontTo(Profile* profile, const ZoomFontDesc& desc);

// The stored user font, or nothing when "FontSize" is 0.
std::optional<ZoomFontDesc> ReadUserZoomFont(const Profile* profile);

// The zoom-off check: while it is pending, every question reads "Type" and "FontSize"; both 0 means the
// zoom is off and the check stays pending (a later change is noticed); otherwise the zoom is on for the
// rest of the process.
class CZoomOffCheck {
public:
    bool ZoomIsOff(const Profile* profile);
    bool Pending() const { return m_pending; }
    void Reset() { m_pending = true; }

private:
    bool m_pending = true;
};
