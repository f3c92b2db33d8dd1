// The table-server protocol: the 16384-byte block that the main program (COrvIPComClient) and the table
// server Tabrix share, its command codes, status and exit codes, and the encoding of each request and of a
// record's values text. Both ends use these functions, so the byte layout lives in one place.
//
// The block is read as little-endian 32-bit words, word k at byte 4k. Texts are UTF-8 bytes ended by NUL
// and every length is a byte count. Every writer keeps within the block: the encoders refuse a request
// that would not fit, JoinValues cuts over-long field texts, and the decoders bound-check the lengths they
// read.
//
// Plain functions over caller-owned bytes: safe to call from any thread on distinct blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix {

constexpr size_t kBlockSize = 0x4000;     // the mapped view
constexpr size_t kMappingSize = 0x40000;  // the size of the shared object
constexpr uint32_t TABLE_SERVER_VERSION = 3669;
constexpr size_t kQueryPieceSize = 16084;  // CreateQuery pieces
constexpr size_t kTextPieceSize = 16084;   // SendOutputText pieces
// A record whose texts do not fit the block sends every field text longer than this ahead.
constexpr size_t kInlineOutputText = 64;
constexpr size_t kMaxValuesText = kBlockSize - 4;  // a values text from byte 4, NUL included
constexpr char kValueSeparator = '\x01';
constexpr int kOutputTableCount = 18;

enum TableServerCommand : uint32_t {
    OpenSource = 2,
    CloseSource = 3,
    ReadRecordAt = 6,
    ReadFirstRecord = 7,
    ReadLastRecord = 8,
    ReadNextRecord = 9,
    ReadPreviousRecord = 10,
    IsEndOfRecords = 11,
    GetServerVersion = 12,
    PrepareRulesOutput = 13,  // PrepareOutputDatabase for if-then and formula rules
    OpenOutputTable = 14,
    AppendOutputRecord = 15,
    CreateQuery = 16,
    PrepareTrendsOutput = 17,
    PrepareUnexpectedOutput = 18,
    PrepareIffOutput = 19,
    PrepareDeviationsOutput = 20,
    PrepareSpellingOutput = 21,
    // A field text of the next AppendOutputRecord too long for the block, sent ahead in pieces.
    SendOutputText = 22,
};

// True for the codes of PrepareOutputDatabase: 13 and 17 to 21.
inline bool IsPrepareOutputCode(uint32_t code) {
    return code == 13 || (code >= 17 && code <= 21);
}

enum TableServerStatus : int16_t {
    StatusDone = 0,
    StatusOutOfMemory = 1,
    StatusCannotOpen = 2,
    StatusNothingOpen = 3,
    StatusNotAppended = 5,
    StatusBeforeFirst = 6,  // move results only: they suppress the values text, never fail a request
    StatusAfterLast = 7,
    StatusEngineError = 8,
};

enum TableServerExitCode : int {
    ExitNormal = 0,
    ExitNoBaseName = 1,
    ExitCannotConnect = 2,
    ExitWaitFailed = 3,
    ExitRequestFailed = 4,
};

// The text left at byte 8 when a write of the output database found the disk full.
inline constexpr std::string_view kDiskFullText = "database or disk is full";

// The text left at byte 8 when the output database may not be written (a read-only file).
inline constexpr std::string_view kReadOnlyText = "attempt to write a readonly database";

// The text left at byte 8 when the database engine cannot be reached.
inline constexpr std::string_view kEngineMissingText = "Please install the Data Access Objects (DAO) 3.6";

using Block = std::span<uint8_t, kBlockSize>;
using ConstBlock = std::span<const uint8_t, kBlockSize>;

uint32_t LoadWord(ConstBlock block, size_t byteOffset);
void StoreWord(Block block, size_t byteOffset, uint32_t value);
inline uint32_t Word(ConstBlock block, size_t k) {
    return LoadWord(block, 4 * k);
}
inline void SetWord(Block block, size_t k, uint32_t value) {
    StoreWord(block, 4 * k, value);
}

// The NUL-ended text at a byte offset; stops at the end of the block when no NUL comes.
std::string ReadText(ConstBlock block, size_t byteOffset);
// Writes the text and its NUL at the offset; false (nothing written) when it would not fit.
bool WriteText(Block block, size_t byteOffset, std::string_view text);

// ---- Values text --------------------------------------------------------------------------------------

// The values text of one record (without the final NUL): a separator before every field text and one
// after the last. A separator byte inside a field text becomes a blank, a NUL ends that field's text, and
// when the whole text with its NUL would exceed kMaxValuesText every field text longer than
// (kMaxValuesText - 1 - (n + 1)) / n bytes is cut to that length at a UTF-8 character boundary. No values
// give the empty text (a lone NUL in the block).
std::string JoinValues(const std::vector<std::string>& values);

// Reads exactly `count` values from a values text (the text up to its NUL). Fails on an empty text, on a
// text whose second byte is NUL, and on one that ends two or more values early; ending one value early
// gives an empty last value. A NUL that ends a value ends the text.
std::optional<std::vector<std::string>> SplitValues(std::string_view text, size_t count);

// Writes a record's values text and NUL from byte 4.
void WriteValues(Block block, const std::vector<std::string>& values);

// ---- Requests (client side) ----------------------------------------------------------------------------

// Each encoder writes the whole request (word 0 included) and answers false, writing nothing, when the
// request would not fit into the block.
bool EncodeOpenSource(Block block, std::string_view database, std::string_view source);
bool EncodePrepareOutput(Block block, uint32_t code, std::string_view path);
bool EncodeAppendOutputRecord(Block block, const std::vector<std::string>& values);
bool EncodeQueryPiece(Block block, uint32_t pieceNumber, std::string_view name, uint32_t stillToCome,
                      std::string_view piece);

// The pieces of a query text as CreateQuery sends them: (piece, count still to come after it).
std::vector<std::pair<std::string_view, uint32_t>> SplitQueryText(std::string_view sql);

// SendOutputText: word 1 the field's slot in the next AppendOutputRecord, word 2 the piece number (0 starts
// the slot's text anew), word 3 the bytes still to come after this piece, the piece from byte 16. The
// server joins the pieces and puts the text into that slot of the next record appended, whatever text
// the record itself carries there.
bool EncodeOutputTextPiece(Block block, uint32_t slot, uint32_t pieceNumber, uint32_t stillToCome,
                           std::string_view piece);
// The pieces of a field text as SendOutputText sends them (a NUL ends the text, as in a record).
std::vector<std::pair<std::string_view, uint32_t>> SplitOutputText(const std::string& text);

// ---- Requests (server side) ----------------------------------------------------------------------------
// Each decoder answers nothing when a length read from the block points outside it.

struct OpenSourceRequest {
    std::string database;
    std::string source;
    size_t databaseOffset = 12;  // where the database text lies (for wiping the password)
};
std::optional<OpenSourceRequest> DecodeOpenSource(ConstBlock block);

std::optional<std::string> DecodePrepareOutput(ConstBlock block);

std::optional<std::vector<std::string>> DecodeAppendOutputRecord(ConstBlock block);

struct QueryPiece {
    uint32_t pieceNumber = 0;
    std::string name;
    uint32_t stillToCome = 0;
    std::string piece;
};
std::optional<QueryPiece> DecodeQueryPiece(ConstBlock block);

struct OutputTextPiece {
    uint32_t slot = 0;
    uint32_t pieceNumber = 0;
    uint32_t stillToCome = 0;
    std::string piece;
};
std::optional<OutputTextPiece> DecodeOutputTextPiece(ConstBlock block);

}  // namespace tabrix
