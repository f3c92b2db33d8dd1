/*
 * Learns the prefixes that values share during the first pass, then freezes them into a sorted row
 * table with record counts and groupings by shared leading characters. AddPrefix gathers padded
 * prefixes in m_pList and shortens all of them together when the list outgrows the limit for its
 * length. EndPrefixes moves the list into m_arrTable, after which AddPrefix does nothing.
 * RebuildParts then ties value codes to rows, adds their records and has BuildLevels group the
 * rows, which the level queries need. A prefix length of 0 stands for a field without parts and is
 * no failure.
 */
#include "model/value_parts.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "common/utf8.h"
#include "model/field_archive.h"
#include "model/value_dictionary.h"

namespace {

// Orders prefixes as value texts are sorted, character by character, so prefixes with the same
// beginning stand next to each other. Cutting with duplicate removal and the level groups both
// depend on that.
bool PrefixLess(const std::string& a, const std::string& b) {
    return QrCompareTexts(a, b) < 0;
}

// A hash of a text's bytes (FNV-1a) that chooses its slot among the ones found listed.
size_t TextHash(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // The caller takes the hash modulo 64, which keeps only the low six bits; folding the upper
    // half in lets the high bits take part in choosing the slot.
    return h ^ (h >> 16);
}

}  // namespace

int CQrQualParts::PrefixLimit(int length) {
    static constexpr int limits[6] = {0, 5, 12, 35, 48, 100};
    // Length 5 may hold 100 prefixes and length 1 only 5. A length outside 1 .. 5 gets 0.
    return length >= 1 && length <= 5 ? limits[length] : 0;
}

CQrQualParts::CQrQualParts() {
    try {
        m_pList = std::make_unique<std::vector<std::string>>();
        m_pList->reserve(64);
    } catch (const std::bad_alloc&) {
        // Running out of memory must not leave the constructor as an exception; callers ask
        // ConstructionFailed instead.
        m_bFailed = true;
    }
}

std::string CQrQualParts::MakePrefix(std::string_view text, int length) const {
    std::string prefix = QrLeftChars(text, static_cast<size_t>(length));
    const size_t have = QrCharLength(prefix);
    // The padding is counted in characters, so "ab" at length 5 gets three blanks, as does a
    // two-character text that takes four bytes.
    if (have < static_cast<size_t>(length)) prefix.append(static_cast<size_t>(length) - have, ' ');
    return prefix;
}

// Sorts the list, cuts every entry to `length` characters and removes equal neighbours.
void CQrQualParts::SortCutAndUnique(int length) {
    std::vector<std::string>& list = *m_pList;
    // Sorting must come before the cut and the removal: std::unique drops only neighbours, and
    // entries that become equal by cutting stand together in sorted order. "abc" and "abd" cut to
    // 2 both become "ab", and one stays.
    std::stable_sort(list.begin(), list.end(), PrefixLess);
    for (std::string& entry : list) entry = QrLeftChars(entry, static_cast<size_t>(length));
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// While the list holds at least the limit of the current length, shortens every prefix by one character.
// False when the length reached 0 (the field has no parts).
bool CQrQualParts::ShrinkPrefixes() {
    std::stable_sort(m_pList->begin(), m_pList->end(), PrefixLess);
    // The test is "at least", so room for one more prefix is left afterwards. With 100 prefixes at
    // length 5, a cut to 4 that leaves 60 is still not below 48, so the length goes on to 3, where
    // fewer than 35 must remain.
    while (static_cast<int>(m_pList->size()) >= PrefixLimit(m_nLength))
        if (!ShortenPrefixes()) return false;
    return true;
}

// Shortens every prefix by one character; at length 1 the list goes instead and false is answered.
bool CQrQualParts::ShortenPrefixes() {
    if (m_nLength == 1) {
        // Without a list, later AddPrefix calls return at once with success, as a field without
        // parts is a valid result.
        m_pList.reset();
        m_nLength = 0;
        return false;
    }
    --m_nLength;
    SortCutAndUnique(m_nLength);
    return true;
}

bool CQrQualParts::AddPrefix(std::string_view text) {
    if (m_nLength == 0 || !m_pList) return true;
    try {
        if (m_arrListed.empty()) m_arrListed.resize(ListedSlots);
        CListedText& listed = m_arrListed[TextHash(text) % ListedSlots];
        // Comparing the length drops stale slots without clearing them: after a shortening no
        // older slot matches. An unused slot has length 0, which m_nLength cannot be here.
        if (listed.length == m_nLength && listed.text == text) {
            if (listed.characters > m_nLongest) m_nLongest = listed.characters;
            return true;
        }
        const int length = static_cast<int>(QrCharLength(text));
        // EndPrefixes weighs the prefix length against this longest value, so it is taken from the
        // whole text and not from the prefix.
        if (length > m_nLongest) m_nLongest = length;
        // The prefix is compared where it stands in the text (and its padding with the entry's end): most
        // values have a prefix listed already, and only a new one is made as a string.
        const std::string_view cut =
            std::string_view(text).substr(0, QrUtf8PrefixBytes(text, static_cast<size_t>(m_nLength)));
        const size_t have = QrCharLength(cut);
        const size_t pad = have < static_cast<size_t>(m_nLength) ? static_cast<size_t>(m_nLength) - have : 0;
        std::vector<std::string>& list = *m_pList;
        for (size_t i = list.size(); i-- > 0;) {
            const std::string& entry = list[i];
            // For "ab" at length 5 the cut is "ab" and the padding 3, so only a five-byte entry
            // that begins with "ab" and ends in blanks matches. The size test comes first and
            // rejects most other entries cheaply.
            if (entry.size() == cut.size() + pad && entry.compare(0, cut.size(), cut) == 0 &&
                entry.find_first_not_of(' ', cut.size()) == std::string::npos) {
                listed.text = text;
                listed.length = m_nLength;
                listed.characters = length;
                return true;
            }
        }
        std::string prefix = MakePrefix(text, m_nLength);
        // The list may fill up to the limit itself: at length 5 the 100th prefix is still added,
        // and the 101st different one forces the shortening.
        if (static_cast<int>(list.size()) < PrefixLimit(m_nLength)) {
            list.push_back(std::move(prefix));
            return true;
        }
        if (!ShrinkPrefixes()) return true;
        // The new prefix was made at the old length, so it is cut to the new one and may now equal
        // an entry already listed. It is appended out of order, which is fine because shortening
        // sorts again.
        prefix = QrLeftChars(prefix, static_cast<size_t>(m_nLength));
        if (std::find(m_pList->begin(), m_pList->end(), prefix) == m_pList->end()) m_pList->push_back(prefix);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CQrQualParts::EndPrefixes() {
    if (m_nLength == 0 || !m_pList) return true;
    try {
        // A prefix within two characters of the longest value says little less than the value
        // itself, so it is shortened. With a longest value of 7, length 5 gives 5 + 2 >= 7 and
        // drops to 4, where 6 < 7 ends the loop if fewer than 48 prefixes remain.
        if (m_nLength + 2 >= m_nLongest && m_nLongest > 5) {
            while (m_nLength + 2 >= m_nLongest || static_cast<int>(m_pList->size()) >= PrefixLimit(m_nLength))
                if (!ShortenPrefixes()) return true;
        }
        // Reached with this condition true only when the longest value has at most 5 characters.
        // Values of up to 5 characters at prefix length 5 give no parts, and neither does a field
        // for which no value was learnt.
        if (m_nLength + 2 >= m_nLongest) {
            m_nLength = 0;
            m_pList.reset();
            return true;
        }
        // Prefixes added since the last shortening stand at the end in order of arrival;
        // BuildLevels finds groups by comparing neighbours and needs the rows sorted.
        std::stable_sort(m_pList->begin(), m_pList->end(), PrefixLess);
        m_arrTable = std::move(*m_pList);
        m_pList.reset();
        m_arrCounts.assign(m_arrTable.size(), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int CQrQualParts::FindRow(std::string_view text) const {
    if (m_nLength == 0) return -1;
    const std::string prefix = MakePrefix(text, m_nLength);
    for (size_t i = m_arrTable.size(); i-- > 0;)
        if (m_arrTable[i] == prefix) return static_cast<int>(i);
    return -1;
}

int CQrQualParts::FindPart(std::string_view text, uint32_t n) {
    const int row = FindRow(text);
    // A text without a row adds no count. The answer 0 does not tell that case from row 0;
    // FindRow's -1 does.
    if (row < 0) return 0;
    m_arrCounts[static_cast<size_t>(row)] += n;
    return row;
}

bool CQrQualParts::RebuildParts(const std::vector<std::string>& texts, const std::vector<uint32_t>& counts) {
    // Code 0 keeps 255, which no row number reaches. The records are added to the counts already
    // in m_arrCounts, so a second call without zeroing them would count every value twice.
    m_arrValueParts.assign(texts.size(), 255);
    for (size_t code = 1; code < texts.size(); ++code) {
        const uint32_t n = code < counts.size() ? counts[code] : 0;
        m_arrValueParts[code] = static_cast<uint8_t>(FindPart(texts[code], n));
    }
    return BuildLevels();
}

bool CQrQualParts::BuildLevels() {
    m_arrLevels.clear();
    if (m_nLength < 2) return true;
    try {
        m_arrLevels.resize(static_cast<size_t>(m_nLength - 1));
        // Rows "abc", "abd", "acd", "bcd" give level 1 the starts 0, 3 and level 2 the starts 0,
        // 2, 3; both end with 4, the row count, so the end of the last group is read like any
        // other.
        for (int d = 1; d < m_nLength; ++d) {
            std::vector<int32_t>& starts = m_arrLevels[static_cast<size_t>(d - 1)];
            std::string previous;
            for (size_t row = 0; row < m_arrTable.size(); ++row) {
                std::string head = QrLeftChars(m_arrTable[row], static_cast<size_t>(d));
                if (row == 0 || head != previous) starts.push_back(static_cast<int32_t>(row));
                previous = std::move(head);
            }
            starts.push_back(static_cast<int32_t>(m_arrTable.size()));
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Half-built levels are dropped, so GetLevelSize answers 0 for all of them.
        m_arrLevels.clear();
        return false;
    }
}

void CQrQualParts::MakeEmpty() {
    m_nLength = 0;
    m_pList.reset();
    m_arrTable.clear();
    m_arrCounts.clear();
    m_arrLevels.clear();
}

int CQrQualParts::GetLevelSize(int level) const {
    if (level < 1 || level >= m_nLength || static_cast<size_t>(level - 1) >= m_arrLevels.size()) return 0;
    return static_cast<int>(m_arrLevels[static_cast<size_t>(level - 1)].size()) - 1;
}

int CQrQualParts::GetGroupStart(int level, int group) const {
    if (group < 0 || group > GetLevelSize(level)) return -1;
    return m_arrLevels[static_cast<size_t>(level - 1)][static_cast<size_t>(group)];
}

int CQrQualParts::GetFirstRow(int level, int part) const {
    if (level >= m_nLength) return part >= 0 && part < GetRowCount() ? part : -1;
    return GetGroupStart(level, part);
}

int CQrQualParts::GetPartsAtLevel(int level) const {
    if (level >= m_nLength) return GetRowCount();
    return GetLevelSize(level);
}

uint32_t CQrQualParts::GetLevelPartCount(int level, int part) const {
    if (level >= m_nLength)
        return part >= 0 && part < GetRowCount() ? m_arrCounts[static_cast<size_t>(part)] : 0;
    if (part < 0 || part >= GetLevelSize(level)) return 0;
    uint32_t sum = 0;
    for (int row = GetGroupStart(level, part); row < GetGroupStart(level, part + 1); ++row)
        sum += m_arrCounts[static_cast<size_t>(row)];
    return sum;
}

int CQrQualParts::GetSingleValueOfPart(int part, int level) const {
    int row = part;
    // Below the full length a group qualifies only when it holds a single row; the search then
    // runs for that row and answers the lowest code, even if more values share it.
    if (level < m_nLength) {
        const int start = GetGroupStart(level, part);
        if (start < 0 || part >= GetLevelSize(level) || GetGroupStart(level, part + 1) - start != 1)
            return -1;
        row = start;
    }
    for (size_t code = 0; code < m_arrValueParts.size(); ++code)
        if (m_arrValueParts[code] == row) return static_cast<int>(code);
    return -1;
}

bool CQrQualParts::SplitsFurther(int group, int level) const {
    if (level >= m_nLength || GetLevelSize(level) <= 1) return false;
    if (group < 0 || group >= GetLevelSize(level)) return false;
    const int start = GetGroupStart(level, group);
    const int end = GetGroupStart(level, group + 1);
    if (level == m_nLength - 1) return end - start > 1;
    // Groups of the next level lie wholly inside this one, so it is enough to see whether the
    // finer group at the same first row ends earlier. For the rows "abc", "abd", "acd", "bcd",
    // group 0 of level 1 ends at 3 and its first finer group at 2, so it splits.
    const int finer = FindGroupOfRow(level + 1, start);
    return finer >= 0 && GetGroupStart(level + 1, finer + 1) < end;
}

int CQrQualParts::FindGroupOfRow(int level, int row) const {
    const int groups = GetLevelSize(level);
    for (int g = 0; g < groups; ++g)
        if (row >= GetGroupStart(level, g) && row < GetGroupStart(level, g + 1)) return g;
    return -1;
}

uint32_t CQrQualParts::FindFirstPartWithCount(uint32_t t, int& level, int& index) const {
    // The search goes from the finest parts to the coarsest, so the longest prefix with enough
    // records wins. With row counts 4, 7, 2, 9, t = 10 and the first two rows sharing two of three
    // characters, level 2 group 0 answers 11. When nothing reaches t, level and index stay
    // untouched.
    for (size_t row = 0; row < m_arrCounts.size(); ++row) {
        if (m_arrCounts[row] >= t) {
            level = m_nLength;
            index = static_cast<int>(row);
            return m_arrCounts[row];
        }
    }
    for (int d = m_nLength - 1; d >= 1; --d) {
        for (int g = 0; g < GetLevelSize(d); ++g) {
            const uint32_t sum = GetLevelPartCount(d, g);
            if (sum >= t) {
                level = d;
                index = g;
                return sum;
            }
        }
    }
    return 0;
}

// ---- document piece --------------------------------------------------------------------------------------

void CQrQualParts::SaveTable(CArchive& ar) const {
    QrStoreWord(ar, static_cast<uint16_t>(m_nLength));
    if (m_nLength == 0) return;
    QrStoreWord(ar, static_cast<uint16_t>(m_nLongest));
    QrStoreDWord(ar, static_cast<uint32_t>(m_arrTable.size()));
    for (const std::string& row : m_arrTable) QrStoreString(ar, row);
}

void CQrQualParts::SaveCounts(CArchive& ar) const {
    // The number of counts is not stored: LoadCounts relies on LoadTable having sized m_arrCounts
    // from the row count, so the table must be loaded first.
    if (m_nLength == 0) return;
    for (uint32_t count : m_arrCounts) QrStoreCount(ar, count);
}

void CQrQualParts::LoadTable(CArchive& ar) {
    m_pList.reset();
    m_arrTable.clear();
    m_arrCounts.clear();
    // Value parts and levels are not in the archive; they stay empty after loading until
    // RebuildParts or BuildLevels makes them.
    m_arrValueParts.clear();
    m_arrLevels.clear();
    m_nLength = QrLoadWord(ar);
    if (m_nLength > InitialLength) QrThrowDamaged(ar);
    if (m_nLength == 0) return;
    m_nLongest = QrLoadWord(ar);
    const uint32_t rows = QrLoadDWord(ar);
    // Each row is a string of at least one byte, then a count of at least four bytes.
    if (rows > 254) QrThrowDamaged(ar);  // rows are held in a byte per value (255 = none)
    QrCheckCount(ar, rows, 5);
    m_arrTable.reserve(rows);
    for (uint32_t i = 0; i < rows; ++i) m_arrTable.push_back(QrLoadString(ar));
    m_arrCounts.assign(rows, 0);
}

void CQrQualParts::LoadCounts(CArchive& ar) {
    if (m_nLength == 0) return;
    for (uint32_t& count : m_arrCounts) count = QrLoadCount(ar);
}
