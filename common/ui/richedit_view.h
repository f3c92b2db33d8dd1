// The report panes' window: a read-only, word-wrapping wxStyledTextCtrl that shows a ReportText and follows its
// changes (COrvRichEditCtrl), and the view that hosts it over its whole client area (COrvRichEditView).
//
// The control gives every attribute combination it meets one widget style (all in the report font), sets
// the model's tab stops on every line, freezes while the model's redraw lock is held, and keeps the first
// visible line where it was when ranges are restyled. Positions are the model's UTF-8 byte offsets, which
// are the widget's own.
//
// The view turns the control's mouse events into the hooks that report panes override (OnLeftButtonUp,
// OnLeftDoubleClick, OnRightButtonUp), keeps a focus flag, shows the find dialog and the context menu, and
// is the CQrRichTextPane through which the print targets write into it.
//
// Interface thread only.
#pragma once

#include <wx/fdrepdlg.h>
#include <wx/fontdata.h>
#include <wx/panel.h>
#include <wx/stc/stc.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "common/richtext_model.h"
#include "common/richtext_pane.h"

class COrvRichEditCtrl : public wxStyledTextCtrl, public ReportTextObserver {
public:
    COrvRichEditCtrl(wxWindow* parent, wxWindowID id, ReportText& text);
    ~COrvRichEditCtrl() override;

    ReportText& GetReportText() { return m_text; }

    // The widget style of an attribute combination (made on first use; the first one is reused once the
    // widget has no free style left).
    int StyleOf(const QrTextAttr& attr);
    // Copies the widget's selection into the model (before a command reads it).
    void SyncSelectionFromWidget();
    // Tab stops in pixels for the screen's resolution.
    static int TwipsToPixels(uint32_t twips);

    // ReportTextObserver
    void OnTextReplaced() override;
    void OnFontChanged() override;
    void OnStyleChanged(size_t start, size_t end) override;
    void OnSelectionChanged() override;
    void OnRedrawLock(bool locked) override;

    // Number of widget styles in use.
    size_t StyleCount() const { return m_styles.size(); }
    int GetFreezeCount() const { return m_frozen; }

private:
    void ApplyFontToStyles();
    void DefineStyle(int style, const QrTextAttr& attr);
    void StyleRange(size_t start, size_t end);
    // The default tab, and with perLine the tab stops of every line.
    void ApplyTabStops(bool perLine);

    ReportText& m_text;
    std::unordered_map<uint64_t, int> m_styles;
    int m_nextStyle = 0;
    int m_frozen = 0;
};

// One mouse event of the control as the view's hooks see it.
struct COrvRichEditMouseEvent {
    wxPoint point;       // client coordinates of the control
    long position = -1;  // text position under the point (-1: none)
    bool shift = false;
    bool control = false;
    bool rightButton = false;
};

class COrvRichEditView : public wxPanel, public CQrRichTextPane {
public:
    enum { IDC_RICHEDIT = 101 };

    COrvRichEditView(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~COrvRichEditView() override;

    COrvRichEditCtrl* GetRichEditCtrl() { return m_ctrl; }

    // CQrRichTextPane
    ReportText& GetReportText() override { return m_text; }
    void SetRedraw(bool on) override;
    void ApplyReportFont(const std::string& face, int sizeTenths, uint32_t effects) override;
    void ScrollCaretIntoView() override;

    // Hooks of the report panes.
    virtual void OnTextNotFound();
    virtual void ApplyFontDialog(const wxFontData& data);
    virtual void OnLeftDoubleClick(const COrvRichEditMouseEvent&) {}
    virtual void OnRightButtonUp(const COrvRichEditMouseEvent&) {}
    virtual void OnLeftButtonUp(const COrvRichEditMouseEvent&) {}

    // Shows the view's pop-up menu at the event's point unless Shift or Ctrl is held; answers whether it
    // was shown.
    bool TrackContextMenu(const COrvRichEditMouseEvent& event, int menuId, int submenu);

    // Opens (or activates) the modeless find dialog with the selected text; a failure beeps.
    void ShowFindDialog();
    // The find dialog's title and where it opens (a pane of a report window names its own).
    virtual wxString FindDialogTitle() const { return "Find"; }
    virtual wxPoint FindDialogPosition() const { return wxDefaultPosition; }
    // Finds the text from the selection on, with one wrap (the find dialog's find-next).
    bool FindAndSelect(const std::string& text, bool report, bool matchCase, bool wholeWord);
    // Runs OnLeftDoubleClick at the caret once the current event is done.
    void PostDoubleClick();
    void CopySelection();
    void SelectAll();
    // Copies the whole text, keeping the selection and the first visible line.
    void CopyAllText();
    // The font dialog on the control's default format; OK applies it under the wait cursor.
    void OnChooseFont();
    bool HasControlFocus() const { return m_bFocus; }
    wxFindReplaceDialog* GetFindDialog() const { return m_findDialog; }

private:
    COrvRichEditMouseEvent MakeEvent(const wxMouseEvent& event, bool right) const;
    void OnFind(wxFindDialogEvent& event);

    ReportText m_text;
    COrvRichEditCtrl* m_ctrl = nullptr;
    bool m_bFocus = false;
    wxFindReplaceDialog* m_findDialog = nullptr;
    wxFindReplaceData m_findData;
};
