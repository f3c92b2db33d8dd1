// The deviating record fields of a run and the views the reports take of them.
//
// CQrRecordSummary is one deviating record field: the record, its level of unlikelihood, the field and the
// record's value there, and the numbers of the rules the record breaks in that field. A rule hidden by the
// display options keeps its number with a hidden mark beside it (so rule 0 can be hidden like any other);
// the document piece writes a hidden rule as the negative of its number.
//
// CQrDeviationsSummary holds the entries of one run (the run driver has two: the run's and the filtered
// one) and gives the report windows an index sorted by shown level, the count of entries shown (level
// above 0.5), the two display filters ("significant deviations only" and the case limit), navigation by
// entry, by field and value, or by record, and its document piece. Entries are only ever appended or
// emptied all at once; the filters only reorder the index.
//
// A table may have hundreds of thousands of values that could not be read. The summary keeps each of them
// as its unread value alone (record, field, reason, text: 8.5 bytes and the text, CQrUnreadList) and makes
// its entry only when the entry is handed out (operator[], GetAtIndex, navigation); an entry once made
// stays where it is while the summary lives, so references to it stay good. Unread values appended after
// all other entries, as a run and a document append them, take no place in the entry order either. The
// sorting, counting, filters and navigation read what they need without making entries, and so can
// callers that go through every entry (FactsOf, IsPlainUnreadEntry).
//
// What the filters need of the run (fields, rules, expected values) comes through CQrDeviationRuleSource,
// which the run driver implements.
//
// Threading: one thread at a time (the run's worker, then the interface thread), except that a worker may
// read what the summary holds (FactsOf, the unread values, AddFrom into a summary of its own) while the
// interface thread hands out entries.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/large_block.h"
#include "input/reading_notes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CArchive;

// A value of a number or date field that could not be read (no number, no date, an error value of a
// workbook ...) and was read as empty; not a missing-value marker. It is a suspected error: the summary
// lists it among its field's deviations, surer than any graded one (level 1, no rules), with its text as
// the source holds it and the reason. As a list hands it out, the text lies in the list's pool: valid
// while the list is neither changed nor destroyed.
struct CQrUnreadValue {
    uint32_t recordNumber = 0;  // 1-based
    uint16_t field = 0xFFFF;    // position of the field in the field list
    QrEmptiedReason reason = QrEmptiedReason::NoNumber;
    std::string_view text;  // as the source holds it
};

// The unread values of a run in the order they were added. A table may have hundreds of thousands of
// them, so each takes a small fixed item (8 bytes: record, field, reason and its text's length, and for every
// eight values where their texts start) and its text goes into one pool shared by all: no allocation per
// value, and the whole list moves from the run into its summary without a copy. The pool holds at most
// 4 GiB - 1 of text: adding past that throws CMemoryException, as running out of memory does.
class CQrUnreadList {
public:
    class Iterator {
    public:
        using value_type = CQrUnreadValue;
        using difference_type = std::ptrdiff_t;
        Iterator(const CQrUnreadList* list, size_t i) : m_list(list), m_i(i) {}
        CQrUnreadValue operator*() const { return (*m_list)[m_i]; }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_i == other.m_i; }

    private:
        const CQrUnreadList* m_list;
        size_t m_i;
    };

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    CQrUnreadValue operator[](size_t i) const {
        const Item& item = m_items[i];
        return {item.recordNumber, item.field, item.reason,
                std::string_view(m_texts.Data() + TextStart(i), TextLength(i))};
    }
    // Every text one after another, as the values hand them out (each value's text lies within it): a
    // reader can look at all of them at once, or read a little past a text's end as long as it stays within.
    std::string_view Texts() const { return {m_texts.Data(), m_texts.Size()}; }
    // Asks the processor to bring value i's item and the beginning of its block's texts near, ahead of
    // reading the value: for a walk that goes through the values out of their order. Nothing for a value
    // beyond the list.
    void Prefetch(size_t i) const {
        if (i >= m_items.size()) return;
        __builtin_prefetch(&m_items[i]);
        __builtin_prefetch(m_texts.Data() + m_blockStarts[i / kBlock]);
    }
    // Value i's record and field, without its text.
    uint32_t RecordNumberAt(size_t i) const { return m_items[i].recordNumber; }
    uint16_t FieldAt(size_t i) const { return m_items[i].field; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, m_items.size()}; }
    // Hands take(i, value) every value in order, the starts of their texts added up as it goes rather than
    // looked up for each.
    template <class Take>
    void ForEach(Take&& take) const {
        uint32_t start = 0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (i % kBlock == 0) start = m_blockStarts[i / kBlock];
            const Item& item = m_items[i];
            const uint32_t length = TextLength(i);
            take(i, CQrUnreadValue{item.recordNumber, item.field, item.reason,
                                   std::string_view(m_texts.Data() + start, length)});
            start += length;
        }
    }
    // Hands take(i, value) the values of field `field` in order. The items are looked at a block at a time
    // by their field alone; the texts of the other fields' values are not looked for.
    template <class Take>
    void ForEachOfField(uint16_t field, Take&& take) const {
        const size_t count = m_items.size();
        const bool shortTexts = m_longTexts.empty();
        uint32_t starts[kBlock];
        for (size_t first = 0; first < count; first += kBlock) {
            const Item* items = m_items.data() + first;
            const size_t inBlock = std::min(kBlock, count - first);
            unsigned found = FieldMatches(items, inBlock, field);
            if (found == 0) continue;
            // Where each text of the block starts: the lengths added in a run of the same steps each time,
            // rather than up to each value of the field found, a count that changes from block to block.
            uint32_t start = m_blockStarts[first / kBlock];
            for (size_t j = 0; j < inBlock; ++j) {
                starts[j] = start;
                start += shortTexts ? items[j].length : TextLength(first + j);
            }
            while (found != 0) {
                const auto j = static_cast<size_t>(std::countr_zero(found));
                found &= found - 1;
                const uint32_t length = shortTexts ? items[j].length : TextLength(first + j);
                take(first + j, CQrUnreadValue{items[j].recordNumber, field, items[j].reason,
                                               std::string_view(m_texts.Data() + starts[j], length)});
            }
        }
    }

    void Add(const CQrUnreadValue& value) {
        if (!AddInRoom(value.recordNumber, value.field, value.reason, value.text.data(), value.text.size()))
            AddGrowing(value);
    }
    // Appends a value when the room reserved holds it and its text, of `length` characters at `text`, is
    // short (under 255 characters) and not in this list's pool; false, nothing appended, otherwise (Add then
    // grows the list). With `readable16`, 16 bytes can be read from `text` (a reader's buffer), so a text of
    // up to 16 characters is copied in one move when the pool has room for 16 more.
    bool AddInRoom(uint32_t recordNumber, uint16_t field, QrEmptiedReason reason, const char* text,
                   size_t length, bool readable16 = false) {
        const size_t i = m_items.size();
        const bool opensBlock = i % kBlock == 0;
        if (length >= kLongText || i == m_items.capacity() ||
            (opensBlock && m_blockStarts.size() == m_blockStarts.capacity()) || !m_texts.Fits(length) ||
            m_texts.Holds(text))
            return false;
        if (opensBlock) m_blockStarts.push_back(m_texts.Size());  // within its capacity: cannot throw
        m_texts.Put(text, length, readable16);
        m_items.push_back({recordNumber, field, reason, static_cast<uint8_t>(length)});
        return true;
    }
    // Appends a value whose text the archive reads next, straight into the pool (CArchive's
    // ReadStringAppend).
    void AddRead(uint32_t recordNumber, uint16_t field, QrEmptiedReason reason, CArchive& ar);
    // Room for `count` more values of `textBytes` characters in all (at most: room left over is given back
    // by ShrinkToFit), which the caller is about to add.
    void Reserve(size_t count, size_t textBytes) {
        m_items.reserve(m_items.size() + count);
        const size_t starts = m_blockStarts.size();
        const size_t needed = (m_items.size() + count + kBlock - 1) / kBlock;
        m_blockStarts.reserve(needed);
        if (needed > starts) QrPrefault(m_blockStarts.data() + starts, (needed - starts) * sizeof(uint32_t));
        m_texts.Reserve(m_texts.Size() + textBytes);
    }
    // Gives back the room reserved or grown beyond what the values hold.
    void ShrinkToFit();
    void Clear() {
        m_items.clear();
        m_blockStarts.clear();
        m_longTexts.clear();
        m_texts.Clear();
    }

private:
    // The values in blocks of kBlock (an item's length, the block's start in the pool): a text starts
    // where its block's texts start, after the texts of the values before it in the block.
    static constexpr size_t kBlock = 8;
    static constexpr uint8_t kLongText = 0xFF;
    struct Item {
        uint32_t recordNumber;
        uint16_t field;
        QrEmptiedReason reason;
        uint8_t length;  // of its text; kLongText for 255 characters or more (the length is in m_longTexts)
    };
    static_assert(sizeof(Item) == 8);

    uint32_t TextLength(size_t i) const {
        return m_items[i].length != kLongText ? m_items[i].length : LongTextLength(i);
    }
    uint32_t LongTextLength(size_t i) const;
    uint32_t TextStart(size_t i) const {
        uint32_t start = m_blockStarts[i / kBlock];
        const size_t first = i - i % kBlock;
        if (m_longTexts.empty()) {
            // No length to look up (most lists): the lengths before it in its block, added without a branch.
            for (size_t j = first; j < i; ++j) start += m_items[j].length;
            return start;
        }
        for (size_t j = first; j < i; ++j) start += TextLength(j);
        return start;
    }
    // Bit j set for each of the first `inBlock` items (at most kBlock) whose field is `field`.
    static unsigned FieldMatches(const Item* items, size_t inBlock, uint16_t field) {
        unsigned found = 0;
#if defined(__SSE2__)
        if (inBlock == kBlock) {
            // A whole block two items at a time: the field is the low half of an item's second 32 bits.
            static_assert(offsetof(Item, field) == 4 && kBlock % 2 == 0);
            const __m128i wanted = _mm_set1_epi64x(static_cast<int64_t>(uint64_t{field} << 32));
            const __m128i fieldBits = _mm_set1_epi64x(static_cast<int64_t>(uint64_t{0xFFFF} << 32));
            for (size_t k = 0; k < kBlock / 2; ++k) {
                const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(items + 2 * k));
                const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(two, fieldBits), wanted);
                // Bit 1 for the first item, bit 3 for the second (the record halves always compare equal).
                const auto bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
                found |= ((bits >> 1 & 1) | (bits >> 2 & 2)) << (2 * k);
            }
            return found;
        }
#endif
        for (size_t j = 0; j < inBlock; ++j) found |= unsigned{items[j].field == field} << j;
        return found;
    }
    // Add where the room reserved does not hold the value, or its text is long or in the pool.
    void AddGrowing(const CQrUnreadValue& value);
    // Appends the item of a value whose text, `length` characters from `start`, is in the pool already; on a
    // failure nothing is appended.
    void Append(uint32_t recordNumber, uint16_t field, QrEmptiedReason reason, uint32_t start, size_t length);

    // The texts one after another. Room reserved ahead, as a document's reading does, is one block that is
    // then filled (see CQrLargeBlock: megabytes of it cost a few faults); room grown as texts come grows in
    // place where it can (realloc, mremap), so a pool of megabytes is not copied each time it doubles, and
    // the room left over once the values are in is given back without a copy.
    class TextPool {
    public:
        TextPool() = default;
        TextPool(const TextPool& other);
        TextPool& operator=(const TextPool& other);
        TextPool(TextPool&& other) noexcept
            : m_block(std::move(other.m_block)), m_size(std::exchange(other.m_size, 0)) {}
        TextPool& operator=(TextPool&& other) noexcept {
            m_block = std::move(other.m_block);
            m_size = std::exchange(other.m_size, 0);
            return *this;
        }

        const char* Data() const { return m_block.Data(); }
        uint32_t Size() const { return m_size; }
        char* Extend(size_t n) {
            if (n > m_block.Size() - m_size) Grow(n);
            char* at = m_block.Data() + m_size;
            m_size += static_cast<uint32_t>(n);
            return at;
        }
        void Shorten(size_t n) { m_size -= static_cast<uint32_t>(n); }
        bool Fits(size_t n) const { return n <= m_block.Size() - m_size; }
        // Whether `at` points into the texts.
        bool Holds(const char* at) const { return at >= m_block.Data() && at < m_block.Data() + m_size; }
        // Appends n characters that Fits, copying 16 at once when both sides have room for them.
        void Put(const char* text, size_t n, bool readable16) {
            char* at = m_block.Data() + m_size;
            if (readable16 && n <= 16 && Fits(16))
                std::memcpy(at, text, 16);
            else if (n != 0)
                std::memcpy(at, text, n);
            m_size += static_cast<uint32_t>(n);
        }
        void Reserve(size_t capacity);
        void ShrinkToFit();
        void Clear() { m_size = 0; }

    private:
        // Room for n more characters, the pool at least doubled; throws past the largest pool.
        void Grow(size_t n);

        CQrLargeBlock m_block;
        uint32_t m_size = 0;
    };

    CQrLargeArray<Item> m_items;
    std::vector<uint32_t> m_blockStarts;  // where the texts of each block start in the pool
    std::vector<std::pair<uint32_t, uint32_t>> m_longTexts;  // place and length of each long text, by place
    TextPool m_texts;
};

// The field an item has none of, for QrOrderByFieldAndRecord.
inline constexpr uint32_t kQrNoField = 0xFFFFFFFF;

// Writes into `order` (room for n) the positions 0 .. n-1 of the items that have a field (`fieldOf(i)`, a
// field position; kQrNoField for none) by field, then record (`recordOf(position)`), ties in position
// order: the order in which the reports list the entries of one level. The positions of the items without a
// field follow, in order. Returns how many items have a field. The fields are counted, not compared, and the
// records of a field (32-bit) are sorted only when they are out of order: items that come by record, as a run
// adds its unread values, are ordered in linear time, with no room besides the order's and a count per field.
template <class Position, class FieldOf, class RecordOf>
size_t QrOrderByFieldAndRecord(size_t n, Position* order, FieldOf fieldOf, RecordOf recordOf) {
    // ends[f] counts the items of fields below f, then (once the items are placed) ends the items of f.
    std::vector<size_t> ends;
    size_t withField = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t field = fieldOf(i);
        if (field == kQrNoField) continue;
        if (field + size_t{2} > ends.size()) ends.resize(field + size_t{2}, 0);
        ++ends[field + size_t{1}];
        ++withField;
    }
    for (size_t f = 1; f < ends.size(); ++f) ends[f] += ends[f - 1];
    // As the items are placed, each field's records are seen in the order they are placed in.
    std::vector<uint32_t> lastRecords(ends.size(), 0);
    std::vector<uint8_t> unordered(ends.size(), 0);
    size_t without = withField;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t field = fieldOf(i);
        if (field == kQrNoField) {
            order[without++] = static_cast<Position>(i);
            continue;
        }
        const auto record = static_cast<uint32_t>(recordOf(static_cast<Position>(i)));
        unordered[field] |= record < lastRecords[field] ? 1 : 0;
        lastRecords[field] = record;
        order[ends[field]++] = static_cast<Position>(i);
    }
    const auto byRecord = [&recordOf](Position a, Position b) { return recordOf(a) < recordOf(b); };
    for (size_t f = 0, begin = 0; f + 1 < ends.size(); begin = ends[f++])
        if (unordered[f]) std::stable_sort(order + begin, order + ends[f], byRecord);
    return withField;
}

// A value of a number or date field that could not be read and is not listed, named once in the run report:
// a text that recurs in its field, taken for a code of the field (record 0, with its count), or the value
// that makes a record a row of totals (its record).
struct CQrUnreadCode {
    uint32_t recordNumber = 0;  // 1-based; 0 for a recurring text
    uint16_t field = 0xFFFF;    // position of the field in the field list
    uint32_t count = 0;         // how often the text is written in its field
    std::string text;           // as the source holds it, blanks around it left out
};

// A rule number as a deviation entry keeps it: the number and whether the display options hide the rule.
struct CQrRuleRef {
    uint32_t number = 0;
    bool hidden = false;

    bool IsShown() const { return !hidden; }
    // The form the document writes: -number for a hidden rule.
    int32_t Signed() const { return hidden ? -static_cast<int32_t>(number) : static_cast<int32_t>(number); }
    static CQrRuleRef FromSigned(int32_t value) {
        return value < 0 ? CQrRuleRef{static_cast<uint32_t>(-static_cast<int64_t>(value)), true}
                         : CQrRuleRef{static_cast<uint32_t>(value), false};
    }
    bool operator==(const CQrRuleRef&) const = default;
};

struct CQrRecordSummary {
    uint32_t recordNumber = 0xFFFFFFFF;  // 1-based
    double level = 0;                    // the level the deviation pass found
    double shownLevel = 0;               // the level used for sorting and showing
    uint16_t field = 0xFFFF;             // position of the field in the field list
    uint16_t value = 0;                  // categorical code, or interval code of a numeric field
    // For an unread value: its place in the summary's unread values (kept in what would be padding, so an
    // entry is no larger); kNotUnread for a graded entry.
    uint32_t unread = kNotUnread;
    std::vector<CQrRuleRef> rules;

    static constexpr uint32_t kNotUnread = 0xFFFFFFFF;
    // The value code of an unread entry: none of a field's codes, so that the entries of a field's unread
    // values step and group as one value of their own.
    static constexpr uint16_t kUnreadValue = 0xFFFE;
    bool IsUnread() const { return unread != kNotUnread; }

    // The first rule that is not the hidden rule 1 (which the document writes as -1); null when none.
    const CQrRuleRef* GetFirstRule() const;
    // GetFirstRule in the document's signed form; -1 when there is none.
    int32_t GetFirstRuleNumber() const;
    void AddRuleNumbers(const std::vector<CQrRuleRef>& list) {
        rules.insert(rules.end(), list.begin(), list.end());
    }
};

// What the display filters read of the run that made the summary.
class CQrDeviationRuleSource {
public:
    virtual ~CQrDeviationRuleSource() = default;
    virtual int GetFieldCount() const = 0;
    // For a numeric field: the bounds of interval `value` and the field's tolerance; false for other fields.
    virtual bool GetValueBounds(int field, uint16_t value, double& low, double& high,
                                double& tolerance) const = 0;
    // The bounds of the interval in which rule `rule` expects the entry's value; false when it names none.
    virtual bool GetExpectedBounds(const CQrRecordSummary& entry, uint32_t rule, double& low,
                                   double& high) = 0;
    // The number of exceptions of rule `rule`.
    virtual uint32_t GetRuleExceptionCount(uint32_t rule) const = 0;
    // The deviation case limit of the options.
    virtual uint8_t GetDeviationCaseLimit() const = 0;
};

// What an entry of a deviation summary holds apart from its rules, read without making the entry of a value
// that could not be read.
struct CQrEntryFacts {
    uint32_t recordNumber = 0;
    uint16_t field = 0xFFFF;
    uint16_t value = 0;
    double level = 0;
    double shownLevel = 0;
    uint32_t unread = CQrRecordSummary::kNotUnread;  // as CQrRecordSummary::unread

    bool IsUnread() const { return unread != CQrRecordSummary::kNotUnread; }
};

class CQrDeviationsSummary {
public:
    // Navigation kinds.
    enum { NavEntry = 0, NavField = 1, NavRecord = 2 };
    // Field flags.
    enum : uint8_t { FlagFarValue = 1, FlagWithinCaseLimit = 2 };

    CQrDeviationsSummary();
    CQrDeviationsSummary(const CQrDeviationsSummary& other);
    CQrDeviationsSummary& operator=(const CQrDeviationsSummary& other);
    CQrDeviationsSummary(CQrDeviationsSummary&&) noexcept;
    CQrDeviationsSummary& operator=(CQrDeviationsSummary&&) noexcept;
    ~CQrDeviationsSummary();

    // ---- entries ----
    // Entries are numbered in the order they were added.
    int GetSize() const { return static_cast<int>(m_order.size() + (m_unread.size() - m_tail.first)); }
    CQrRecordSummary& operator[](int i) { return const_cast<CQrRecordSummary&>(Entry(i)); }
    const CQrRecordSummary& operator[](int i) const { return Entry(i); }
    // Entry i's record, field, value, levels and whether its value could not be read, without making it.
    CQrEntryFacts FactsOf(int i) const;
    // Whether entry i is of a value that could not be read and was never handed out: it holds no rules and
    // the levels and value it was made with (what FactsOf answers). A pass over every entry that only
    // changes rules or levels of graded entries may leave it out.
    bool IsPlainUnreadEntry(int i) const;
    // The entries from this one on are all plain unread entries (as IsPlainUnreadEntry), so such a pass may
    // stop here: the first of the unread values appended after every other entry, as a run and a document
    // append them, when none of theirs was handed out yet; else GetSize().
    int GetPlainUnreadTail() const { return NoneMade() ? static_cast<int>(m_order.size()) : GetSize(); }
    // Appends an entry; the array grows by doubling, so many entries are moved only a few times.
    void Add(CQrRecordSummary entry);
    void RemoveAll();

    // ---- unread values ----
    // Appends an entry for a value that could not be read: level 1, no rules, listed above every graded
    // entry.
    void AddUnread(const CQrUnreadValue& value);
    // Appends an entry for each value of the list, which the summary takes over (no copy of the texts when
    // it has none yet).
    void AddUnread(CQrUnreadList values);
    // Room for `count` more unread values, so that many of them are not moved again (their entries take no
    // room of their own while they follow all others).
    void ReserveUnread(size_t count);
    // Appends a copy of entry i of `from`, an unread one with its value.
    void AddFrom(const CQrDeviationsSummary& from, int i);
    const CQrUnreadList& GetUnreadValues() const { return m_unread; }
    // Hands the unread values over to the caller (no copy of them) and empties the summary: its entries
    // and index go too, as they would name values it no longer holds.
    CQrUnreadList ReleaseUnreadValues();
    // The unread value of an entry of this summary; false (value left as it is) for a graded entry.
    bool GetUnread(const CQrRecordSummary& entry, CQrUnreadValue& value) const {
        if (entry.unread >= m_unread.size()) return false;
        value = m_unread[entry.unread];
        return true;
    }
    // What every output shows of an entry of this summary whose value could not be read: the text as the
    // source holds it and the reason. False (both left as they are) for a graded entry, whose value is the
    // record's.
    bool GetUnreadTexts(const CQrRecordSummary& entry, std::string& text, std::string& reason) const;

    // ---- index and filters ----
    // Sorts the index, counts the shown entries and raises the field flags from the shown entries. A null
    // source does nothing.
    void Prepare(CQrDeviationRuleSource* source);
    // Identity index, sorted, shown count counted anew; both filter marks cleared. Answers the shown count.
    int BuildIndex();
    // Keeps at the top, among the shown entries, those of numeric fields with a rule that expects a value
    // far away (and, with caseFlag, none of whose rules has more exceptions than the case limit). Answers the
    // number kept, which becomes the shown count.
    int ApplyValueFilter(bool caseFlag);
    // Keeps at the top, among the shown entries, those all of whose rules stay within the case limit.
    void ApplyRuleFilter();
    // Shows the unread entries only: what a filter keeps when the run gives it nothing to filter by.
    // Answers their number.
    int KeepUnreadOnly();
    int GetShownCount() const;
    // The entry at index position i.
    const CQrRecordSummary& GetAtIndex(int i) const { return Entry(m_index[static_cast<size_t>(i)]); }
    const std::vector<int>& GetIndex() const { return m_index; }
    const std::vector<uint8_t>& GetFieldFlags() const { return m_fieldFlags; }
    bool HasFilterSource() const { return m_source != nullptr; }
    bool HasCaseEntries() const { return m_caseEntries != 0; }
    bool IsValueFilterApplied() const { return m_valueFilterApplied != 0; }
    bool IsRuleFilterApplied() const { return m_ruleFilterApplied != 0; }

    // ---- navigation ----
    // The next entry of a kind; a of 0 or more sets the navigation field (kind 1) or record (kind 2), or is
    // the position to go to (kind 0); below -1 with kind 1 the navigation value must match too. Null when
    // there is no navigation position.
    const CQrRecordSummary* FindNext(int kind, int a);
    const CQrRecordSummary* FindPrevious(int kind);
    void GetNavigationState(bool& hasPrevious, bool& hasNext, int kind) const;
    // Appends the value of every shown entry with the navigation field and a shown level above 0.5; answers
    // the shown count.
    int GetValuesOfField(std::vector<uint16_t>& values) const;

    int navigationField = -1;
    int navigationRecord = -1;
    int navigationPosition = -1;
    uint16_t navigationValue = 0xFFFF;

    // ---- document piece ----
    // Counts through the archive count functions; the value is read only from results tag 56 on. Reading
    // ends with BuildIndex.
    // The unread entries are not part of it (an older reader would take them for graded entries with
    // an empty value): they have a piece of their own, SerializeUnread, which appends them when loading.
    void Serialize(CArchive& ar, uint32_t resultsTag = 56);
    // The unread values: a count, then record, field, reason and text of each. Reading appends their
    // entries and rebuilds the index, unless `buildIndex` is false because the caller rebuilds it next
    // (Prepare does): sorting hundreds of thousands of entries twice costs a share of the opening.
    void SerializeUnread(CArchive& ar, bool buildIndex = true);
    // The unread piece read without a summary: its count (checked against the bytes left), then `count`
    // values appended to `into` (a reason out of range is damage), which a caller that only checks them may
    // read in runs of a few thousand, emptying the list between them.
    static uint32_t ReadUnreadCount(CArchive& ar);
    static void ReadUnreadValues(CArchive& ar, uint32_t count, CQrUnreadList& into);

private:
    // A value of the unread piece up to its text (a reason out of range is damage).
    static CQrUnreadValue ReadUnreadPlace(CArchive& ar);
    // The entries of unread values are kept in chunks of room for this many, a chunk made when one of its
    // entries is first handed out; each entry is made when it is.
    static constexpr uint32_t kMadeChunk = 1024;
    struct MadeChunk;
    // Per entry: the place of a graded entry in m_entries, or kUnreadSlot | the place of its unread value.
    static constexpr uint32_t kUnreadSlot = 0x80000000;
    // The slot of entry i. The entries after m_order are those of the unread values from m_tail on, one
    // each in order: unread values appended after the graded entries (a run's, a document's) take no slot.
    uint32_t Slot(size_t i) const {
        return i < m_order.size() ? m_order[i]
                                  : kUnreadSlot | static_cast<uint32_t>(m_tail.first + (i - m_order.size()));
    }
    // Gives the entries of the unread values from m_tail on their slots, before an entry follows them.
    void EndTail();
    // Throws CMemoryException when `more` entries would number more than an entry's place can hold.
    void CheckRoom(size_t more) const;

    const CQrRecordSummary& Entry(int i) const;
    // The entry of unread value u, made now if it was not.
    CQrRecordSummary& MadeUnread(uint32_t u) const;
    // The entry of unread value u when it was made; null when not.
    const CQrRecordSummary* FindMade(uint32_t u) const;
    // Whether no entry of an unread value was made yet.
    bool NoneMade() const;
    // A place in m_made for every chunk of the unread values (grown only while values are added).
    void FitMadeChunks();
    bool Less(int i, int j) const;
    // Sorts the index; answers how many of its first entries are known to be shown (unread values, none
    // handed out, when it placed them without looking at their entries), which CountShown need not look at.
    size_t SortIndex();
    int CountShown(size_t knownShown = 0) const;
    // The far test of one rule on an entry of a numeric field with the value bounds [low, high].
    bool IsFar(const CQrRecordSummary& entry, uint32_t rule, double low, double high, double tolerance);
    bool WithinCaseLimit(const CQrRecordSummary& entry, uint8_t limit) const;
    bool HasFarRule(const CQrRecordSummary& entry);
    bool IsShownPosition(int position) const { return position >= 0 && position < GetShownCount(); }
    const CQrRecordSummary& AtPosition(int position) const { return GetAtIndex(position); }
    CQrEntryFacts FactsAt(int position) const { return FactsOf(m_index[static_cast<size_t>(position)]); }

    std::vector<uint32_t> m_order;  // per entry up to the tail, in the order added (kUnreadSlot)
    // The first unread value whose entry has no slot in m_order (a moved-from summary's is 0, as its lists
    // are empty).
    struct Tail {
        size_t first = 0;
        Tail() = default;
        Tail(const Tail&) = default;
        Tail& operator=(const Tail&) = default;
        Tail(Tail&& other) noexcept : first(std::exchange(other.first, 0)) {}
        Tail& operator=(Tail&& other) noexcept {
            first = std::exchange(other.first, 0);
            return *this;
        }
    } m_tail;
    std::vector<CQrRecordSummary> m_entries;  // the graded entries
    CQrUnreadList m_unread;
    // Per chunk of the unread values: their entries made so far (owned; a copy has entries of its own).
    struct MadeChunks {
        MadeChunks() = default;
        MadeChunks(const MadeChunks& other) { *this = other; }
        MadeChunks& operator=(const MadeChunks& other);
        MadeChunks(MadeChunks&& other) noexcept : chunks(std::move(other.chunks)) {}
        MadeChunks& operator=(MadeChunks&& other) noexcept;
        ~MadeChunks() { Free(); }
        void Free();

        std::vector<std::atomic<MadeChunk*>> chunks;
    };
    mutable MadeChunks m_made;
    std::vector<int> m_index;
    CQrDeviationRuleSource* m_source = nullptr;  // the filter source: set once a field flag is raised
    CQrDeviationRuleSource* m_probe = nullptr;   // the source of the last Prepare
    std::vector<uint8_t> m_fieldFlags;
    int m_valueFilterApplied = 0;
    int m_ruleFilterApplied = 0;
    int m_caseEntries = 0;
    int m_shownCount = -1;
};

// The entries of unread values handed out. The interface thread may make one while a worker reads what
// the summary holds (the filtered summary is made from it while the windows are drawn): a chunk and the mark
// of an entry are published only once the entry is whole.
struct CQrDeviationsSummary::MadeChunk {
    std::atomic<uint64_t> made[kMadeChunk / 64] = {};  // which of the entries are made
    CQrRecordSummary entries[kMadeChunk];

    bool IsMade(size_t at) const { return made[at / 64].load(std::memory_order_acquire) >> (at % 64) & 1; }
};

// Inline: the reports and the sorting ask for every entry's facts.
inline const CQrRecordSummary* CQrDeviationsSummary::FindMade(uint32_t u) const {
    const size_t c = u / kMadeChunk;
    const MadeChunk* chunk =
        c < m_made.chunks.size() ? m_made.chunks[c].load(std::memory_order_acquire) : nullptr;
    return chunk && chunk->IsMade(u % kMadeChunk) ? &chunk->entries[u % kMadeChunk] : nullptr;
}

inline CQrEntryFacts CQrDeviationsSummary::FactsOf(int i) const {
    const uint32_t slot = Slot(static_cast<size_t>(i));
    const CQrRecordSummary* entry = nullptr;
    if (!(slot & kUnreadSlot)) {
        entry = &m_entries[slot];
    } else if (const uint32_t u = slot & ~kUnreadSlot; !(entry = FindMade(u))) {
        return {m_unread.RecordNumberAt(u), m_unread.FieldAt(u), CQrRecordSummary::kUnreadValue, 1.0, 1.0, u};
    }
    return {entry->recordNumber, entry->field, entry->value, entry->level, entry->shownLevel, entry->unread};
}

inline bool CQrDeviationsSummary::IsPlainUnreadEntry(int i) const {
    const uint32_t slot = Slot(static_cast<size_t>(i));
    return (slot & kUnreadSlot) && !FindMade(slot & ~kUnreadSlot);
}
