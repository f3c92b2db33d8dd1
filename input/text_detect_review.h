// The columns of a new text-file definition, found as the definition dialog's "Parse" finds them and then
// settled with what the values of the guessed lines say: the lines before the table and the field-name
// line the layout guess chose; lines inside the table that break the kinds of its columns (a units line,
// comments, the field names repeated) skipped; a column of numbers with missing-value markers ("NA") read
// as numbers; a column of dates written with digits read as dates when the date settings read them. Each
// decision that a user would not expect is written down as a note.
//
// Runs on the thread that owns the engine; the engine's passes use the reading workers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "input/text_guess.h"
#include "input/text_record_engine.h"

// A column of numbers whose stray values (neither numbers nor missing-value markers) are read as empty: how
// many the guessed lines hold, and the first of them with its line (0-based).
struct CStrayValues {
    std::string column;
    size_t count = 0;
    uint32_t firstLine = 0;
    std::string firstText;
};
// The note that names them; `dialog`: it names the definition dialog's kind, not the driver's option, that
// reads the column as text.
std::string QrStrayValuesNote(const CStrayValues& strays, bool dialog);

struct CTextColumnsFound {
    enum Outcome {
        kFound,      // the definition has its columns
        kNoRecords,  // no record is left after the skipped lines and the field names
        kLimit,      // a record is wider than the program can read: `limitText` says so
        kFailed,     // no column could be found (also after a cancel)
    };
    Outcome outcome = kFailed;
    std::string limitText;
    std::vector<std::string> notes;  // one sentence each, in the order the decisions were taken
    std::vector<CStrayValues> strays;  // the columns whose stray values a note names
};

// Finds the columns of the definition the engine reads (its file open, its delimiter and encoding set,
// the records the user skips marked) from the layout guess of the same file, names them and settles
// their kinds. `kindGiven(name)` tells a column whose kind the user gives: its kind is left to the user.
CTextColumnsFound QrFindTextColumns(CTextRecordEngine& engine, const CTextLayoutGuess& guess,
                                    const std::function<bool(const std::string&)>& kindGiven = {});
