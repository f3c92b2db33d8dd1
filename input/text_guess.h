// First look at a new text data file: its encoding, its delimiter, the lines before its field names and
// whether it has a field-name line, guessed from the start of the file (the first 64 KB) as a user of the
// definition dialog would choose them. The column detection of the record engine then finds the columns
// and their kinds.
//
// The guess follows what most lines say: the delimiter is the one that splits most lines into the same
// number of fields; lines before the table that do not fit it (a comment, a title) are skipped; a stray
// line before the field names (a line of counts) is skipped too, and a first line with text where every
// later line has numbers is taken as the field names. Each such decision is written down as a note for
// the user.
//
// Pure functions: safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/text_record_engine.h"

struct CTextLayoutGuess {
    uint32_t encoding = 3;  // the definition's encoding index (3: UTF-8)
    char32_t delimiter = U',';
    size_t delimiterSlot = 0;  // the definition's slot of the delimiter (comma, semicolon, space, tab, other)
    bool blanksAsOne = false;  // the blank delimits: a run of blanks is one delimiter
    bool text = true;          // false when the start holds NUL or many control bytes (binary data)
    bool empty = false;        // the file holds nothing but blanks and line ends
    // Lines (0-based, as the record index counts them) before the field names that are not part of the
    // table; the field-name line, when there is one, is the first line not listed.
    std::vector<uint32_t> skippedLines;
    bool header = true;  // the first line not skipped holds the field names
    size_t fields = 0;   // fields of the lines that agree on the delimiter
    // What the guess decided that a user would not expect (skipped lines, a field-name line found after a
    // stray line), one sentence each.
    std::vector<std::string> notes;
    // Why the file is read as Windows-1252 (the lines that are not UTF-8); empty for any other encoding.
    std::string encodingNote;
};

// Guesses from the first 64 KB of the file (a file that cannot be opened gives the default guess, and its
// reader then names the reason).
// `decimalComma`: the comma is the decimal symbol, so a semicolon wins a tie with it. `skip`: lines the user
// said stand before the field-name line; they take no part, and no further line is skipped before the names.
CTextLayoutGuess QrGuessTextLayout(const std::string& path, bool decimalComma, int skip = 0);
// The same from the file's first bytes; `whole` tells whether they are all of it (else the last line may
// be cut and is left out).
CTextLayoutGuess QrGuessTextLayoutOfStart(std::string start, bool whole, bool decimalComma, int skip = 0);

// Whether a text is a value rather than a name: digits with at most signs, separators and blanks around
// them (numbers, dates, times, amounts).
bool QrLooksLikeValue(const std::string& text);

// The notes of the detection for the user: records with more or fewer fields than the field-name line
// (none when all agree), and date columns read as text because some of their values are no valid dates.
std::vector<std::string> QrRaggedRecordsNotes(const CTextRecordEngine::CRaggedRecords& ragged);
std::string QrInvalidDatesNote(const std::string& column, const CTextRecordEngine::CInvalidDates& dates);
