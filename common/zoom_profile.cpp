#include "common/zoom_profile.h"

int ReadZoomType(const Profile* profile) {
    return profile ? profile->GetProfileInt(kZoomSection, "Type", kZoomMedium) : 0;
}

void WriteZoomType(Profile* profile, int type) {
    if (profile) profile->WriteProfileInt(kZoomSection, "Type", type);
}

bool IsDefaultZoomFontIn(const Profile* profile) {
    return !profile || profile->GetProfileInt(kZoomSection, "FontSize", 0) == 0;
}

void SaveZoomFontTo(Profile* profile, const ZoomFontDesc& desc) {
    if (!profile) return;
    profile->WriteProfileString(kZoomSection, "FontName", desc.face);
    profile->WriteProfileInt(kZoomSection, "FontSize", desc.height);
    profile->WriteProfileInt(kZoomSection, "FontChatset", desc.charset);
    profile->WriteProfileInt(kZoomSection, "FontWeight", desc.weight);
    profile->WriteProfileInt(kZoomSection, "FontItalic", desc.italic ? 1 : 0);
}

std::optional<ZoomFontDesc> ReadUserZoomFont(const Profile* profile) {
    if (!profile) return std::nullopt;
    ZoomFontDesc desc;
    desc.height = profile->GetProfileInt(kZoomSection, "FontSize", 0);
    if (desc.height == 0) return std::nullopt;
    desc.face = profile->GetProfileString(kZoomSection, "FontName", "");
    desc.charset = profile->GetProfileInt(kZoomSection, "FontChatset", 1);
    desc.weight = profile->GetProfileInt(kZoomSection, "FontWeight", 400);
    desc.italic = profile->GetProfileInt(kZoomSection, "FontItalic", 0) != 0;
    return desc;
}

bool CZoomOffCheck::ZoomIsOff(const Profile* profile) {
    if (!m_pending) return false;
    if (ReadZoomType(profile) == 0 && IsDefaultZoomFontIn(profile)) return true;
    m_pending = false;
    return false;
}
