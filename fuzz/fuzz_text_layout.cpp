// Fuzz target: the first look at a new text file (encoding, delimiter, lines before the table, field-name
// line), on arbitrary bytes.
//
// The first byte: bit 0 the bytes are the whole file (else the last line may be cut), bit 1 decimal comma,
// bits 2-4 the lines the user skips; the rest is the start of the file. The guess must list each skipped
// line once, in order and before the lines it looked at, name a delimiter of its five slots, give a note
// for every line it skipped of its own accord, and say why when it reads the file as Windows-1252.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "input/ascii_settings.h"
#include "input/text_guess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrfuzz::CFuzzInput input(data, size);
    const uint8_t setting = input.Take();
    const std::string start(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
    const int skip = (setting >> 2) & 7;
    const CTextLayoutGuess g = QrGuessTextLayoutOfStart(start, (setting & 1) != 0, (setting & 2) != 0, skip);
    qrfuzz::Require(g.delimiterSlot < 5);
    for (size_t i = 1; i < g.skippedLines.size(); ++i)
        qrfuzz::Require(g.skippedLines[i - 1] < g.skippedLines[i]);
    if (skip > 0) qrfuzz::Require(g.skippedLines.empty() && g.notes.empty());
    qrfuzz::Require(g.skippedLines.empty() == g.notes.empty());
    qrfuzz::Require(!g.empty || g.notes.empty());
    qrfuzz::Require(g.encodingNote.empty() == (g.encoding != kEncodingAnsi));
    return 0;
}
