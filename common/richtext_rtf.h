// The RTF of the report panes and report files: the document header that the print targets write, a reader
// for exactly what they write, and a writer from the styled-text model.
//
// The reader knows the header (\rtf1 \ansi \deff \deftab, the font table with \fN, the family words, \fprqN
// \fcharsetN and the form "{\f3\f Face;}", the colour table), the paragraph and character words (\ltrpar
// \pard \txN \ltrch \rtlch \plain \b \b0 \i \i0 \ul \ul0 \ulnone \cfN \highlightN \fN \fsN \par \line \tab
// \page), the escapes \\ \{ \}, \'hh (a Windows-1252 byte) and \uN (with \ucN fallback characters). Raw bytes
// above 127 are read as UTF-8 where they form it, else as Windows-1252. Unknown control words are skipped,
// groups of unknown destinations ({\* ...}, \info, \stylesheet, \pict, ...) are left out, an unbalanced
// closing brace ends the text, and no input makes it crash.
//
// The writer writes characters outside ASCII as \uN? so that every RTF reader shows them right; ASCII text
// is written unchanged except for the escapes.
//
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/richtext_model.h"

// What goes into the header of a report RTF document.
struct QrRtfHeader {
    // false: the header of the report panes (font 3 "MS Serif", colour 1 light grey 224); true: the header
    // of report files (font 3 the report font, colour 1 grey 192, then the base font code "\f3\fsN " after
    // the direction). Every font-table entry names its family (QrRtfFontFamily), so that other readers
    // substitute a font of the same kind when the face is not installed.
    bool file = false;
    std::string face;                      // the report font (file header)
    int fontSizeTenths = 100;              // the report font size in tenths of a point (file header)
    QrRgbColour grey = QrRgb(128, 128, 128);  // colour 3: the grey text colour
    std::vector<uint32_t> tabStops;        // twips; written only for 1 to 31 stops
    // The direction code: " \ltrch" for left to right, " \rtlch" for right to left (panes), nothing when
    // right-to-left output is asked but not available.
    enum class Direction { LeftToRight, RightToLeft, None } direction = Direction::LeftToRight;
};

// The family words of a font-table entry for a face, judged by its name: "\ftech" (symbol faces),
// "\fmodern\fprq1" (fixed pitch), "\fswiss\fprq2" (sans serif), "\froman\fprq2" (serif),
// "\fscript\fprq2" (script), else "\fnil" (unknown, the reader's default face).
std::string QrRtfFontFamily(std::string_view face);
// The header text, byte for byte as the print targets write it.
std::string QrRtfHeaderText(const QrRtfHeader& header);
// The base font code of report files: "\f3\fs%d " with the size in half points (tenths / 5, rounded down).
std::string QrRtfBaseFontCode(int fontSizeTenths);
// The colour numbers of the header: 0 automatic, 1 light grey, 2 dark red, 3 the grey, 4 dark green,
// 5 orange.
std::vector<QrRgbColour> QrRtfColourTable(bool file, QrRgbColour grey);

// The grey of the panes: the grey-text colour, or, when it equals the window colour, the mean of the
// window-text and window colours channel by channel.
QrRgbColour QrRtfGrey(QrRgbColour greyText, QrRgbColour window, QrRgbColour windowText);

// Appends text with every character outside ASCII written as \uN? (code points above U+FFFF as a surrogate
// pair of two such escapes). ASCII passes unchanged.
void QrRtfAppendUnicodeEscaped(std::string& out, std::string_view text);
std::string QrRtfUnicodeEscaped(std::string_view text);

class RtfSubsetReader {
public:
    // Reads an RTF text into content (text, runs, tab stops, font of the body).
    static ReportTextContent Parse(std::string_view rtf);
};

struct QrRtfWriteOptions {
    QrRtfHeader header;
};

class RtfWriter {
public:
    // The model's text and runs as an RTF document with the given header; the colour table is the header's
    // with every further colour of the text appended.
    static std::string Write(const ReportText& text, const QrRtfWriteOptions& options = {});
    // The texts one after the other (null entries left out) in one document with the given header.
    static std::string WriteDocument(const QrRtfHeader& header, const std::vector<const ReportText*>& texts);
    // The body only (runs and text, no header or closing brace), appended to out; colours are looked up in
    // (and added to) the table. plainSuffix follows every "\plain" (the base font code of report files;
    // empty: "\plain " alone).
    static void WriteBody(std::string& out, const ReportText& text, std::vector<QrRgbColour>& colours,
                          const std::string& plainSuffix = {});
};
