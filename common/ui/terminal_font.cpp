/*
 * Derives a fixed-pitch font from a base font's size and keeps one shared instance in a
 * function-local slot. The first request fills the slot, and the wxModule's OnExit empties it, so
 * the font does not wait for static destruction, which comes after the toolkit has shut down.
 */
#include "common/ui/terminal_font.h"

#include <memory>

#include <wx/module.h>
#include <wx/settings.h>

namespace {

wxFontInfo TerminalFontInfo(const wxFont& iconTitleFont) {
    const wxFont base = iconTitleFont.IsOk() ? iconTitleFont : *wxNORMAL_FONT;
    // A base font with a pixel height but no positive point size passes its pixel size on;
    // otherwise the point size counts, so 10 points stay 10.
    wxFontInfo info = base.GetPixelSize().y > 0 && base.GetPointSize() <= 0 ? wxFontInfo(base.GetPixelSize())
                                                                            : wxFontInfo(base.GetPointSize());
    return info.Family(wxFONTFAMILY_TELETYPE).FaceName("Monospace").Weight(wxFONTWEIGHT_NORMAL);
}

std::unique_ptr<CQrTerminalFont>& TerminalFontSlot() {
    static std::unique_ptr<CQrTerminalFont> font;
    return font;
}

// Deletes the program's terminal font while the toolkit still runs, before its font system is torn down.
class CQrTerminalFontModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override { TerminalFontSlot().reset(); }

private:
    wxDECLARE_DYNAMIC_CLASS(CQrTerminalFontModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(CQrTerminalFontModule, wxModule);

}  // namespace

CQrTerminalFont::CQrTerminalFont(const wxFont& iconTitleFont) : wxFont(TerminalFontInfo(iconTitleFont)) {}

CQrTerminalFont::CQrTerminalFont() : CQrTerminalFont(wxSystemSettings::GetFont(wxSYS_ICONTITLE_FONT)) {}

const CQrTerminalFont& QrGetTerminalFont() {
    auto& font = TerminalFontSlot();
    if (!font) font = std::make_unique<CQrTerminalFont>();
    return *font;
}
