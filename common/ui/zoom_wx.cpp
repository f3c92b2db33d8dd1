#include "common/ui/zoom_wx.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "common/ui/toolkit_entry.h"
#include "common/ui/ui_services.h"
#include "common/zoom_profile.h"

namespace {

// What the zoom state was made under: the zoom profile and screen put in the services (each slot's change
// count) and that screen's size and resolution.
struct ZoomSource {
    unsigned profileChanges = 0;
    unsigned screenChanges = 0;
    ZoomScreen screen{};
    bool operator==(const ZoomSource& other) const {
        return profileChanges == other.profileChanges && screenChanges == other.screenChanges &&
               screen.width == other.screen.width && screen.height == other.screen.height &&
               screen.dpi == other.screen.dpi;
    }
};

ZoomSource CurrentZoomSource() {
    const QrUiServices& services = QrUiServices::Process();
    ZoomSource source{services.zoomProfile.Changes(), services.zoomScreen.Changes()};
    if (const ZoomScreen* screen = services.zoomScreen.Get()) source.screen = *screen;
    return source;
}

struct ZoomState {
    ZoomSource source;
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
    CZoomOffCheck offCheck;
};

// The fonts, factors and zoom-off check are made afresh once another zoom profile or screen is put in the
// services (or the screen there changes): they were made from the earlier one. A rescale under way keeps
// its depth.
ZoomState& State() {
    static ZoomState state;
    const ZoomSource source = CurrentZoomSource();
    if (!(state.source == source)) {
        const int depth = state.resizeDepth;
        state = ZoomState{};
        state.source = source;
        state.resizeDepth = depth;
    }
    return state;
}

int ScreenDpi() {
    ZoomState& s = State();
    if (const ZoomScreen* screen = QrUiServices::Process().zoomScreen.Get()) return screen->dpi;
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

void InvalidateBestSizes(wxWindow* window) {
    window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) InvalidateBestSizes(child);
}

void LayoutTree(wxWindow* window) {
    if (window->GetSizer()) window->Layout();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) LayoutTree(child);
    if (window->GetSizer() && dynamic_cast<wxScrollHelperBase*>(window)) window->FitInside();
}

void SettleTexts(wxWindow* window) {
    InvalidateBestSizes(window);
    FitTextsToTheirText(window);
    if (window->IsTopLevel() && window->GetSizer()) {
        const wxSize best = window->GetBestSize();
        const wxSize now = window->GetSize();
        const wxRect area = GetZoomWorkArea(window);
        const wxSize size(std::min(std::max(best.x, now.x), area.width),
                          std::min(std::max(best.y, now.y), area.height));
        if (size != now) {
            // Grown: centred on its owner again, and kept on the work area.
            window->SetMinSize(wxSize(std::min(best.x, area.width), std::min(best.y, area.height)));
            window->SetSize(size);
            CentreOnOwnerWithinWorkArea(window);
        }
    }
    LayoutTree(window);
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

Profile* GetZoomProfile() {
    return QrUiServices::Process().zoomProfile.Get();
}

ZoomScreen GetZoomScreen() {
    if (const ZoomScreen* screen = QrUiServices::Process().zoomScreen.Get()) return *screen;
    const wxSize size = wxGetDisplaySize();
    return ZoomScreen{size.x, size.y, ScreenDpi()};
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

namespace {

// The least room an edit box needs around its value: GTK's entry draws its frame and padding (18 pixels
// in its usual themes) around the area its text is shown in, and the caret takes a pixel past the text.
constexpr int kEditValueMargin = 20;
constexpr int kEditCaretWidth = 2;

}  // namespace

void FitEditToItsValue(wxTextCtrl& edit) {
    if (edit.IsMultiLine() || edit.GetValue().empty()) return;
    const int text = edit.GetTextExtent(edit.GetValue()).x;
    const int needed = std::max(edit.GetSizeFromTextSize(text + kEditCaretWidth).x, text + kEditValueMargin);
    if (edit.GetContainingSizer()) {
        const wxSize min = edit.GetMinSize();
        if (min.x > 0 && min.x < needed) edit.SetMinSize(wxSize(needed, min.y));
    } else if (edit.GetSize().x < needed) {
        edit.SetSize(wxSize(needed, edit.GetSize().y));
    }
}

namespace {

// The room GTK's choice and button frames take around one line of text.
constexpr int kChoiceFrameHeight = 16;
constexpr int kButtonFrame = 10;

// Grows a control to at least the given size: through its minimum in a sizer, else itself.
void GrowTo(wxWindow& control, const wxSize& needed) {
    if (control.GetContainingSizer()) {
        const wxSize min = control.GetMinSize();
        if (min.x < needed.x || min.y < needed.y)
            control.SetMinSize(wxSize(needed.x > 0 ? std::max(min.x, needed.x) : min.x,
                                      needed.y > 0 ? std::max(min.y, needed.y) : min.y));
    } else {
        const wxSize size = control.GetSize();
        if (size.x < needed.x || size.y < needed.y)
            control.SetSize(wxSize(std::max(size.x, needed.x), std::max(size.y, needed.y)));
    }
}

int EntryFrameHeight(wxWindow* window);

// The heights choices and edit boxes had before a zoom first raised them, by control (dropped when it goes).
std::unordered_map<const wxWindow*, int>& DesignHeights() {
    static std::unordered_map<const wxWindow*, int> heights;
    return heights;
}

// Gives a control at least the height its font needs. In a sizer the control follows its font both ways: a
// least height raised for a larger font comes back down for a smaller one, never below the design height
// it had before a zoom first raised it.
void FollowFontHeight(wxWindow& control, int needed, int design) {
    if (!control.GetContainingSizer()) {
        GrowTo(control, wxSize(-1, needed));
        return;
    }
    auto& designs = DesignHeights();
    const auto known = designs.find(&control);
    const wxSize min = control.GetMinSize();
    if (known == designs.end()) {
        if (min.y >= needed) return;
        designs.emplace(&control, design);
        control.Bind(wxEVT_DESTROY, [&control](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == &control) DesignHeights().erase(&control);
        });
        control.SetMinSize(wxSize(min.x, std::max(design, needed)));
        return;
    }
    const int height = std::max(known->second, needed);
    if (height != min.y) control.SetMinSize(wxSize(min.x, height));
}

// A choice (or a combo box) as high as a line of its font needs: GTK keeps the height it measured in the
// font it had before a zoom. A list box drawn by wx (an owner-drawn combo) draws its value in an entry's
// frame.
void FitChoiceToItsFont(wxWindow& choice) {
    const int frame = wxDynamicCast(&choice, wxComboCtrl) ? EntryFrameHeight(&choice) : kChoiceFrameHeight;
    FollowFontHeight(choice, choice.GetTextExtent("Xy").y + frame,
                     std::max(choice.GetMinSize().y, choice.GetSize().y));
}

// A one-line edit box as high as a line of its present (zoom) font and GTK's frame around it need, as one
// made in that font is: one laid out in an earlier, smaller font draws its value and frame cramped, one kept
// from a larger font stands out.
void FitEditToItsFont(wxTextCtrl& edit) {
    // With the zoom off the window keeps the sizes wx laid it out at.
    if (edit.IsMultiLine() || State().offCheck.ZoomIsOff(GetZoomProfile())) return;
    const int needed = EntryHeightForItsFont(edit);
    // (A least height of its own is kept as the floor; without one the edit follows its font alone.)
    if (needed > 0) FollowFontHeight(edit, needed, edit.GetMinSize().y);
}

// A small button sized to its text (one made to fit its text exactly) likewise keeps its earlier size.
void FitSmallButtonToItsText(wxButton& button) {
    if (!button.HasFlag(wxBU_EXACTFIT) || button.GetLabelText().empty() || wxDynamicCast(&button, wxBitmapButton))
        return;
    const wxSize extent = button.GetTextExtent(button.GetLabelText());
    GrowTo(button, wxSize(extent.x + kButtonFrame, extent.y + kButtonFrame));
}

}  // namespace

namespace {

// The least and natural sizes GTK asks for a control in its present font and theme; false where the toolkit
// does not tell (looked up at run time, so this file needs no toolkit headers). wx hands GTK the size it
// last gave a control as the control's size request, and GTK's measure returns that request where it is
// larger, so the request is lifted while the control is measured.
bool SizesFromToolkit(wxWindow& control, wxSize& least, wxSize& natural) {
    using SizeRequest = void (*)(void* widget, int* width, int* height);
    using SetSizeRequest = void (*)(void* widget, int width, int height);
    static const auto getRequest = QrToolkitEntry<SizeRequest>("gtk_widget_get_size_request");
    static const auto setRequest = QrToolkitEntry<SetSizeRequest>("gtk_widget_set_size_request");
    static const auto preferredWidth = QrToolkitEntry<SizeRequest>("gtk_widget_get_preferred_width");
    static const auto preferredHeight = QrToolkitEntry<SizeRequest>("gtk_widget_get_preferred_height");
    void* widget = control.GetHandle();
    if (!getRequest || !setRequest || !preferredWidth || !preferredHeight || !widget) return false;
    int width = -1, height = -1;
    getRequest(widget, &width, &height);
    setRequest(widget, -1, -1);
    preferredWidth(widget, &least.x, &natural.x);
    preferredHeight(widget, &least.y, &natural.y);
    setRequest(widget, width, height);
    return true;
}

// The room an entry takes above and below a line of its font (GTK's frame and padding), measured once on
// a fresh edit box by its best size. (GTK's own measure of an entry is no guide: it answers its theme's
// least height for small fonts, which an edit box made in such a font is not given and does not need, and
// for one already shown in a font just given it may still answer the old font's height.)
int EntryFrameHeight(wxWindow* window) {
    static int frame = -1;
    if (frame >= 0) return frame;
    wxWindow* top = wxGetTopLevelParent(window);
    auto* probe = new wxTextCtrl(top ? top : window, wxID_ANY, "X");
    probe->Hide();
    const int best = probe->GetBestSize().y;
    const int line = probe->GetTextExtent("Xy").y;
    probe->Destroy();
    frame = std::max(best - line, 0);
    return frame;
}

}  // namespace

int EntryHeightForItsFont(wxTextCtrl& edit) { return edit.GetTextExtent("Xy").y + EntryFrameHeight(&edit); }

namespace {

// What a check box or radio button takes beside its text (its mark and the room around both), measured
// once on a fresh control of each kind in the default font: GTK measures a fresh control in its present
// style at once.
struct IndicatorRoom {
    wxSize beside;  // added to the text's extent
    wxSize least;   // the control's size with a one-letter text
};

IndicatorRoom MeasureIndicatorRoom(wxWindow* parent, bool radio) {
    wxWindow* probe = radio ? static_cast<wxWindow*>(new wxRadioButton(parent, wxID_ANY, "X"))
                            : static_cast<wxWindow*>(new wxCheckBox(parent, wxID_ANY, "X"));
    probe->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    probe->Hide();
    const wxSize best = probe->GetBestSize();
    const wxSize text = probe->GetTextExtent("X");
    probe->Destroy();
    return {wxSize(std::max(0, best.x - text.x), std::max(0, best.y - text.y)), best};
}

// The size a check box or radio button needs for its text in the font it has now. GTK measures a control
// in a font just given only after the window system has applied it, and lays it out before that at the
// size it had: a check box kept at the old font's size is allocated less than GTK then needs.
wxSize IndicatorControlNeed(wxWindow& control, bool radio) {
    static std::optional<IndicatorRoom> rooms[2];
    std::optional<IndicatorRoom>& room = rooms[radio ? 1 : 0];
    if (!room) room = MeasureIndicatorRoom(wxGetTopLevelParent(&control), radio);
    const wxSize text = control.GetTextExtent(wxControl::RemoveMnemonics(control.GetLabel()));
    return wxSize(std::max(room->least.x, text.x + room->beside.x), std::max(room->least.y, text.y + room->beside.y));
}

}  // namespace

wxSize LeastSizeFromToolkit(wxWindow& control) {
    wxSize least, natural;
    return SizesFromToolkit(control, least, natural) ? least : wxSize(0, 0);
}

int QrLeastScrolledLength(wxWindow* parent) {
    auto* probe = new wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    const wxSize bar = probe->GetBestSize();
    probe->Destroy();
    // The bars of a scrolled window (a list's, a pane's) as GTK draws them there, with its theme's rules for
    // bars within a scrolled window: a bar shown beside the contents (not laid over them) is thicker by the
    // line between them.
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void* instance, unsigned long type);
    using Child = void* (*)(void* scrolled);
    using Overlay = void (*)(void* scrolled, int overlay);
    using Preferred = void (*)(void* widget, int* least, int* natural);
    static const auto scrolledType = QrToolkitEntry<TypeOf>("gtk_scrolled_window_get_type");
    static const auto isA = QrToolkitEntry<IsA>("g_type_check_instance_is_a");
    static const auto setOverlay = QrToolkitEntry<Overlay>("gtk_scrolled_window_set_overlay_scrolling");
    static const auto vertical = QrToolkitEntry<Child>("gtk_scrolled_window_get_vscrollbar");
    static const auto horizontal = QrToolkitEntry<Child>("gtk_scrolled_window_get_hscrollbar");
    static const auto preferredWidth = QrToolkitEntry<Preferred>("gtk_widget_get_preferred_width");
    static const auto preferredHeight = QrToolkitEntry<Preferred>("gtk_widget_get_preferred_height");
    int along = 0, across = 0;
    auto* scrolled = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 200),
                                          wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB);
    void* widget = scrolled->GetHandle();
    if (widget && scrolledType && isA && isA(widget, scrolledType()) && setOverlay && vertical && horizontal &&
        preferredWidth && preferredHeight) {
        setOverlay(widget, 0);
        void* vbar = vertical(widget);
        void* hbar = horizontal(widget);
        int least = 0, natural = 0;
        if (vbar) {
            preferredHeight(vbar, &least, &natural);
            along = std::max(along, least);
            preferredWidth(vbar, &least, &natural);
            across = std::max(across, least);
        }
        if (hbar) {
            preferredWidth(hbar, &least, &natural);
            along = std::max(along, least);
            preferredHeight(hbar, &least, &natural);
            across = std::max(across, least);
        }
    }
    scrolled->Destroy();
    return std::max(bar.x, along) + std::max(bar.y, across);
}

void FitSpinToToolkit(wxWindow& spin) {
    // A spin control given a fixed size, or one a zoom's scaling of that size made smaller, leaves its edit
    // less than GTK's least size: GTK then complains at every measure.
    const wxSize least = LeastSizeFromToolkit(spin);
    GrowTo(spin, wxSize(least.x > 0 ? least.x : -1, least.y > 0 ? least.y : -1));
}

wxSize LinesExtent(const wxWindow& control, const wxString& text) {
    wxSize extent(0, 0);
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        const wxSize size = control.GetTextExtent(line.empty() ? wxString(" ") : line);
        extent.x = std::max(extent.x, line.empty() ? 0 : size.x);
        extent.y += size.y;
    }
    return extent;
}

void FitTextsToTheirText(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (wxDynamicCast(child, wxSpinButton) || wxDynamicCast(child, wxSpinCtrl)) FitSpinToToolkit(*child);
        if (auto* edit = wxDynamicCast(child, wxTextCtrl)) {
            FitEditToItsValue(*edit);
            FitEditToItsFont(*edit);
        }
        if (wxDynamicCast(child, wxChoice) || wxDynamicCast(child, wxComboBox) ||
            wxDynamicCast(child, wxComboCtrl))
            FitChoiceToItsFont(*child);
        if (auto* button = wxDynamicCast(child, wxButton)) FitSmallButtonToItsText(*button);
        const bool showsText = wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox) ||
                               wxDynamicCast(child, wxRadioButton) || wxDynamicCast(child, wxButton);
        if (showsText && !child->GetLabel().empty()) {
            child->InvalidateBestSize();
            wxSize best = child->GetBestSize();
            // Until GTK has applied the new font it still answers the old font's size: the sizer takes the
            // size measured here in the control's font instead (the next measure, once the font has settled,
            // asks GTK again).
            // (A text cut short with an ellipsis keeps the width it was given.)
            if (wxDynamicCast(child, wxStaticText) && !child->HasFlag(wxST_ELLIPSIZE_MASK)) {
                best.IncTo(LinesExtent(*child, wxControl::RemoveMnemonics(child->GetLabel())));
                child->CacheBestSize(best);
            } else if (wxDynamicCast(child, wxCheckBox) || wxDynamicCast(child, wxRadioButton)) {
                best.IncTo(IndicatorControlNeed(*child, wxDynamicCast(child, wxRadioButton) != nullptr));
                child->CacheBestSize(best);
            }
            if (child->GetContainingSizer()) {
                const wxSize min = child->GetMinSize();
                if ((min.x > 0 && min.x < best.x) || (min.y > 0 && min.y < best.y))
                    child->SetMinSize(wxSize(min.x > 0 ? std::max(min.x, best.x) : min.x,
                                             min.y > 0 ? std::max(min.y, best.y) : min.y));
            } else {
                const wxSize size = child->GetSize();
                if (size.x < best.x || size.y < best.y)
                    child->SetSize(wxSize(std::max(size.x, best.x), std::max(size.y, best.y)));
            }
        }
        FitTextsToTheirText(child);
    }
}

wxRect GetZoomWorkArea(const wxWindow* window) {
    wxRect area =
        wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(window)))).GetClientArea();
    const ZoomScreen screen = GetZoomScreen();
    if (screen.width > 0) area.width = std::min(area.width, screen.width);
    if (screen.height > 0) area.height = std::min(area.height, screen.height);
    return area;
}

void CentreOnOwnerWithinWorkArea(wxWindow* window) {
    if (!window || !window->IsTopLevel()) return;
    const wxRect area = GetZoomWorkArea(window);
    wxRect rect = window->GetRect();
    if (rect.width > area.width || rect.height > area.height) {
        rect.width = std::min(rect.width, area.width);
        rect.height = std::min(rect.height, area.height);
        window->SetSize(rect.GetSize());
    }
    wxWindow* owner = window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr;
    const wxRect around = owner && owner->IsShown() ? owner->GetScreenRect() : area;
    rect.x = around.x + (around.width - rect.width) / 2;
    rect.y = around.y + (around.height - rect.height) / 2;
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    window->Move(rect.GetPosition());
}

void FitTextsNow(wxWindow* window) {
    if (window) SettleTexts(window);
}

void FitTextsWhenFontsSettle(wxWindow* window) {
    if (!window) return;
    wxWeakRef<wxWindow> ref(window);
    window->CallAfter([ref] {
        if (ref) SettleTexts(ref.get());
    });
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
// The factors of the zoom in force on this screen, not of the last rescale: a window made before any rescale
// (while a start's message box or a file chooser is up) is drawn at the zoom of its moment.
double GetZoomFactorH() {
    const ZoomScreen screen = GetZoomScreen();
    return ZoomFactorH(GetZoomType(), screen.width, screen.dpi);
}
double GetZoomFactorV() {
    const ZoomScreen screen = GetZoomScreen();
    return ZoomFactorV(GetZoomType(), screen.height, screen.dpi);
}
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
    s.ratioH = r.hRatio;
    s.ratioV = r.vRatio;
    if (!window || !r.apply) return;

    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (child->GetContainingSizer()) {
            // Laid out by a sizer: only a fixed minimum size is the window's own to scale.
            const wxSize min = child->GetMinSize();
            wxSize scaled(min.x > 0 ? ZoomRound(min.x * r.hRatio) : min.x,
                          min.y > 0 ? ZoomRound(min.y * r.vRatio) : min.y);
            // A spin control's least size is GTK's own (its arrows do not shrink with the font): a smaller
            // font never takes it below that.
            if (wxDynamicCast(child, wxSpinButton) || wxDynamicCast(child, wxSpinCtrl)) scaled.IncTo(min);
            if (min.x > 0 || min.y > 0) child->SetMinSize(scaled);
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
    // Every control measures its text anew in the font it has now: a size a control kept from the old
    // font would cut its text, and a scaled size may be short of the text by a rounding.
    InvalidateBestSizes(window);
    FitTextsToTheirText(window);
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
    FitTextsWhenFontsSettle(window);
}
