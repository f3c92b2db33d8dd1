/*
 * Packs requests and record values into the shared block and unpacks them on the other side,
 * keeping no state between calls. Encoders and decoders mirror each other's offsets, so a change
 * to one layout must be made at both ends. An encoder checks the whole size before its first
 * write, which is why the results of its WriteText calls are not looked at. A decoder checks the
 * lengths and offsets it finds in the block before it follows them. Long query and field texts are
 * first split into pieces, each sent with the number of bytes still to come.
 */
#include "database/tabrix/tabrix_protocol.h"

#include <algorithm>
#include <cstring>

#include "common/utf8.h"

namespace tabrix {

// Built byte by byte, so neither alignment nor the machine's byte order matters. There is no
// bounds check: the caller must make sure that four bytes remain at the offset.
uint32_t LoadWord(ConstBlock block, size_t byteOffset) {
    const uint8_t* p = block.data() + byteOffset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// For example 3669 (0x0E55) is stored as the bytes 55 0E 00 00.
void StoreWord(Block block, size_t byteOffset, uint32_t value) {
    uint8_t* p = block.data() + byteOffset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

namespace {

// Length of the NUL-ended text at the offset, or nothing when no NUL comes before the block's end.
std::optional<size_t> TextLength(ConstBlock block, size_t offset) {
    // An offset past the end would make the remaining size wrap to a huge number.
    if (offset >= block.size()) return std::nullopt;
    const void* nul = std::memchr(block.data() + offset, 0, block.size() - offset);
    if (!nul) return std::nullopt;
    return size_t(static_cast<const uint8_t*>(nul) - (block.data() + offset));
}

// A field text as it may travel: a NUL ends it and a separator byte becomes a blank.
std::string_view TravellingText(const std::string& value) {
    // Only the cut at the NUL happens here; JoinValues replaces the separators in its own output.
    // The view points into the string, which must outlive it.
    return std::string_view(value.c_str());  // up to the first NUL
}

}  // namespace

std::string ReadText(ConstBlock block, size_t byteOffset) {
    if (byteOffset >= block.size()) return {};
    const char* start = reinterpret_cast<const char*>(block.data()) + byteOffset;
    const size_t length = TextLength(block, byteOffset).value_or(block.size() - byteOffset);
    return std::string(start, length);
}

bool WriteText(Block block, size_t byteOffset, std::string_view text) {
    // The first test keeps the subtraction from wrapping. The NUL counts as well: at offset 16380
    // a text of 3 bytes fits, one of 4 does not.
    if (byteOffset > block.size() || text.size() + 1 > block.size() - byteOffset) return false;
    std::memcpy(block.data() + byteOffset, text.data(), text.size());
    block[byteOffset + text.size()] = 0;
    return true;
}

std::string JoinValues(const std::vector<std::string>& values) {
    const size_t n = values.size();
    if (n == 0) return {};  // a recordset without fields sends a lone NUL
    // There are n + 1 separators and one NUL. The values "a", "" and "b" need 4 + 2 + 1 = 7 bytes.
    size_t total = n + 2;   // separators and NUL
    for (const std::string& v : values) total += TravellingText(v).size();
    size_t limit = SIZE_MAX;
    if (total > kMaxValuesText && n > 0) {
        // What remains after separators and NUL is shared equally. Three fields get (16379 - 4) /
        // 3 = 5458 bytes each, 16379 bytes in all with separators and NUL. Shorter texts stay
        // whole, but the room they leave is not passed on.
        limit = kMaxValuesText - 1 > n + 1 ? (kMaxValuesText - 1 - (n + 1)) / n : 0;
    }
    std::string out;
    out.reserve(std::min(total, kMaxValuesText));
    for (const std::string& v : values) {
        out += kValueSeparator;
        std::string_view text = TravellingText(v);
        text = text.substr(0, QrUtf8FitBytes(text, limit));
        const size_t start = out.size();
        out += text;
        // Starts behind the separator just written, so only separator bytes inside the field text
        // are replaced.
        std::replace(out.begin() + ptrdiff_t(start), out.end(), kValueSeparator, ' ');
    }
    out += kValueSeparator;
    return out;
}

std::optional<std::vector<std::string>> SplitValues(std::string_view text, size_t count) {
    if (text.empty()) return std::nullopt;
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // This refuses the empty text of a record without fields even when count is 0.
    if (text.size() < 2) return std::nullopt;  // nothing but NUL after the first byte
    std::vector<std::string> values;
    values.reserve(count);
    // Skips the leading separator without checking what it is.
    size_t pos = 1;
    for (size_t i = 0; i < count; ++i) {
        if (pos >= text.size()) {
            // With separator, "a", separator, a count of 2 gives "a" and an empty text, while a
            // count of 3 fails. Values beyond count are ignored.
            if (i + 1 != count) return std::nullopt;
            values.emplace_back();
            break;
        }
        const size_t end = std::min(text.find(kValueSeparator, pos), text.size());
        values.emplace_back(text.substr(pos, end - pos));
        pos = end < text.size() ? end + 1 : end;
    }
    return values;
}

void WriteValues(Block block, const std::vector<std::string>& values) {
    const std::string text = JoinValues(values);
    // Word 0 is left as it is.
    WriteText(block, 4, text);  // JoinValues keeps within kMaxValuesText
}

bool EncodeOpenSource(Block block, std::string_view database, std::string_view source) {
    // 12 bytes of words and two NULs make the 14. With lengths 5 and 3 the source starts at byte
    // 18, its NUL is byte 21 and the request takes 22 bytes.
    if (14 + database.size() + source.size() > kBlockSize) return false;
    SetWord(block, 0, OpenSource);
    SetWord(block, 1, uint32_t(database.size()));
    SetWord(block, 2, uint32_t(source.size()));
    WriteText(block, 12, database);
    WriteText(block, 13 + database.size(), source);
    return true;
}

bool EncodePrepareOutput(Block block, uint32_t code, std::string_view path) {
    if (9 + path.size() > kBlockSize) return false;
    SetWord(block, 0, code);
    SetWord(block, 1, uint32_t(path.size()));
    WriteText(block, 8, path);
    return true;
}

bool EncodeAppendOutputRecord(Block block, const std::vector<std::string>& values) {
    size_t start = 8;
    for (size_t k = 0; k < values.size(); ++k) {
        const size_t length = TravellingText(values[k]).size();
        if (start + length + 1 > kBlockSize) return false;
        // The next text starts four times the length with NUL further on, though only a quarter of
        // that is written: after "abc" at byte 8 comes byte 24. The last text needs just its own
        // bytes, so no step is added for it.
        if (k + 1 < values.size()) start += 4 * (length + 1);
    }
    SetWord(block, 0, AppendOutputRecord);
    SetWord(block, 1, uint32_t(values.size()));
    start = 8;
    for (const std::string& value : values) {
        const std::string_view text = TravellingText(value);
        WriteText(block, start, text);
        start += 4 * (text.size() + 1);
    }
    return true;
}

bool EncodeQueryPiece(Block block, uint32_t pieceNumber, std::string_view name, uint32_t stillToCome,
                      std::string_view piece) {
    // The name is followed by the same fourfold gap: a name of 5 bytes puts the remaining count at
    // byte 32 and the piece at 36. Beside a full piece of 16084 bytes a name may have at most 70
    // bytes.
    const size_t pieceStart = 16 + 4 * name.size();
    if (pieceStart + piece.size() + 1 > kBlockSize) return false;
    SetWord(block, 0, CreateQuery);
    SetWord(block, 1, pieceNumber);
    WriteText(block, 8, name);
    StoreWord(block, 12 + 4 * name.size(), stillToCome);
    WriteText(block, pieceStart, piece);
    return true;
}

namespace {

// Cuts by bytes, possibly inside a UTF-8 character, so the pieces must be joined before the text
// is interpreted. 40000 bytes give 16084 (23916 to come), 16084 (7832 to come) and 7832 (0 to
// come). An empty text gives no pieces. The views point into the caller's text.
std::vector<std::pair<std::string_view, uint32_t>> SplitText(std::string_view text, size_t pieceSize) {
    std::vector<std::pair<std::string_view, uint32_t>> pieces;
    while (!text.empty()) {
        if (text.size() >= pieceSize + 1) {
            const std::string_view rest = text.substr(pieceSize);
            pieces.emplace_back(text.substr(0, pieceSize), uint32_t(rest.size()));
            text = rest;
        } else {
            pieces.emplace_back(text, 0);
            break;
        }
    }
    return pieces;
}

}  // namespace

std::vector<std::pair<std::string_view, uint32_t>> SplitQueryText(std::string_view sql) {
    return SplitText(sql, kQueryPieceSize);
}

bool EncodeOutputTextPiece(Block block, uint32_t slot, uint32_t pieceNumber, uint32_t stillToCome,
                           std::string_view piece) {
    // A full piece takes 16 + 16084 + 1 = 16101 bytes, so whatever SplitOutputText yields will
    // fit.
    if (16 + piece.size() + 1 > kBlockSize) return false;
    SetWord(block, 0, SendOutputText);
    SetWord(block, 1, slot);
    SetWord(block, 2, pieceNumber);
    SetWord(block, 3, stillToCome);
    WriteText(block, 16, piece);
    return true;
}

std::vector<std::pair<std::string_view, uint32_t>> SplitOutputText(const std::string& text) {
    std::vector<std::pair<std::string_view, uint32_t>> pieces =
        SplitText(TravellingText(text), kTextPieceSize);
    if (pieces.empty()) pieces.emplace_back(std::string_view(), 0);  // an empty text is one empty piece
    return pieces;
}

std::optional<OpenSourceRequest> DecodeOpenSource(ConstBlock block) {
    // Widened to 64 bits so that two huge lengths cannot wrap around to a small sum and pass the
    // check.
    const uint64_t a = Word(block, 1);
    const uint64_t b = Word(block, 2);
    if (14 + a + b > kBlockSize) return std::nullopt;
    OpenSourceRequest request;
    const char* bytes = reinterpret_cast<const char*>(block.data());
    // The text ends at the stated length or at an earlier NUL, whichever comes first; substr
    // clamps a NUL found further on.
    request.database =
        std::string(std::string_view(bytes + 12, size_t(a)).substr(0, TextLength(block, 12).value_or(a)));
    const size_t sourceOffset = 13 + size_t(a);
    request.source = std::string(std::string_view(bytes + sourceOffset, size_t(b))
                                     .substr(0, TextLength(block, sourceOffset).value_or(b)));
    return request;
}

std::optional<std::string> DecodePrepareOutput(ConstBlock block) {
    const uint64_t length = Word(block, 1);
    if (9 + length > kBlockSize) return std::nullopt;
    const std::optional<size_t> actual = TextLength(block, 8);
    if (!actual) return std::nullopt;
    // A stated length shorter than the text cuts it; a longer one has no effect.
    return std::string(reinterpret_cast<const char*>(block.data()) + 8,
                       std::min<size_t>(*actual, size_t(length)));
}

std::optional<std::vector<std::string>> DecodeAppendOutputRecord(ConstBlock block) {
    // Needs no limit of its own: each round moves start by at least 4 bytes, so at most 4094 texts
    // are read whatever the count says.
    const uint32_t n = Word(block, 1);
    std::vector<std::string> values;
    size_t start = 8;
    for (uint32_t k = 0; k < n; ++k) {
        const std::optional<size_t> length = TextLength(block, start);
        if (!length) return std::nullopt;  // also ends the loop once the texts run past the block
        values.emplace_back(reinterpret_cast<const char*>(block.data()) + start, *length);
        start += 4 * (*length + 1);
    }
    return values;
}

std::optional<QueryPiece> DecodeQueryPiece(ConstBlock block) {
    QueryPiece piece;
    piece.pieceNumber = Word(block, 1);
    const std::optional<size_t> nameLength = TextLength(block, 8);
    if (!nameLength) return std::nullopt;
    const size_t countOffset = 12 + 4 * *nameLength;
    // LoadWord does not check its offset, and a long name can push the count past the block.
    if (countOffset + 4 > kBlockSize) return std::nullopt;
    piece.name.assign(reinterpret_cast<const char*>(block.data()) + 8, *nameLength);
    piece.stillToCome = LoadWord(block, countOffset);
    // When the count is the block's last word, this offset equals the block size and TextLength
    // refuses it.
    const std::optional<size_t> pieceLength = TextLength(block, countOffset + 4);
    if (!pieceLength) return std::nullopt;
    piece.piece.assign(reinterpret_cast<const char*>(block.data()) + countOffset + 4, *pieceLength);
    return piece;
}

std::optional<OutputTextPiece> DecodeOutputTextPiece(ConstBlock block) {
    OutputTextPiece piece;
    piece.slot = Word(block, 1);
    piece.pieceNumber = Word(block, 2);
    // Passed on as read; it is not compared with the piece's length.
    piece.stillToCome = Word(block, 3);
    const std::optional<size_t> length = TextLength(block, 16);
    if (!length) return std::nullopt;
    piece.piece.assign(reinterpret_cast<const char*>(block.data()) + 16, *length);
    return piece;
}

}  // namespace tabrix
