/*
 * Reduces texts to letter classes and counts these to find out which texts may occur in a minimum
 * number of records. A text's classes feed two bucket hashes, one from each end, and a table of
 * class counts by position. Counts can wait as pending numbers, so they must be flushed before
 * MarkReached replaces the counts with flags. Different texts can share buckets and cells: a flag
 * of 0 rules a text out, while -1 does not prove it frequent. Value texts are kept in a pool, and
 * a partition moves the frequent codes to the front.
 */
#include "model/value_dictionary.h"

#include <locale.h>

#include <algorithm>
#include <cwctype>
#include <numeric>

#include "common/utf8.h"
#include "common/windows1252.h"

namespace {

// Letter classes of the 256 codes: digits 1-9 -> 1-9, 0 -> 10, letters by alphabet position 11-36,
// 0x80-0x99 and 0xE0-0xF9 -> 11-36, blank / 0x9A / 0xFA -> 37, "-" "_" -> 38, "," "." -> 39.
struct LetterClassTable {
    // Codes not set below keep class 0, which adds nothing to a hash sum but still has its own
    // column in the letter table.
    signed char classes[256] = {};
    LetterClassTable() {
        for (int c = '1'; c <= '9'; ++c) classes[c] = static_cast<signed char>(c - '0');
        classes['0'] = 10;
        for (int i = 0; i < 26; ++i) {
            classes['A' + i] = static_cast<signed char>(11 + i);
            classes['a' + i] = static_cast<signed char>(11 + i);
            classes[0x80 + i] = static_cast<signed char>(11 + i);
            classes[0xE0 + i] = static_cast<signed char>(11 + i);
        }
        classes[' '] = 37;
        classes[0x9A] = 37;
        classes[0xFA] = 37;
        classes['-'] = 38;
        classes['_'] = 38;
        classes[','] = 39;
        classes['.'] = 39;
    }
};
const LetterClassTable g_letterClasses;

// Zero digits of the Unicode decimal-digit ranges (each followed by nine more digits).
constexpr char32_t kDigitZeros[] = {
    0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66,
    0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90,
    0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10,
};

// Unicode letter test independent of the process locale.
bool IsUnicodeLetter(char32_t c) {
    // Created once, at the first call, and kept for the life of the process. If the locale cannot
    // be made, no character counts as a letter.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) return false;
    return iswalpha_l(static_cast<wint_t>(c), utf8) != 0;
}

// Sort key of a character: its Windows-1252 code, or after all of them by code point.
uint32_t SortKey(char32_t c) {
    const int code = CodePointToWindows1252(c);
    // The offset of 256 puts characters without a code behind all codes 0..255: U+0416 (1046) gets
    // key 1302.
    return code >= 0 ? static_cast<uint32_t>(code) : 256u + static_cast<uint32_t>(c);
}

// The letter class of a character without a Windows-1252 code of its own value: digits of other scripts
// and letters. Kept out of line so that the table lookup of the common characters inlines.
[[gnu::noinline]] int OtherLetterClass(char32_t c) {
    // Reached for characters whose code differs from their code point: the euro sign has code 0x80
    // and so takes class 11 from the table.
    const int code = CodePointToWindows1252(c);
    if (code >= 0) return g_letterClasses.classes[code];
    // Digits of other scripts get the classes of the ASCII digits: U+0665 lies 5 above its zero
    // U+0660 and gets 5, the zero itself 10.
    for (char32_t zero : kDigitZeros)
        if (c >= zero && c <= zero + 9) return c == zero ? 10 : static_cast<int>(c - zero);
    return IsUnicodeLetter(c) ? 11 : 0;
}

// ASCII and Latin-1 characters are their own Windows-1252 codes.
inline int LetterClass(char32_t c) {
    // 0x80..0x9F are left out because Windows-1252 uses those codes for other characters.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return g_letterClasses.classes[c];
    return OtherLetterClass(c);
}

}  // namespace

std::u32string QrToChars(std::string_view text) {
    return Utf8ToU32(text);
}

void QrToChars(std::string_view text, std::u32string& chars) {
    chars.clear();
    AppendUtf8AsU32(chars, text);
}

size_t QrCharLength(std::string_view text) {
    return QrUtf8Length(text);
}

std::string QrLeftChars(std::string_view text, size_t n) {
    return std::string(text.substr(0, QrUtf8PrefixBytes(text, n)));
}

int QrLetterClass(char32_t c) {
    return LetterClass(c);
}

// Compares by sort key, so case matters: "Z" (90) stands before "a" (97). Decoding moves i and j
// past one character each; when one text ends first, it is the smaller.
int QrCompareTexts(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t ka = SortKey(DecodeUtf8(a, i));
        const uint32_t kb = SortKey(DecodeUtf8(b, j));
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string QrTrimBlanks(std::string_view text) {
    return std::string(QrTrimmedBlanks(text));
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view QrTrimmedBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };  // the same six
    // Most texts have no blank at either end.
    if (!text.empty() && !blank(text.front()) && !blank(text.back())) return text;
    // Empty texts arrive here too and, like texts of blanks only, give an empty view.
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// ---- hash tables -----------------------------------------------------------------------------------------

void CQrHashTable::MarkReached(uint32_t minCases) {
    // The unsigned comparison keeps counts above INT32_MAX, stored as negative numbers, on the
    // reached side. The counts are lost afterwards.
    for (int32_t& bucket : m_arrBuckets) bucket = static_cast<uint32_t>(bucket) >= minCases ? -1 : 0;
}

uint32_t CQrFirstQlHashTable::GetSizeFor(uint32_t records, uint32_t minCases) const {
    if (minCases == 0) minCases = 1;
    uint32_t ratio = records / minCases;
    // The cap keeps ratio * 10 within 32 bits. The product is then cut to whole ten thousands:
    // 100,000 records with 20 cases give 5,000, so 50,000 buckets on top of InitialBuckets; a
    // ratio of 50 adds none.
    if (ratio > 107374182u) ratio = 107374182u;
    return ratio * 10u / 10000u * 10000u + InitialBuckets;
}

void CQrFirstQlHashTable::Resize(uint32_t records, uint32_t minCases) {
    m_arrBuckets.resize(GetSizeFor(records, minCases), 0);
}

// Weighs the first 200 characters by 1, 41, 41² and so on, wrapping at 32 bits: "AB" gives 11 + 12
// * 41 = 503 before the modulo. Since the modulo is the bucket count, counts made before a change
// of size would no longer be found.
uint32_t CQrFirstQlHashTable::Hash(const std::u32string& text) const {
    const size_t n = text.size() < 200 ? text.size() : 200;
    uint32_t sum = 0;
    uint32_t factor = 1;
    for (size_t i = 0; i < n; ++i) {
        sum += static_cast<uint32_t>(LetterClass(text[i])) * factor;
        factor *= 41u;
    }
    return sum % GetBucketCount();
}

uint32_t CQrSecondQlHashTable::Hash(const std::u32string& text) const {
    const size_t len = text.size();
    // Takes at most the last 200 characters and leaves out the first one of a shorter text: "AB"
    // gives 12, from B alone. Empty and one-character texts give 0.
    const size_t stop = len > 201 ? len - 200 : 1;
    uint32_t sum = 0;
    uint32_t factor = 1;
    for (size_t i = len; i-- > stop;) {
        sum += static_cast<uint32_t>(LetterClass(text[i])) * factor;
        factor *= 41u;
    }
    return sum % Buckets;
}

// ---- letter table ----------------------------------------------------------------------------------------

template <class Text, class ClassOf>
void CQrHashLetterTable::CountClasses(const Text& text, uint32_t times, ClassOf classOf) {
    if (times == 0) return;
    if (text.size() > m_nLongest) {
        // The lookups refuse texts longer than this before they index a cell, so it must grow
        // together with the rows.
        m_nLongest = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX));
        const size_t rows = Row(text.size() - 1) + 1;
        if (m_arrCells.size() < rows * Classes) m_arrCells.resize(rows * Classes, 0);
    }
    // The cells count in unsigned arithmetic, as a run of single counts would wrap.
    const auto add = [times](int32_t& cell) {
        cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + times);
    };
    const size_t own = std::min<size_t>(text.size(), OwnRows);
    for (size_t i = 0; i < own; ++i) add(m_arrCells[i * Classes + classOf(text[i])]);
    if (text.size() <= OwnRows) return;
    // The shared row: each class the rest of the text has, once.
    bool seen[Classes] = {};
    // Counting a class once per text keeps a repeated letter in the tail from raising the shared
    // cell by more than the number of records. The pointer is taken after the resize, which may
    // move the cells.
    int32_t* shared = &m_arrCells[static_cast<size_t>(OwnRows) * Classes];
    for (size_t i = OwnRows; i < text.size(); ++i) {
        const size_t c = classOf(text[i]);
        if (seen[c]) continue;
        seen[c] = true;
        add(shared[c]);
    }
}

void CQrHashLetterTable::Count(const std::u32string& text, uint32_t times) {
    CountClasses(text, times, [](char32_t c) { return static_cast<size_t>(LetterClass(c)); });
}

void CQrHashLetterTable::CountAscii(std::string_view text, uint32_t times) {
    CountClasses(text, times, [](char c) { return static_cast<size_t>(g_letterClasses.classes[c & 0x7F]); });
}

// Computes in one pass the sums of both hash functions before their modulo: "ABC" gives 22356 and
// 505. The limits of 200 and 201 and the factor 41 must stay the same as there.
bool CQrQualHashing::AsciiSums(std::string_view text, uint32_t& first, uint32_t& second) {
    const size_t len = text.size();
    const size_t firstEnd = len < 200 ? len : 200;
    const size_t secondStart = len > 201 ? len - 200 : 1;
    uint32_t sum = 0, factor = 1, back = 0;
    unsigned char seen = 0;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        seen |= c;
        const uint32_t cls = static_cast<uint32_t>(g_letterClasses.classes[c & 0x7F]);
        if (i < firstEnd) {
            sum += cls * factor;
            factor *= 41u;
        }
        // The second sum weighs the last character 1, the one before it 41, and so on: read forwards, each
        // character multiplies what came before it by 41.
        if (i >= secondStart) back = back * 41u + cls;
    }
    // A byte above 0x7F makes the sums meaningless, as bytes are then not characters; the outputs
    // stay untouched and the caller has to work on the decoded characters.
    if (seen & 0x80) return false;
    first = sum;
    second = back;
    return true;
}

// Adds the pending number to the letter table and both bucket tables alike, then sets it to 0 so
// that a second flush adds nothing. Flushing after MarkReached would add counts to flags.
void CQrQualHashing::FlushCounted(CCountedText& counted) {
    if (counted.pending == 0 || counted.firstBuckets == 0) return;
    if (counted.ascii)
        m_letters.CountAscii(counted.text, counted.pending);
    else
        m_letters.Count(counted.chars, counted.pending);
    int32_t& first = m_pFirst->Bucket(counted.first);
    int32_t& second = m_pSecond->Bucket(counted.second);
    first = static_cast<int32_t>(static_cast<uint32_t>(first) + counted.pending);
    second = static_cast<int32_t>(static_cast<uint32_t>(second) + counted.pending);
    counted.pending = 0;
}

void CQrQualHashing::FlushCounted() {
    for (CCountedText& counted : m_arrCounted) FlushCounted(counted);
}

// Follows the text's cells and gives up at the first zero; otherwise the last character's cell is
// returned. A frequent text raised every one of its cells, so it cannot fail here once counted.
// The pointer ends with the next growth of the table.
int32_t* CQrHashLetterTable::FindCell(const std::u32string& text) {
    if (text.empty() || text.size() > m_nLongest) return nullptr;
    int32_t* cell = nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        cell = &m_arrCells[Row(i) * Classes + static_cast<size_t>(LetterClass(text[i]))];
        if (*cell == 0) return nullptr;
    }
    return cell;
}

int32_t* CQrHashLetterTable::FindCellAscii(std::string_view text) {
    if (text.empty() || text.size() > m_nLongest) return nullptr;
    int32_t* cell = nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        // The mask keeps the index within the table. Only ASCII texts may be passed, since each
        // byte is taken as one character.
        cell = &m_arrCells[Row(i) * Classes + static_cast<size_t>(g_letterClasses.classes[text[i] & 0x7F])];
        if (*cell == 0) return nullptr;
    }
    return cell;
}

void CQrHashLetterTable::MarkReached(uint32_t minCases) {
    for (int32_t& cell : m_arrCells) cell = static_cast<uint32_t>(cell) >= minCases ? -1 : 0;
}

int32_t CQrHashLetterTable::Lookup(const std::u32string& text) const {
    if (text.empty() || text.size() > m_nLongest) return 0;
    int32_t cell = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        cell = m_arrCells[Row(i) * Classes + static_cast<size_t>(LetterClass(text[i]))];
        if (cell == 0) return 0;
    }
    return cell;
}

// Unlike FindCell it does not test the cells on the way, so the cell returned may be 0.
int32_t* CQrHashLetterTable::LastCell(const std::u32string& text) {
    if (text.empty() || text.size() > m_nLongest) return nullptr;
    const size_t last = text.size() - 1;
    return &m_arrCells[Row(last) * Classes + static_cast<size_t>(LetterClass(text[last]))];
}

// ---- value pool ------------------------------------------------------------------------------------------

size_t CQrValueNamePool::Add(std::string text) {
    // The length is taken before the text is moved away. Equal texts are not merged: each call
    // gets a new position.
    m_arrLengths.push_back(static_cast<int32_t>(QrCharLength(text)));
    m_arrTexts.push_back(std::move(text));
    return m_arrTexts.size() - 1;
}

// ---- the rebuild after the second pass --------------------------------------------------------------------

int QrPartitionRareValues(std::vector<uint32_t>& counts, uint32_t minCases, std::vector<int32_t>& map,
                          std::vector<int32_t>& order, const std::function<int32_t(int, uint32_t)>& leave) {
    // Sorts out rare codes in place, without keeping the order of the frequent ones. With counts
    // {0, 50, 3, 2, 40} and minCases 20, code 4 moves to 2, codes 2 and 3 go to leave, and 3 is
    // returned, the number of codes kept. Then map leads from old code to new, or to leave's
    // answer, and order from new position to old code.
    const int values = static_cast<int>(counts.size());
    map.resize(static_cast<size_t>(values));
    std::iota(map.begin(), map.end(), 0);
    order.resize(static_cast<size_t>(values));
    std::iota(order.begin(), order.end(), 0);
    const auto count = [&](int code) -> uint32_t& { return counts[static_cast<size_t>(code)]; };
    const auto drop = [&](int code) { map[static_cast<size_t>(code)] = leave(code, count(code)); };

    // Code 0 is never tested and keeps its place, whatever its count.
    int i = 1;
    int n = values - 1;
    while (i <= n) {
        if (count(i) >= minCases) {
            ++i;
            continue;
        }
        // Rare codes at the end are dropped where they stand, so that n stops at a frequent code
        // to fill the gap at i, or at i itself. Hence leave is not called in code order.
        while (n > i && count(n) < minCases) {
            drop(n);
            --n;
        }
        // Must precede the swap: positions i to n still hold their original codes and counts,
        // which leave and map rely on.
        drop(i);
        if (i == n) break;
        map[static_cast<size_t>(n)] = i;
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(n)]);
        // The rare count moves behind the kept ones, so counts still matches order at each
        // position.
        std::swap(count(i), count(n));
        --n;
        ++i;
    }
    return i;
}
