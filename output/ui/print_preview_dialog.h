// The "Print Preview" window of a page journal: one page at a time, drawn as the printer draws it, with
// "&Previous", "&Next", the page number and Close; modal. The print dialog's Preview opens it
// (output/ui/printer_pages.h) with the printer's drawing of a page.
#pragma once

#include <cstddef>
#include <functional>

class wxBitmap;
class wxDialog;
class wxWindow;
struct QrPageJournal;

// A page of the journal as a picture the given number of pixels wide, drawn as the printer draws it.
using QrPagePicture = std::function<wxBitmap(size_t page, int width)>;
void QrShowJournalPreview(wxWindow* parent, const QrPageJournal& journal, const QrPagePicture& pagePicture);
// The preview window while it is open (null otherwise); for the window tests.
wxDialog* QrOpenJournalPreview();
// The page the open preview shows (0-based) and its picture.
size_t QrJournalPreviewPage();
