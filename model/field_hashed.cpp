/*
 * Gives the texts of a column their codes in two passes. AddValueText counts non-blank texts into
 * hash buckets without storing a dictionary, EndValues marks the buckets that reached the minimum,
 * and InternValue then admits to the dictionary only texts whose cells all passed; rarer ones get
 * the code of a value part. RebuildValueHashing removes texts whose exact counts prove too small,
 * RemapValueCode translates codes already given out, and ReleaseWorkData drops the hash tables and
 * rebuilds the parts. Pool, counts and chain are indexed by the same value code, so during
 * interning they must grow together.
 */
#include "model/field_hashed.h"

#include <new>

#include "common/columnstring.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "model/field_archive.h"

QR_IMPLEMENT_SERIAL(CQrQualityHashedField, CQrQualityField, 7)

CQrQualityHashedField::CQrQualityHashedField() = default;

CQrQualityHashedField::CQrQualityHashedField(std::string name, int fieldNumber, int origin, int emptyAsValue,
                                             int ifUse, int thenUse)
    : CQrQualityField(std::move(name), fieldNumber, origin, emptyAsValue, ifUse, thenUse) {}

CQrQualityHashedField::~CQrQualityHashedField() = default;

// Occupies position 0 of the pool, so the first real text gets code 1. InternText never compares a
// text with it: its plain scan starts at 1, and a bucket holding 0 means too rare.
const std::string& CQrQualityHashedField::PlaceholderText() {
    static const std::string placeholder(1, '\x01');
    return placeholder;
}

void CQrQualityHashedField::ResetValues() {
    CQrQualityField::ResetValues();
    m_pHashing.reset();
    m_pParts.reset();
    m_pool.Clear();
    m_similar.Clear();
}

bool CQrQualityHashedField::CreateValueHashing() {
    try {
        m_pHashing = std::make_unique<CQrQualHashing>();
        m_pParts = std::make_unique<CQrQualParts>();
    } catch (const std::bad_alloc&) {
        m_pHashing.reset();
        m_pParts.reset();
        return false;
    }
    // Both objects can exist and still lack their tables, so this is tested apart from the
    // exception.
    if (m_pParts->ConstructionFailed() || !m_pHashing->m_pFirst || !m_pHashing->m_pSecond) return false;
    // Code 0 is the empty value; its text is a placeholder that no lookup ever matches by text.
    m_pool.Clear();
    m_arrCounts.clear();
    m_pool.Add(PlaceholderText());
    m_arrCounts.push_back(0);
    m_pHashing->m_arrChain.push_back(-1);
    return true;
}

uint64_t CQrQualityHashedField::GetHashMemorySize(uint32_t records, uint32_t minCases) const {
    if (!IsCounting()) return 0;
    // Each bucket is a 32-bit number, hence the factor 4. The first table is measured at the size
    // it would get, the second is fixed, and the sum is made in 64 bits so that it can't wrap.
    return 4ull * (static_cast<uint64_t>(m_pHashing->m_pFirst->GetSizeFor(records, minCases)) +
                   CQrSecondQlHashTable::Buckets);
}

void CQrQualityHashedField::ResizeHashTables(uint32_t records, uint32_t minCases) {
    if (!IsCounting()) return;
    // Waiting counts carry bucket indexes worked out for the present table size, so they must be
    // written out before the size changes.
    m_pHashing->FlushCounted();
    m_pHashing->m_pFirst->Resize(records, minCases);
    m_pHashing->m_pSecond->Resize(records, minCases);
}

namespace {

// The characters of the value being counted or looked up, their room reused from value to value.
std::u32string& ValueChars(std::string_view text) {
    // The buffer belongs to the calling thread and the next call overwrites it, so a caller must
    // be done with one text before asking for another.
    thread_local std::u32string chars;
    QrToChars(text, chars);
    return chars;
}

// The slot of a text among the recently interned ones (FNV-1a of its bytes).
size_t RecentSlot(std::string_view text) {
    uint32_t h = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended. Different texts can share a slot,
    // so callers compare the text itself before they trust what the slot holds.
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return (h ^ (h >> 16)) % CQrQualHashing::RecentSlots;
}

}  // namespace

// Gathers counts in slots before they reach the hash tables: a repeated text only raises pending,
// which is written out when another text takes the slot, before a resize and in EndValues. Blank
// values are passed over here; InternValue counts them.
bool CQrQualityHashedField::AddValueText(std::string_view value) {
    const std::string_view trimmed = QrTrimmedBlanks(value);
    if (trimmed.empty() || !IsCounting()) return true;
    CQrQualHashing& hashing = *m_pHashing;
    // A text counted a moment ago has its characters and buckets in its slot; any other takes the slot.
    if (hashing.m_arrCounted.empty()) hashing.m_arrCounted.resize(CQrQualHashing::RecentSlots);
    CQrQualHashing::CCountedText& counted = hashing.m_arrCounted[RecentSlot(trimmed)];
    const uint32_t buckets = hashing.m_pFirst->GetBucketCount();
    // If a resize has changed the bucket count, the slot's indexes no longer fit, so even the same
    // text is worked out afresh.
    const bool again = counted.firstBuckets == buckets && counted.text == trimmed;
    // The value parts learn a text's prefix once for each prefix length: while the length stays, a
    // prefix listed stays listed, and learning it again would change nothing.
    if (m_pParts && (!again || counted.prefixLength != m_pParts->GetPrefixLength())) {
        if (!m_pParts->AddPrefix(trimmed)) return false;
        counted.prefixLength = m_pParts->GetPrefixLength();
    }
    if (!again) {
        // The pending count has to reach the old text's buckets before the indexes are replaced.
        // Meanwhile firstBuckets is 0, so a slot left half filled by a failed allocation can't
        // pass as a match.
        hashing.FlushCounted(counted);
        counted.firstBuckets = 0;
        counted.text.assign(trimmed);
        uint32_t first = 0, second = 0;
        // InternText also takes byte sums for ASCII text and hashed characters for the rest. Both
        // passes must choose alike, or a text would be looked up in buckets where it was never
        // counted.
        counted.ascii = CQrQualHashing::AsciiSums(trimmed, first, second);
        if (counted.ascii) {
            counted.chars.clear();
            counted.first = first % buckets;
            counted.second = second % CQrSecondQlHashTable::Buckets;
        } else {
            QrToChars(trimmed, counted.chars);
            counted.first = hashing.m_pFirst->Hash(counted.chars);
            counted.second = hashing.m_pSecond->Hash(counted.chars);
        }
        counted.firstBuckets = buckets;
    }
    ++counted.pending;
    return true;
}

bool CQrQualityHashedField::EndValues(CQrFieldContext& context) {
    if (m_pParts && !m_pParts->EndPrefixes()) return false;
    if (!IsCounting()) return true;
    // A count still waiting in a slot would be missing from its buckets and could make a frequent
    // text look rare. After the marking, InternText reads 0 as too rare, -1 as reached but free,
    // and a positive number as a value's code.
    m_pHashing->FlushCounted();
    const uint32_t minCases = context.Thresholds().minCases;
    m_pHashing->m_letters.MarkReached(minCases);
    m_pHashing->m_pFirst->MarkReached(minCases);
    m_pHashing->m_pSecond->MarkReached(minCases);
    return true;
}

int CQrQualityHashedField::InternValue(std::string_view value) {
    const std::string_view trimmed = QrTrimmedBlanks(value);
    const bool counting = IsCounting();
    if (trimmed.empty()) {
        // Records are counted only while a reading runs; a loaded field answers without counting.
        if (counting) {
            if (m_arrCounts.empty()) m_arrCounts.push_back(0);
            ++m_arrCounts[0];
        }
        return 0;
    }
    // A text interned before has the code it had then: while values are interned, the hash tables only
    // ever gain codes, so the search that found a dictionary text finds it again.
    int32_t* recent = counting ? &m_pHashing->m_arrRecent[RecentSlot(trimmed)] : nullptr;
    if (recent && *recent > 0 && m_pool.GetText(static_cast<size_t>(*recent)) == trimmed) {
        ++m_arrCounts[static_cast<size_t>(*recent)];
        return *recent;
    }
    try {
        const int code = InternText(trimmed);
        // Only dictionary codes are remembered: a value-part code lies beyond the pool and has no
        // text there to compare with, and 0 marks a slot without a code.
        if (recent && code > 0 && static_cast<size_t>(code) < m_pool.GetSize()) *recent = code;
        return code;
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

int CQrQualityHashedField::InternText(std::string_view text) {
    if (!IsCounting()) {
        // Outside a reading (a loaded document): only the dictionary is searched, nothing is counted.
        for (size_t code = 1; code < m_pool.GetSize(); ++code)
            if (m_pool.GetText(code) == text) return static_cast<int>(code);
        // A missing row and row 0 both give the first value-part code. With part codes starting at
        // 16000, row 3 gives 16003.
        const int row = m_pParts ? m_pParts->FindRow(text) : -1;
        return QR_CODE_PART_BASE + (row > 0 ? row : 0);
    }
    CQrQualHashing& hashing = *m_pHashing;
    // The text's buckets and letter cell, from its bytes when it is ASCII.
    uint32_t firstSum = 0, secondSum = 0;
    uint32_t firstIndex = 0, secondIndex = 0;
    int32_t* letterCell = nullptr;
    if (CQrQualHashing::AsciiSums(text, firstSum, secondSum)) {
        firstIndex = firstSum % hashing.m_pFirst->GetBucketCount();
        secondIndex = secondSum % CQrSecondQlHashTable::Buckets;
        letterCell = hashing.m_letters.FindCellAscii(text);
    } else {
        const std::u32string& chars = ValueChars(text);
        firstIndex = hashing.m_pFirst->Hash(chars);
        secondIndex = hashing.m_pSecond->Hash(chars);
        letterCell = hashing.m_letters.FindCell(chars);
    }
    // These are references into the tables, so storing a new code in them further down changes the
    // buckets themselves.
    int32_t& first = hashing.m_pFirst->Bucket(firstIndex);
    int32_t& second = hashing.m_pSecond->Bucket(secondIndex);
    const int32_t letter = letterCell ? *letterCell : 0;
    // Sharing a bucket can only raise its count, so a single 0 proves the text too rare. The
    // reverse doesn't hold: a rare text gets through when other texts have filled all its cells,
    // and RebuildValueHashing removes it later by its exact count. A text without a letter cell is
    // treated as rare too.
    if (first == 0 || second == 0 || letter == 0) {
        // Seen fewer times than the minimum in the first pass: coded by its value part.
        return QR_CODE_PART_BASE + (m_pParts ? m_pParts->FindPart(text, 1) : 0);
    }
    int32_t lastTried = -1;
    if (m_pool.GetSize() > 1) {
        // New codes fill the cells in this same order, so a free cell (-1) proves that the text
        // was never stored and ends the search. Only when all three are taken does the search go
        // on along the chain, starting from the letter cell's code.
        for (int32_t candidate : {first, second, letter}) {
            lastTried = candidate;
            if (candidate < 0) break;
            if (m_pool.GetText(static_cast<size_t>(candidate)) == text) {
                ++m_arrCounts[static_cast<size_t>(candidate)];
                return candidate;
            }
        }
        if (lastTried > 0) {
            int32_t next = hashing.m_arrChain[static_cast<size_t>(lastTried)];
            while (next > 0) {
                if (m_pool.GetText(static_cast<size_t>(next)) == text) {
                    ++m_arrCounts[static_cast<size_t>(next)];
                    return next;
                }
                lastTried = next;
                next = hashing.m_arrChain[static_cast<size_t>(next)];
            }
        }
    }
    // A new value.
    if (m_pool.GetSize() >= QR_MAX_DICTIONARY_VALUES) return 0;
    const int32_t code = static_cast<int32_t>(m_pool.Add(std::string(text)));
    m_arrCounts.push_back(1);
    // The code goes into the first free cell. If the first five texts share all their cells, codes
    // 1, 2 and 3 take the cells, code 4 is linked as chain[3] = 4, and the fifth text follows 3 to
    // 4 and is linked as chain[4] = 5.
    if (first == -1) {
        first = code;
    } else if (second == -1) {
        second = code;
    } else if (letterCell && *letterCell == -1) {
        *letterCell = code;
    }
    // Every code needs its own chain entry, -1 marking the end. If lastTried is positive, the
    // search ran to the end of the chain, so the link below replaces an end mark and cuts nothing
    // off.
    hashing.m_arrChain.push_back(-1);
    if (lastTried > 0) hashing.m_arrChain[static_cast<size_t>(lastTried)] = code;
    return code;
}

// Removes values whose exact count is below the minimum. The hashing object is created if absent
// because its m_arrChain takes the map from old to new codes; the collision links are lost and the
// bucket tables are dropped, as the codes in them would be out of date.
bool CQrQualityHashedField::RebuildValueHashing(CQrFieldContext& context) {
    try {
        if (!m_pHashing) m_pHashing = std::make_unique<CQrQualHashing>();
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    CQrQualHashing& hashing = *m_pHashing;
    hashing.m_letters.Clear();
    hashing.m_pFirst.reset();
    hashing.m_pSecond.reset();

    // A value that leaves the dictionary: its code becomes its part's code, its records join the part.
    std::vector<int32_t> order;
    const int values = GetValueCount();
    const int kept = QrPartitionRareValues(
        m_arrCounts, context.Thresholds().minCases, hashing.m_arrChain, order,
        [&](int code, uint32_t records) {
            return QR_CODE_PART_BASE +
                   (m_pParts ? m_pParts->FindPart(m_pool.GetText(static_cast<size_t>(code)), records) : 0);
        });
    if (kept >= values) return false;

    // order[k] is the old code of the value that becomes code k. The old pool is replaced only
    // now, because the partition above reads the leaving texts from it to find their parts.
    CQrValueNamePool pool;
    pool.Reserve(static_cast<size_t>(kept));
    for (int k = 0; k < kept; ++k)
        pool.Add(m_pool.GetText(static_cast<size_t>(order[static_cast<size_t>(k)])));
    m_pool = std::move(pool);
    m_arrCounts.resize(static_cast<size_t>(kept));
    return true;
}

// Useful only between a rebuild and ReleaseWorkData: before the rebuild m_arrChain holds collision
// links instead of new codes, and afterwards it is gone and codes pass unchanged. Value-part codes
// are left alone throughout.
void CQrQualityHashedField::RemapValueCode(uint16_t& code) const {
    if (code >= QR_CODE_PART_BASE || !m_pHashing || code >= m_pHashing->m_arrChain.size()) return;
    code = static_cast<uint16_t>(m_pHashing->m_arrChain[code]);
}

bool CQrQualityHashedField::ReleaseWorkData(CQrFieldContext& context) {
    m_pHashing.reset();
    if (m_pParts) {
        std::vector<std::string> texts;
        texts.reserve(m_pool.GetSize());
        // The texts are copied in code order, placeholder included, so that they line up with
        // m_arrCounts.
        for (size_t code = 0; code < m_pool.GetSize(); ++code) texts.push_back(m_pool.GetText(code));
        if (!m_pParts->RebuildParts(texts, m_arrCounts)) return false;
    }
    return CQrQualityField::ReleaseWorkData(context);
}

// Value conditions come first, part conditions after them. With 12 value conditions out of 20,
// position 15 lies in the range from 12 to 20, the end being exclusive. The result is -1 when a
// position past the value conditions is asked for and there are no part conditions.
int CQrQualityHashedField::GetCodeGroupStart(int i) const {
    const int values = m_nValueConditions;
    const int conditions = GetConditionCount();
    if (i < values) return 1 - (m_bEmptyAsValue ? 1 : 0);
    return values < conditions ? values : -1;
}

int CQrQualityHashedField::GetCodeGroupEnd(int i) const {
    return i < m_nValueConditions ? m_nValueConditions : GetConditionCount();
}

// Without value parts the result is 0 and level and index keep what the caller put there.
uint32_t CQrQualityHashedField::GetFirstPartWithCount(uint32_t t, int& level, int& index) const {
    return m_pParts ? m_pParts->FindFirstPartWithCount(t, level, index) : 0;
}

std::string CQrQualityHashedField::GetValueText(int code) const {
    if (code < 0 || static_cast<size_t>(code) >= m_pool.GetSize()) return {};
    return m_pool.GetText(static_cast<size_t>(code));
}

int CQrQualityHashedField::GetValueLength(int code) const {
    if (code < 0 || static_cast<size_t>(code) >= m_pool.GetSize()) return 0;
    return m_pool.GetLength(static_cast<size_t>(code));
}

std::string CQrQualityHashedField::GetValueTextLeft(int code, int n) const {
    return GetValueLabel(code, n);
}

// The width decides what the code means: above 0 it is a row of the value-part table, otherwise a
// value code whose full text is wanted.
std::string CQrQualityHashedField::GetValueLabel(int code, int width) const {
    if (width > 0) {
        if (code < 0) return QrLoadString(IDS_QR_THE_OTHERS);
        // A part at a level of `width` characters: the first characters of the row's prefix.
        if (!m_pParts || code >= m_pParts->GetRowCount()) return {};
        const std::string& prefix = m_pParts->GetRow(code);
        if (prefix.empty()) return {};
        CColumnString label;
        label.m_nWidth = width;
        label.m_bRightAlign = false;
        label.AppendAligned(prefix);
        return label.GetText();
    }
    // Code 0 is caught before the text is fetched, since its text is the placeholder character.
    if (code == 0) return QrLoadString(IDS_QR_EMPTY_VALUE);
    if (code < 0) return QrLoadString(IDS_QR_THE_OTHERS);
    std::string text = GetValueText(code);
    if (m_nOrigin == QrOriginNumberAsCategory) {
        const size_t point = text.rfind('.');
        if (point != std::string::npos) {
            const int digits = QrRegional().digits < 0 ? 0 : QrRegional().digits;
            // Only zeros beyond the regional number of decimals are cut: with two decimals 12.5000
            // becomes 12.50, while 12.3456 keeps its digits. The decimal sign is exchanged last,
            // after the loop has measured from the point.
            while (text.size() - point - 1 > static_cast<size_t>(digits) && text.back() == '0')
                text.pop_back();
            if (QrRegional().decimal != ".") text.replace(point, 1, QrRegional().decimal);
        }
    }
    return text;
}

bool CQrQualityHashedField::HasValueParts() const {
    return m_pParts && m_pParts->GetPrefixLength() > 0;
}

// Appends without searching, so the order of the calls sets the codes and a repeated text would
// get a second entry.
bool CQrQualityHashedField::AddValueWithCount(const std::string& text, uint32_t count) {
    m_pool.Add(text);
    m_arrCounts.push_back(count);
    return true;
}

bool CQrQualityHashedField::SerializeValues(CArchive& ar, CQrFieldContext& context) {
    if (ar.IsStoring()) {
        // A field that was never filled has no parts and an empty pool. Both get a minimal content
        // here, so the archive has the same sections in every case.
        if (!m_pParts) {
            m_pParts = std::make_unique<CQrQualParts>();
            m_pParts->MakeEmpty();
        }
        if (m_pool.IsEmpty()) {
            m_pool.Add(PlaceholderText());
            m_arrCounts.assign(1, 0);
        }
        CQrQualityField::SerializeValues(ar, context);
        m_pParts->SaveTable(ar);
        m_pParts->SaveCounts(ar);
        return true;
    }
    m_pool.Clear();
    m_arrCounts.clear();
    if (!CQrQualityField::SerializeValues(ar, context)) return false;
    m_pParts = std::make_unique<CQrQualParts>();
    m_pParts->LoadTable(ar);
    std::vector<std::string> texts;
    for (size_t code = 0; code < m_pool.GetSize(); ++code) texts.push_back(m_pool.GetText(code));
    // Reading follows the order of writing: values, table, counts. The rebuild needs the first two
    // and reads nothing from the archive itself, so it can stand between them and the counts.
    if (!m_pParts->RebuildParts(texts, m_arrCounts)) return false;
    m_pParts->LoadCounts(ar);
    return true;
}

// The search sees the codes of the dictionary as it stands; a later RebuildValueHashing may
// renumber them. ResetValues clears m_similar, which IsSimilarValue also asks.
int CQrQualityHashedField::FindSimilarValues(uint32_t t, uint32_t records) {
    return m_similar.Find(m_pool, m_arrCounts, t, records);
}

int CQrQualityHashedField::IsSimilarValue(const std::string& text, uint32_t t, int record) {
    return m_similar.IsSimilar(text, t, record);
}
