#include "common/ui/zoom_wx.h"

#include <wx/combobox.h>
#include <wx/gdicmn.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <memory>

#include "common/services.h"
#include "common/zoom_profile.h"

namespace {

struct ZoomState {
    std::unique_ptr<wxFont> defaultFont;
    ZoomFontDesc defaultDesc;
    std::unique_ptr<wxFont> zoomFont;
    ZoomFontDesc zoomDesc;
    int screenDpi = 0;
    int lastWidth = 0;
    int lastHeight = 0;
    int resizeDepth = 0;
    double ratioH = 1.0;
    double ratioV = 1.0;
    double factorH = 1.0;
    double factorV = 1.0;
    CZoomOffCheck offCheck;
};

ZoomState& State() {
    static ZoomState state;
    return state;
}

int ScreenDpi() {
    ZoomState& s = State();
    if (const ZoomScreen* screen = QrServices::Default().zoomScreen.Get()) return screen->dpi;
    if (s.screenDpi == 0) s.screenDpi = wxGetDisplayPPI().y;
    return s.screenDpi;
}

uint16_t SystemLanguageId() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return LanguageIdFromLocaleName(value);
    }
    return 0;
}

// Steps shared by every operation that needs the zoom font: answers the zoom font, or null while the
// zoom is off or none can be made.
const wxFont* ObtainZoomFont(wxWindow* window) {
    ZoomState& s = State();
    if (s.offCheck.ZoomIsOff(GetZoomProfile())) return s.zoomFont.get();
    if (!s.defaultFont) GetDefaultDialogFont(window);
    if (s.zoomFont) return s.zoomFont.get();
    if (!CreateZoomFont(GetZoomType())) {
        if (std::optional<wxFont> user = CreateUserZoomFont()) {
            s.zoomFont = std::make_unique<wxFont>(*user);
            s.zoomDesc = *ReadUserZoomFont(GetZoomProfile());
        }
    }
    return s.zoomFont.get();
}

void GiveFont(wxWindow* window, const wxFont& font) {
    if (window->GetFont() != font) window->SetFont(font);
}

// wx nests controls inside static boxes and panels more often than dialog templates do, so the font goes
// down the whole tree of the window's own controls (never into other top-level windows).
void GiveFontToTree(wxWindow* window, const wxFont& font) {
    GiveFont(window, font);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) GiveFontToTree(child, font);
}

class ResizeDepthGuard {
public:
    ResizeDepthGuard() { ++State().resizeDepth; }
    ~ResizeDepthGuard() { --State().resizeDepth; }
};

wxRect ScaleRect(const wxRect& rect, double h, double v) {
    const ZoomRect r =
        ScaleZoomRect({rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(), rect.GetTop() + rect.GetHeight()},
                      h, v);
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

Profile* GetZoomProfile() { return QrServices::Default().zoomProfile.Get(); }

ZoomScreen GetZoomScreen() {
    if (const ZoomScreen* screen = QrServices::Default().zoomScreen.Get()) return *screen;
    const wxSize size = wxGetDisplaySize();
    return ZoomScreen{size.x, size.y, ScreenDpi()};
}

void ResetZoomStateForTesting() {
    State() = ZoomState{};
}

int GetZoomType() { return ReadZoomType(GetZoomProfile()); }
void SetZoomType(int type) { WriteZoomType(GetZoomProfile(), type); }
bool IsDefaultZoomFont() { return IsDefaultZoomFontIn(GetZoomProfile()); }
void SaveZoomFont(const ZoomFontDesc& desc) { SaveZoomFontTo(GetZoomProfile(), desc); }

// The point size of a font height: a negative height is the character height in pixels at the screen's
// resolution. wx takes a pixel size as the line height, so fonts are made by their point size.
static double ZoomFontPointSize(int height) { return ZoomFontPixelHeight(height) * 72.0 / ScreenDpi(); }

wxFont MakeZoomFont(const ZoomFontDesc& desc) {
    wxFontInfo info(ZoomFontPointSize(desc.height));
    info.Family(wxFONTFAMILY_SWISS).Weight(desc.weight).Italic(desc.italic);
    if (!desc.face.empty()) info.FaceName(desc.face);
    return wxFont(info);
}

std::optional<wxFont> CreateUserZoomFont() {
    std::optional<ZoomFontDesc> desc = ReadUserZoomFont(GetZoomProfile());
    if (!desc) return std::nullopt;
    wxFont font = MakeZoomFont(*desc);
    if (!font.IsOk()) return std::nullopt;
    return font;
}

const wxFont* GetDefaultDialogFont(wxWindow* window) {
    ZoomState& s = State();
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const DesktopFont desktop{gui.IsOk() ? gui.GetFractionalPointSize() : 10.0,
                              gui.IsOk() ? gui.GetFaceName().utf8_string() : std::string()};
    ZoomFontDesc desc = DefaultDialogFontDesc(desktop, ScreenDpi(), SystemLanguageId());
    if (window && dynamic_cast<wxDialog*>(window)) {
        const wxFont own = window->GetFont();
        if (own.IsOk() && own != wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT) && own.GetFractionalPointSize() > 0)
            desc.height = DefaultDialogFontHeight(own.GetFractionalPointSize(), ScreenDpi());  // lends its height
    }
    wxFont font = MakeZoomFont(desc);
    if (!font.IsOk()) return nullptr;
    s.defaultFont = std::make_unique<wxFont>(font);
    s.defaultDesc = desc;
    return s.defaultFont.get();
}

const ZoomFontDesc* GetZoomFontDesc() { return State().zoomFont ? &State().zoomDesc : nullptr; }

const ZoomFontDesc* GetDefaultDialogFontDesc() { return State().defaultFont ? &State().defaultDesc : nullptr; }

bool CreateZoomFont(int type) {
    ZoomState& s = State();
    if (!IsDefaultZoomFont()) return false;
    const double v = ZoomFactorV(type, GetZoomScreen().height, ScreenDpi());
    if (!s.defaultFont) return false;
    ZoomFontDesc desc = s.defaultDesc;
    desc.height = ZoomFontHeight(type, desc.height, v);
    wxFont font = MakeZoomFont(desc);
    if (!font.IsOk()) return false;
    s.zoomFont = std::make_unique<wxFont>(font);
    s.zoomDesc = desc;
    return true;
}

const wxFont* GetZoomFont(wxWindow* window) {
    ZoomState& s = State();
    if (s.offCheck.ZoomIsOff(GetZoomProfile())) return nullptr;
    return ObtainZoomFont(window);
}

void ApplyZoomFontToChildren(wxWindow* window, bool recursive) {
    if (!window) return;
    const wxFont* font = ObtainZoomFont(window);
    if (!font) return;
    GiveFont(window, *font);
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (recursive)
            ApplyZoomFontToChildren(child, true);
        else
            GiveFont(child, *font);
    }
}

bool CopyZoomFontHeight(wxFont& font) {
    const wxFont* zoom = ObtainZoomFont(nullptr);
    if (!zoom || !font.IsOk()) return false;
    font.SetFractionalPointSize(ZoomFontPointSize(State().zoomDesc.height));
    return true;
}

bool ReplaceWithZoomFont(wxFont& font) {
    const wxFont* zoom = ObtainZoomFont(nullptr);
    if (!zoom) return false;
    font = *zoom;
    return true;
}

int GetZoomResizeDepth() { return State().resizeDepth; }
double GetZoomFactorH() { return State().factorH; }
double GetZoomFactorV() { return State().factorV; }
double GetZoomRatioH() { return State().ratioH; }
double GetZoomRatioV() { return State().ratioV; }
int GetLastZoomScreenWidth() { return State().lastWidth; }
int GetLastZoomScreenHeight() { return State().lastHeight; }

void RescaleWindowForZoom(wxWindow* window, int previousType, int previousWidth, int previousHeight) {
    ResizeDepthGuard depth;
    ZoomState& s = State();
    const ZoomScreen screen = GetZoomScreen();
    s.lastWidth = screen.width;
    s.lastHeight = screen.height;
    const ZoomRescale r = ComputeZoomRescale(GetZoomType(), screen, previousType, previousWidth, previousHeight);
    s.factorH = r.hFactor;
    s.factorV = r.vFactor;
    s.ratioH = r.hRatio;
    s.ratioV = r.vRatio;
    if (!window || !r.apply) return;

    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (child->GetContainingSizer()) {
            // Laid out by a sizer: only a fixed minimum size is the window's own to scale.
            const wxSize min = child->GetMinSize();
            if (min.x > 0 || min.y > 0)
                child->SetMinSize(wxSize(min.x > 0 ? ZoomRound(min.x * r.hRatio) : min.x,
                                         min.y > 0 ? ZoomRound(min.y * r.vRatio) : min.y));
        } else {
            wxRect rect = child->GetRect();
            if (wxComboBox* combo = dynamic_cast<wxComboBox*>(child)) rect.height = combo->GetSize().y;
            child->SetSize(ScaleRect(rect, r.hRatio, r.vRatio));
        }
    }
    if (window->IsTopLevel()) {
        window->SetSize(ScaleRect(window->GetRect(), r.hRatio, r.vRatio));
    } else {
        const wxSize min = window->GetMinSize();
        if (min.x > 0 || min.y > 0)
            window->SetMinSize(wxSize(min.x > 0 ? ZoomRound(min.x * r.hRatio) : min.x,
                                      min.y > 0 ? ZoomRound(min.y * r.vRatio) : min.y));
    }
}

void ZoomWindow(wxWindow* window, int previousType, int previousWidth, int previousHeight) {
    if (!window) {
        RescaleWindowForZoom(nullptr, previousType, previousWidth, previousHeight);
        return;
    }
    const wxFont* zoom = ObtainZoomFont(window);
    const bool atDesignSize = previousWidth <= 0 && previousHeight <= 0;
    if (window->IsTopLevel() && window->GetSizer()) window->SetMinSize(wxDefaultSize);
    if (zoom && atDesignSize && window->IsTopLevel() && window->GetSizer()) {
        // The design size of a laid-out dialog is its size with the default dialog font.
        if (const wxFont* base = State().defaultFont.get()) {
            GiveFontToTree(window, *base);
            window->Fit();
        }
    }
    RescaleWindowForZoom(window, previousType, previousWidth, previousHeight);
    if (zoom) GiveFontToTree(window, *zoom);
    if (window->GetSizer()) {
        window->InvalidateBestSize();
        if (window->IsTopLevel()) {
            // Never smaller than the controls need with the zoom font.
            const wxSize best = window->GetBestSize();
            const wxSize now = window->GetSize();
            const wxSize size(std::max(best.x, now.x), std::max(best.y, now.y));
            window->SetMinSize(best);
            window->SetSize(size);
        }
        window->Layout();
    }
}
