// The display zoom applied to windows: the program-wide zoom state (default dialog font, zoom font,
// factors and ratios of the last rescale, resize depth; made afresh when another zoom profile or screen is
// put in the services) and the operations every dialog, page and view
// calls to follow the zoom. The arithmetic lives in common/zoom.h; this file only applies it.
//
// Dialogs lay out with sizers, so a rescale works on sizes, not on control positions: a dialog at its
// design size is first fitted with the default dialog font (the desktop's interface font), then enlarged by the zoom ratios,
// given the zoom font and laid out again; controls with a fixed minimum size get that size scaled.
//
// Interface thread only: the state has no lock.
#pragma once

#include <wx/font.h>
#include <wx/window.h>

#include <optional>

#include "common/zoom.h"

class wxTextCtrl;

class Profile;

// The profile that holds the "Zoom" section: the services' (QrServices::zoomProfile, the application's).
// Without one (no application object) the zoom type reads 0 and no user font exists, so the zoom is off.
Profile* GetZoomProfile();

// The screen the zoom computes with: the services' (QrServices::zoomScreen) when they hold one, else the
// real display.
ZoomScreen GetZoomScreen();

int GetZoomType();
void SetZoomType(int type);
bool IsDefaultZoomFont();
void SaveZoomFont(const ZoomFontDesc& desc);

// A font made from a zoom font description (pixel height |height|, weight, italic, face).
wxFont MakeZoomFont(const ZoomFontDesc& desc);

// The user's display font, or nothing when none is stored or it cannot be made.
std::optional<wxFont> CreateUserZoomFont();

// The default dialog font (made on first need and kept). A dialog whose own font was set explicitly
// (a font other than the system's default interface font) lends its height.
const wxFont* GetDefaultDialogFont(wxWindow* window);
const ZoomFontDesc* GetDefaultDialogFontDesc();

// Makes the zoom font of a type from the default dialog font; false when a user font takes precedence or
// there is no default font.
bool CreateZoomFont(int type);

// The description of the zoom font (null while there is none). Heights are kept here: a wx font reports
// its pixel size back through a point size, which may differ by a pixel.
const ZoomFontDesc* GetZoomFontDesc();

// The zoom font, made when the zoom is on and none exists yet; null while the zoom is off.
const wxFont* GetZoomFont(wxWindow* window);

// Gives every static text, check box, radio button and button of the window's tree (other top-level
// windows left out) at least the size its text needs in its font: a sizer's control gets that as its least
// size where a fixed least size was smaller, a control placed without a sizer grows. A one-line edit box
// of a fixed width is widened the same way to show its present value whole, and while the zoom is on every
// one-line edit box, choice and combo box is given the height a line of its present font needs in its frame
// (in a sizer it follows its font both ways). The caller lays the window out again.
void FitTextsToTheirText(wxWindow* window);

// The room a text of one or more lines takes in the control's own font (GTK's answer may still be that of
// the font the control had before, and for a label it may wrap it asks less than the widest line).
wxSize LinesExtent(const wxWindow& control, const wxString& text);

// Widens a one-line edit box of a fixed width (a least size in a sizer, else its own size) so that its
// present value shows whole in its font; it never narrows it. The caller lays the window out again.
void FitEditToItsValue(wxTextCtrl& edit);

// The height a one-line edit box needs for a line of its present font and the frame GTK's entry draws
// around it (measured once on a fresh edit box), the height an edit box made in that font has; it follows a
// font just given at once, where the toolkit's own measure of a shown entry may keep the old font's.
int EntryHeightForItsFont(wxTextCtrl& edit);

// The least size GTK asks for a control, apart from the size request wx hands it; 0 by 0 where the toolkit
// does not tell.
wxSize LeastSizeFromToolkit(wxWindow& control);
// The least length of a scrolled control: the least length GTK draws a scroll bar in (its buttons and the
// least length of its slider) and the thickness of a bar across it. A pane or edit given less lays its
// scroll bars out in a negative size (GTK complains).
int QrLeastScrolledLength(wxWindow* parent);

// Gives a spin button or spin control at least the size GTK needs for it (through its least size in a
// sizer, else its own size).
void FitSpinToToolkit(wxWindow& spin);

// The work area of the screen the window is on (the screen less its panels), no larger than the screen the
// zoom computes with (a test may inject a smaller one).
wxRect GetZoomWorkArea(const wxWindow* window);

// Centres a top-level window on the top-level window that owns it (the main window for a dialog of a
// report pane) and keeps it on the work area, no larger than that area.
void CentreOnOwnerWithinWorkArea(wxWindow* window);

// GTK measures a control in a new font only after the window system has applied it: once the events
// pending now have run, measures the window's tree again, fits its texts (FitTextsToTheirText), lets a
// top-level window grow to what its controls need (never past the screen's work area) and lays every
// level out again.
void FitTextsWhenFontsSettle(wxWindow* window);

// The same at once, before GTK lays the window out in the new font: check boxes and radio buttons are
// measured by their texts' extents in the font they have now, so none is given less room than GTK will need
// for it (FitTextsWhenFontsSettle measures the rest again once the font has taken).
void FitTextsNow(wxWindow* window);

// Gives the zoom font to the window and its direct children (with `recursive`, to the whole tree).
void ApplyZoomFontToChildren(wxWindow* window, bool recursive);

// Gives the font the zoom font's height, or makes it a copy of the zoom font; false without a zoom font.
bool CopyZoomFontHeight(wxFont& font);
bool ReplaceWithZoomFont(wxFont& font);

// Number of window rescales in progress; windows that lay out on their own size changes skip it meanwhile.
int GetZoomResizeDepth();

// The factors of the current zoom type on the current screen.
double GetZoomFactorH();
double GetZoomFactorV();
// The ratios of the last rescale, and the screen size it saw.
double GetZoomRatioH();
double GetZoomRatioV();
int GetLastZoomScreenWidth();
int GetLastZoomScreenHeight();
inline constexpr double kImageScalingThreshold = 1.25;

// Rescales a window from a previous zoom (previous type and screen size; sizes 0 = design size) to the
// current one; without a window only the ratios are computed and stored.
void RescaleWindowForZoom(wxWindow* window, int previousType, int previousWidth, int previousHeight);

// RescaleWindowForZoom, then the zoom font for the window and its controls, then a new layout. Dialogs
// and pages call it when they are initialised with previous type 0 and sizes 0.
void ZoomWindow(wxWindow* window, int previousType, int previousWidth, int previousHeight);
