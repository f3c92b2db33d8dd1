#include "model/similar_values.h"

#include <algorithm>

#include "model/value_dictionary.h"

namespace {

// Whether `longer` is `shorter` with one character inserted (longer is one character longer).
bool IsOneInserted(std::u32string_view longer, std::u32string_view shorter) {
    size_t i = 0;
    while (i < shorter.size() && longer[i] == shorter[i]) ++i;
    // Skip the one character of `longer` at the first difference; the rest must match.
    return longer.substr(i + 1) == shorter.substr(i);
}

// Whether two texts of equal length differ in exactly one position, or in two neighbours exchanged.
bool IsOneChangedOrExchanged(std::u32string_view t, std::u32string_view v) {
    size_t i = 0;
    const size_t n = t.size();
    while (i < n && t[i] == v[i]) ++i;
    if (i == n) return false;  // equal texts
    size_t j = i + 1;
    while (j < n && t[j] == v[j]) ++j;
    if (j == n) return true;  // one changed character
    // A second difference: only an exchange with the character before it, and nothing after.
    return t[j] == v[j - 1] && v[j] == t[j - 1] && t.substr(j + 1) == v.substr(j + 1);
}

// FNV-1a over the characters of a text end.
uint64_t HashChars(std::u32string_view chars) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char32_t c : chars) {
        hash ^= static_cast<uint64_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

using KeyedPositions = std::vector<std::pair<uint64_t, uint32_t>>;

// The positions filed under a key, in ascending order.
std::pair<KeyedPositions::const_iterator, KeyedPositions::const_iterator> PositionsOf(
    const KeyedPositions& index, uint64_t key) {
    const auto first = std::lower_bound(index.begin(), index.end(), std::make_pair(key, uint32_t{0}));
    auto last = first;
    while (last != index.end() && last->first == key) ++last;
    return {first, last};
}

}  // namespace

bool QrAreSimilarTexts(std::u32string_view t, std::u32string_view v, int edits) {
    if (t.size() == v.size() + 1) return (edits & QrSimilarLonger) && IsOneInserted(t, v);
    if (v.size() == t.size() + 1) return (edits & QrSimilarShorter) && IsOneInserted(v, t);
    if (t.size() == v.size() && !t.empty())
        return (edits & QrSimilarSameLength) && IsOneChangedOrExchanged(t, v);
    return false;
}

// ---- bitmap ----------------------------------------------------------------------------------------------

void CQrSimilarityBitmap::AddValue(std::u32string_view chars) {
    const int column = static_cast<int>(std::min<size_t>(chars.size(), LongestColumn));
    for (int i = 0; i < column; ++i)
        m_bytes[static_cast<size_t>(QrLetterClass(chars[static_cast<size_t>(i)]) * Columns + column)] = 1;
}

void CQrSimilarityBitmap::MarkLengths() {
    for (int column = 3; column <= LongestColumn; ++column) {
        uint8_t any = 0;
        for (int row = 0; row < LengthsRow; ++row) any |= Get(row, column);
        m_bytes[static_cast<size_t>(LengthsRow * Columns + column)] = any;
    }
}

int CQrSimilarityBitmap::CountMissing(std::u32string_view chars, int column) const {
    int missing = 0;
    for (char32_t c : chars)
        if (Get(QrLetterClass(c), column) == 0) ++missing;
    return missing;
}

int CQrSimilarityBitmap::GetPossibleEdits(std::u32string_view chars) const {
    const int length = static_cast<int>(chars.size());
    if (length <= 3 || length >= Columns) return 0;
    // Some frequent value must have a neighbouring length (a longer one only below the last column, which
    // also holds all longer values).
    if (!HasLength(length - 1) && !HasLength(length) && !(length < LongestColumn && HasLength(length + 1)))
        return 0;

    int edits = 0;
    const int missingSame = CountMissing(chars, length);
    if (missingSame == 0) edits |= QrSimilarSameLengthAll;
    if (missingSame < 2) edits |= QrSimilarSameLengthButOne;
    if (CountMissing(chars, length - 1) == 0) edits |= QrSimilarLonger;
    if (length + 1 < Columns && CountMissing(chars, length + 1) < 2) edits |= QrSimilarShorter;
    return edits;
}

// ---- search ----------------------------------------------------------------------------------------------

void CQrSimilarValues::Clear() {
    m_bitmap.Clear();
    for (LengthBucket& bucket : m_buckets) bucket = LengthBucket();
    m_groups.clear();
    m_groupIndex.clear();
}

int CQrSimilarValues::Find(const CQrValueNamePool& pool, const std::vector<uint32_t>& counts, uint32_t t,
                           uint64_t records) {
    // A search that ends early leaves nothing of an earlier dictionary behind.
    Clear();
    const size_t values = std::min(pool.GetSize(), counts.size());
    uint64_t sum = 0;
    bool anyFrequent = false;
    for (size_t code = 0; code < counts.size(); ++code) {
        sum += counts[code];
        anyFrequent = anyFrequent || (code < values && counts[code] > t);
    }
    if (!anyFrequent || sum == records) return 0;

    std::u32string chars;
    for (size_t code = 0; code < values; ++code) {
        const int length = pool.GetLength(code);
        if (counts[code] <= t && (length < 3 || length > LongestTested)) continue;
        QrToChars(pool.GetText(code), chars);
        if (counts[code] > t) m_bitmap.AddValue(chars);
        // Values of 3 to 29 characters are the ones a tested text can be one edit away from; all are kept
        // so that a test with another case count still finds its frequent values.
        if (chars.size() < 3 || chars.size() > LongestTested) continue;
        LengthBucket& bucket = m_buckets[chars.size()];
        bucket.codes.push_back(static_cast<uint16_t>(code));
        bucket.counts.push_back(counts[code]);
        bucket.chars += chars;
    }
    m_bitmap.MarkLengths();
    for (size_t length = 0; length < m_buckets.size(); ++length) m_buckets[length].BuildIndex(length);
    return 1;
}

void CQrSimilarValues::LengthBucket::BuildIndex(size_t length) {
    keyLength = length >= 3 ? (length - 1) / 2 : 0;
    if (keyLength == 0) return;
    const std::u32string_view all(chars);
    heads.resize(codes.size());
    tails.resize(codes.size());
    for (size_t k = 0; k < codes.size(); ++k) {
        const std::u32string_view text = all.substr(k * length, length);
        heads[k] = {HashChars(text.substr(0, keyLength)), static_cast<uint32_t>(k)};
        tails[k] = {HashChars(text.substr(length - keyLength)), static_cast<uint32_t>(k)};
    }
    std::sort(heads.begin(), heads.end());
    std::sort(tails.begin(), tails.end());
}

int CQrSimilarValues::FirstSimilar(const LengthBucket& bucket, size_t length, std::u32string_view text,
                                   uint32_t t, int edits) {
    const std::u32string_view all(bucket.chars);
    const auto similarAt = [&](size_t k) {
        return bucket.counts[k] > t && QrAreSimilarTexts(text, all.substr(k * length, length), edits);
    };
    if (bucket.keyLength == 0) {
        for (size_t k = 0; k < bucket.codes.size(); ++k)
            if (similarAt(k)) return bucket.codes[k];
        return -1;
    }
    // The values sharing the text's first or last k characters, merged into code order.
    const size_t key = bucket.keyLength;
    auto [head, headEnd] = PositionsOf(bucket.heads, HashChars(text.substr(0, key)));
    auto [tail, tailEnd] = PositionsOf(bucket.tails, HashChars(text.substr(text.size() - key)));
    while (head != headEnd || tail != tailEnd) {
        uint32_t k;
        if (tail == tailEnd || (head != headEnd && head->second < tail->second)) {
            k = (head++)->second;
        } else {
            k = tail->second;
            if (head != headEnd && head->second == k) ++head;
            ++tail;
        }
        if (similarAt(k)) return bucket.codes[k];
    }
    return -1;
}

int CQrSimilarValues::IsSimilar(std::string_view text, uint32_t t, int32_t record) {
    QrToChars(text, m_chars);
    const size_t length = m_chars.size();
    if (length < ShortestTested || length > LongestTested) return 0;
    const int edits = m_bitmap.GetPossibleEdits(m_chars);
    if (edits == 0) return 0;

    // The values are tried in code order: the hit is the lowest code similar in any of the three lengths.
    int hit = -1;
    const auto tryLength = [&](size_t n, int needed) {
        if (!(edits & needed) || n > LongestTested) return;
        const int code = FirstSimilar(m_buckets[n], n, m_chars, t, edits);
        if (code >= 0 && (hit < 0 || code < hit)) hit = code;
    };
    tryLength(length, QrSimilarSameLength);
    tryLength(length - 1, QrSimilarLonger);
    tryLength(length + 1, QrSimilarShorter);
    if (hit < 0) return 0;
    AddToGroup(static_cast<uint16_t>(hit), text, record);
    return 1;
}

void CQrSimilarValues::AddToGroup(uint16_t code, std::string_view text, int32_t record) {
    std::string key;
    key.reserve(text.size() + 2);
    key.push_back(static_cast<char>(code & 0xFF));
    key.push_back(static_cast<char>(code >> 8));
    key.append(text);
    const auto [found, added] = m_groupIndex.try_emplace(std::move(key), m_groups.size());
    if (added) {
        CQlFieldSimilValue group;
        group.valueCode = code;
        group.text = std::string(text);
        m_groups.push_back(std::move(group));
    }
    CQlFieldSimilValue& group = m_groups[found->second];
    if (group.count < group.records.size())
        group.records[group.count] = record;
    else
        group.laterRecords.push_back(record);
    ++group.count;
}
