// A new text file's definition as the program proposes it: the layout guessed from the file's start (its
// encoding, delimiter, the lines before the table and the field-name line) made into a delimited
// definition, whose columns and their kinds the record engine's detection then finds. The application's
// "Text Data File" dialog opens a new definition with this proposal and the driver reads a file by it, so
// both read the same file the same way.
//
// Pure functions over the settings they are given; the detection reads the file through its own record
// engine, reports its progress through `ui` and reads numbers and dates by the calling thread's regional
// settings (QrRegional), so it runs on the thread the document's run settings are bound to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/ascii_settings.h"
#include "input/text_detect_review.h"
#include "input/text_guess.h"

class CTextReaderUi;
class CTextRecordEngine;

// A delimited definition with the guess's delimiter, encoding and blanks, no columns yet.
std::unique_ptr<C_ASCII_File_Settings> QrGuessedDefinition(const CTextLayoutGuess& guess);

struct CNewDefinitionDetection {
    enum Outcome {
        kDetected,  // the definition has its columns, names and kinds
        kNoRecords,  // the file holds no record after its field names (or no line at all)
        kLimit,      // a record has more columns than the program can read; `limitText` says so
        kFailed,     // no columns were found (also after a cancel during the column detection)
    };
    Outcome outcome = kFailed;
    std::string limitText;
    // For the user: the guess's notes, records with more or fewer fields than the field names, date
    // columns read as text because some of their values are no valid dates.
    std::vector<std::string> notes;
    // The columns of numbers whose stray values a note names (QrStrayValuesNote).
    std::vector<CStrayValues> strays;
};

// Completes `settings` (a delimited definition without columns, such as QrGuessedDefinition gives, with
// any records the user said to skip already marked) for the file at `path` through its own record engine,
// as QrFindTextColumns (text_detect_review.h) finds and settles the columns for the driver: the guess's
// lines before the table skipped, the field-name line marked and the columns named from it, lines that
// break the columns' kinds skipped, and the kinds settled (a date column with invalid dates read as text
// unless `kindGiven` says the user set its kind). `opened`, an engine already open over the file (the
// reader's), lends its record index when the file is unchanged and indexed alike.
CNewDefinitionDetection QrDetectNewDefinition(
    C_ASCII_File_Settings& settings, const std::string& path, const CTextLayoutGuess& guess,
    CTextReaderUi* ui, const std::function<bool(const std::string& column)>& kindGiven = {},
    const CTextRecordEngine* opened = nullptr);
