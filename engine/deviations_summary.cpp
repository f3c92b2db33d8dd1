#include "engine/deviations_summary.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/utf8.h"
#include "common/windows1252.h"

namespace {
constexpr double kBand = 1e-7;
constexpr double kShownLevel = 0.5;
}  // namespace

// ---- unread values
// ---------------------------------------------------------------------------------------------

namespace {
// The pool's size and the ends of its texts are 32-bit.
constexpr size_t kLargestPool = 0xFFFFFFFF;
}  // namespace

void CQrUnreadList::AddGrowing(const CQrUnreadValue& value) {
    const size_t n = value.text.size();
    // The text may lie in this very pool, which may move as it grows.
    const char* from = value.text.data();
    const bool inPool = n != 0 && from >= m_texts.Data() && from < m_texts.Data() + m_texts.Size();
    const size_t offset = inPool ? static_cast<size_t>(from - m_texts.Data()) : 0;
    const uint32_t start = m_texts.Size();
    char* at = m_texts.Extend(n);
    if (n != 0) std::memcpy(at, inPool ? m_texts.Data() + offset : from, n);
    try {
        Append(value.recordNumber, value.field, value.reason, start, n);
    } catch (...) {
        m_texts.Shorten(n);
        throw;
    }
}

void CQrUnreadList::AddRead(uint32_t recordNumber, uint16_t field, QrEmptiedReason reason, CArchive& ar) {
    class Sink : public CArchiveTextSink {
    public:
        explicit Sink(TextPool& pool) : m_pool(pool) {}
        char* Extend(size_t n) override { return m_pool.Extend(n); }
        void Shorten(size_t n) override { m_pool.Shorten(n); }

    private:
        TextPool& m_pool;
    } sink(m_texts);
    const uint32_t start = m_texts.Size();
    ar.ReadStringAppend(sink);  // a failure leaves the pool as it was
    try {
        Append(recordNumber, field, reason, start, m_texts.Size() - start);
    } catch (...) {
        m_texts.Shorten(m_texts.Size() - start);
        throw;
    }
}

void CQrUnreadList::Append(uint32_t recordNumber, uint16_t field, QrEmptiedReason reason, uint32_t start,
                           size_t length) {
    const size_t i = m_items.size();
    const bool opensBlock = i % kBlock == 0;
    const bool isLong = length >= kLongText;
    if (opensBlock) m_blockStarts.push_back(start);
    try {
        if (isLong) m_longTexts.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(length));
        try {
            m_items.push_back(
                {recordNumber, field, reason, isLong ? kLongText : static_cast<uint8_t>(length)});
        } catch (...) {
            if (isLong) m_longTexts.pop_back();
            throw;
        }
    } catch (...) {
        if (opensBlock) m_blockStarts.pop_back();
        throw;
    }
}

uint32_t CQrUnreadList::LongTextLength(size_t i) const {
    const auto before = [](const std::pair<uint32_t, uint32_t>& text, size_t place) {
        return text.first < place;
    };
    const auto at = std::lower_bound(m_longTexts.begin(), m_longTexts.end(), i, before);
    return at->second;
}

void CQrUnreadList::ShrinkToFit() {
    m_items.shrink_to_fit();
    m_blockStarts.shrink_to_fit();
    m_longTexts.shrink_to_fit();
    m_texts.ShrinkToFit();
}

CQrUnreadList::TextPool::TextPool(const TextPool& other) : m_block(other.m_size), m_size(other.m_size) {
    if (m_size != 0) std::memcpy(m_block.Data(), other.Data(), m_size);
}

CQrUnreadList::TextPool& CQrUnreadList::TextPool::operator=(const TextPool& other) {
    if (this != &other) *this = TextPool(other);
    return *this;
}

void CQrUnreadList::TextPool::Reserve(size_t capacity) {
    capacity = std::min(capacity, kLargestPool);
    if (capacity <= m_block.Size()) return;
    // An empty pool takes a block of its own for the room that is about to be filled.
    if (m_size == 0)
        m_block = CQrLargeBlock(capacity, false);
    else
        m_block.Resize(capacity);
}

void CQrUnreadList::TextPool::ShrinkToFit() {
    if (m_block.Size() > m_size) m_block.Resize(m_size);
}

void CQrUnreadList::TextPool::Grow(size_t n) {
    if (n > kLargestPool - m_size) throw CMemoryException();
    m_block.Resize(std::min(std::max<size_t>({size_t{m_size} + n, m_block.Size() * 2, 64}), kLargestPool));
}

// ---- entries
// ---------------------------------------------------------------------------------------------------

const CQrRuleRef* CQrRecordSummary::GetFirstRule() const {
    for (const CQrRuleRef& rule : rules)
        if (!(rule.hidden && rule.number == 1)) return &rule;
    return nullptr;
}

int32_t CQrRecordSummary::GetFirstRuleNumber() const {
    const CQrRuleRef* rule = GetFirstRule();
    return rule ? rule->Signed() : -1;
}

CQrDeviationsSummary::CQrDeviationsSummary() = default;
CQrDeviationsSummary::CQrDeviationsSummary(const CQrDeviationsSummary&) = default;
CQrDeviationsSummary& CQrDeviationsSummary::operator=(const CQrDeviationsSummary&) = default;
CQrDeviationsSummary::CQrDeviationsSummary(CQrDeviationsSummary&&) noexcept = default;
CQrDeviationsSummary& CQrDeviationsSummary::operator=(CQrDeviationsSummary&&) noexcept = default;
CQrDeviationsSummary::~CQrDeviationsSummary() = default;

CQrDeviationsSummary::MadeChunks& CQrDeviationsSummary::MadeChunks::operator=(const MadeChunks& other) {
    if (this == &other) return *this;
    // Copied whole before anything of this one goes, so that a copy that runs out of memory changes nothing.
    std::vector<std::unique_ptr<MadeChunk>> copied(other.chunks.size());
    for (size_t c = 0; c < other.chunks.size(); ++c) {
        const MadeChunk* from = other.chunks[c].load(std::memory_order_acquire);
        if (!from) continue;
        copied[c] = std::make_unique<MadeChunk>();
        for (size_t w = 0; w < kMadeChunk / 64; ++w)
            copied[c]->made[w].store(from->made[w].load(std::memory_order_acquire));
        std::copy(std::begin(from->entries), std::end(from->entries), copied[c]->entries);
    }
    std::vector<std::atomic<MadeChunk*>> places(copied.size());
    Free();
    for (size_t c = 0; c < copied.size(); ++c) places[c].store(copied[c].release(), std::memory_order_release);
    chunks.swap(places);
    return *this;
}

CQrDeviationsSummary::MadeChunks& CQrDeviationsSummary::MadeChunks::operator=(MadeChunks&& other) noexcept {
    if (this != &other) {
        Free();
        chunks = std::move(other.chunks);
    }
    return *this;
}

void CQrDeviationsSummary::MadeChunks::Free() {
    for (std::atomic<MadeChunk*>& chunk : chunks) delete chunk.exchange(nullptr);
    std::vector<std::atomic<MadeChunk*>>().swap(chunks);
}

bool CQrDeviationsSummary::NoneMade() const {
    return std::all_of(m_made.chunks.begin(), m_made.chunks.end(), [](const std::atomic<MadeChunk*>& chunk) {
        return !chunk.load(std::memory_order_acquire);
    });
}

void CQrDeviationsSummary::FitMadeChunks() {
    const size_t count = (m_unread.size() + kMadeChunk - 1) / kMadeChunk;
    if (count <= m_made.chunks.size()) return;
    std::vector<std::atomic<MadeChunk*>> fitted(count);
    for (size_t c = 0; c < m_made.chunks.size(); ++c) fitted[c].store(m_made.chunks[c].load());
    m_made.chunks.swap(fitted);
}

void CQrDeviationsSummary::CheckRoom(size_t more) const {
    // Entries are numbered by int, unread values by a slot's low 31 bits and graded entries by a slot.
    const size_t largest = std::numeric_limits<int>::max();
    if (more > largest - static_cast<size_t>(GetSize())) throw CMemoryException();
}

void CQrDeviationsSummary::EndTail() {
    const size_t tail = m_unread.size() - m_tail.first;
    if (tail == 0) return;
    const size_t at = m_order.size();
    m_order.resize(at + tail);  // all or nothing
    for (size_t k = 0; k < tail; ++k) m_order[at + k] = kUnreadSlot | static_cast<uint32_t>(m_tail.first + k);
    m_tail.first = m_unread.size();
}

void CQrDeviationsSummary::Add(CQrRecordSummary entry) {
    CheckRoom(1);
    EndTail();
    m_entries.push_back(std::move(entry));
    try {
        m_order.push_back(static_cast<uint32_t>(m_entries.size() - 1));
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
}

void CQrDeviationsSummary::ReserveUnread(size_t count) {
    m_unread.Reserve(count, 0);
}

namespace {

CQrRecordSummary UnreadEntry(uint32_t recordNumber, uint16_t field, uint32_t place) {
    CQrRecordSummary entry;
    entry.recordNumber = recordNumber;
    entry.field = field;
    entry.level = entry.shownLevel = 1.0;
    entry.value = CQrRecordSummary::kUnreadValue;
    entry.unread = place;
    return entry;
}

}  // namespace

// An unread value appended is the last entry, at the end of the tail: it needs no slot.
void CQrDeviationsSummary::AddUnread(const CQrUnreadValue& value) {
    CheckRoom(1);
    m_unread.Add(value);
    FitMadeChunks();
}

void CQrDeviationsSummary::AddUnread(CQrUnreadList values) {
    CheckRoom(values.size());
    if (m_unread.empty()) {
        m_unread = std::move(values);
        m_unread.ShrinkToFit();
    } else {
        for (const CQrUnreadValue value : values) m_unread.Add(value);
    }
    FitMadeChunks();
}

void CQrDeviationsSummary::AddFrom(const CQrDeviationsSummary& from, int i) {
    const uint32_t slot = from.Slot(static_cast<size_t>(i));
    // An unread value comes with its shown level; the rest of its entry is made anew.
    const auto addUnread = [&](const CQrUnreadValue& value, double shownLevel) {
        AddUnread(value);
        if (shownLevel != 1.0) MadeUnread(static_cast<uint32_t>(m_unread.size() - 1)).shownLevel = shownLevel;
    };
    if (slot & kUnreadSlot) {
        const uint32_t u = slot & ~kUnreadSlot;
        addUnread(from.m_unread[u], from.FactsOf(i).shownLevel);
        return;
    }
    const CQrRecordSummary& entry = from.m_entries[slot];
    if (CQrUnreadValue value; from.GetUnread(entry, value)) {
        addUnread(value, entry.shownLevel);
        return;
    }
    Add(entry);
}

const CQrRecordSummary& CQrDeviationsSummary::Entry(int i) const {
    const uint32_t slot = Slot(static_cast<size_t>(i));
    if (!(slot & kUnreadSlot)) return m_entries[slot];
    return MadeUnread(slot & ~kUnreadSlot);
}

CQrRecordSummary& CQrDeviationsSummary::MadeUnread(uint32_t u) const {
    // Only one thread makes entries; m_made has a place for every chunk of the unread values.
    std::atomic<MadeChunk*>& place = m_made.chunks[u / kMadeChunk];
    MadeChunk* chunk = place.load(std::memory_order_acquire);
    if (!chunk) {
        chunk = new MadeChunk;
        place.store(chunk, std::memory_order_release);
    }
    const size_t at = u % kMadeChunk;
    if (!chunk->IsMade(at)) {
        const CQrUnreadValue value = m_unread[u];
        chunk->entries[at] = UnreadEntry(value.recordNumber, value.field, u);
        chunk->made[at / 64].fetch_or(uint64_t{1} << (at % 64), std::memory_order_release);
    }
    return chunk->entries[at];
}

CQrUnreadList CQrDeviationsSummary::ReleaseUnreadValues() {
    CQrUnreadList values = std::move(m_unread);
    RemoveAll();
    return values;
}

bool CQrDeviationsSummary::GetUnreadTexts(const CQrRecordSummary& entry, std::string& text,
                                          std::string& reason) const {
    CQrUnreadValue value;
    if (!GetUnread(entry, value)) return false;
    text = value.text;
    reason = QrEmptiedReasonText(value.reason);
    return true;
}

void CQrDeviationsSummary::RemoveAll() {
    m_unread.Clear();
    m_order.clear();
    m_tail.first = 0;
    m_made.Free();
    m_entries.clear();
    m_index.clear();
    m_shownCount = -1;
    navigationPosition = -1;
}

namespace {

template <class Entry>
bool EntryLess(const Entry& a, const Entry& b, int i, int j) {
    // A value that could not be read is surer than any graded deviation.
    if (a.IsUnread() != b.IsUnread()) return a.IsUnread();
    const double d = a.shownLevel - b.shownLevel;
    if (d > kBand) return true;
    if (d < -kBand) return false;
    if (a.field != b.field) return a.field < b.field;
    if (a.recordNumber != b.recordNumber) return a.recordNumber < b.recordNumber;
    return i < j;
}

}  // namespace

bool CQrDeviationsSummary::Less(int i, int j) const {
    const uint32_t a = Slot(static_cast<size_t>(i));
    const uint32_t b = Slot(static_cast<size_t>(j));
    // Two graded entries, as most of a sort compares, straight from where they are.
    if (!((a | b) & kUnreadSlot)) return EntryLess(m_entries[a], m_entries[b], i, j);
    return EntryLess(FactsOf(i), FactsOf(j), i, j);
}

size_t CQrDeviationsSummary::SortIndex() {
    const auto n = static_cast<size_t>(GetSize());
    // Every place of the index is written next: its pages are made present at once.
    const size_t had = m_index.size();
    m_index.reserve(n);
    if (n > had) QrPrefault(m_index.data() + had, (n - had) * sizeof(int));
    m_index.resize(n);
    const auto less = [this](int i, int j) { return Less(i, j); };
    if (m_unread.empty()) {
        std::iota(m_index.begin(), m_index.end(), 0);
        std::sort(m_index.begin(), m_index.end(), less);
        return 0;
    }
    // The unread entries go first and, at one level (as a run and a document make them), in order of field,
    // record and entry; the graded ones follow, sorted.
    const auto graded = [](const CQrRecordSummary& entry) { return !entry.IsUnread(); };
    if (m_tail.first == 0 && NoneMade() && std::all_of(m_entries.begin(), m_entries.end(), graded)) {
        // Every unread entry follows the graded ones and none was handed out (a document just read): all are
        // at level 1, and their fields and records are read straight from the list.
        const size_t others = m_order.size();
        const size_t unread = m_unread.size();
        QrOrderByFieldAndRecord(
            unread, m_index.data(), [this](size_t u) { return uint32_t{m_unread.FieldAt(u)}; },
            [this](int u) { return m_unread.RecordNumberAt(static_cast<size_t>(u)); });
        for (size_t k = 0; k < unread; ++k) m_index[k] += static_cast<int>(others);
        std::iota(m_index.begin() + static_cast<std::ptrdiff_t>(unread), m_index.end(), 0);
        std::sort(m_index.begin() + static_cast<std::ptrdiff_t>(unread), m_index.end(), less);
        return unread;
    }
    // Whether the unread ones are at one level is seen as their fields are asked for.
    bool oneLevel = true;
    bool seen = false;
    double level = 0;
    const size_t unread = QrOrderByFieldAndRecord(
        n, m_index.data(),
        [&](size_t i) {
            const CQrEntryFacts facts = FactsOf(static_cast<int>(i));
            if (!facts.IsUnread()) return kQrNoField;
            if (!std::exchange(seen, true)) level = facts.shownLevel;
            oneLevel = oneLevel && facts.shownLevel == level;
            return uint32_t{facts.field};
        },
        [this](int i) { return FactsOf(i).recordNumber; });
    const auto unreadEnd = m_index.begin() + static_cast<std::ptrdiff_t>(unread);
    if (!oneLevel) std::sort(m_index.begin(), unreadEnd, less);
    std::sort(unreadEnd, m_index.end(), less);
    return 0;
}

int CQrDeviationsSummary::CountShown(size_t knownShown) const {
    auto n = static_cast<int>(knownShown);
    while (n < static_cast<int>(m_index.size()) &&
           FactsOf(m_index[static_cast<size_t>(n)]).shownLevel > kShownLevel)
        ++n;
    return n;
}

int CQrDeviationsSummary::GetShownCount() const {
    return m_shownCount >= 0 ? m_shownCount : CountShown();
}

int CQrDeviationsSummary::BuildIndex() {
    m_valueFilterApplied = 0;
    m_ruleFilterApplied = 0;
    m_shownCount = CountShown(SortIndex());
    return m_shownCount;
}

bool CQrDeviationsSummary::IsFar(const CQrRecordSummary& entry, uint32_t rule, double low, double high,
                                 double tolerance) {
    double expectedLow = 0, expectedHigh = -1;
    if (!m_probe || !m_probe->GetExpectedBounds(entry, rule, expectedLow, expectedHigh)) return false;
    if (expectedLow > expectedHigh) return false;
    if (low > expectedHigh) return low - expectedHigh > tolerance;
    if (expectedLow > high) return expectedLow - high > tolerance;
    return false;
}

bool CQrDeviationsSummary::WithinCaseLimit(const CQrRecordSummary& entry, uint8_t limit) const {
    for (const CQrRuleRef& rule : entry.rules)
        if (rule.IsShown() && m_probe->GetRuleExceptionCount(rule.number) > limit) return false;
    return true;
}

bool CQrDeviationsSummary::HasFarRule(const CQrRecordSummary& entry) {
    double low = 0, high = -1, tolerance = 0;
    if (!m_probe->GetValueBounds(entry.field, entry.value, low, high, tolerance) || low > high) return false;
    for (const CQrRuleRef& rule : entry.rules)
        if (rule.IsShown() && IsFar(entry, rule.number, low, high, tolerance)) return true;
    return false;
}

void CQrDeviationsSummary::Prepare(CQrDeviationRuleSource* source) {
    if (!source) return;
    m_probe = source;
    BuildIndex();
    m_source = nullptr;
    m_caseEntries = 0;
    m_fieldFlags.assign(static_cast<size_t>(std::max(source->GetFieldCount(), 0)), 0);
    const uint8_t limit = source->GetDeviationCaseLimit();
    for (int p = 0; p < m_shownCount; ++p) {
        // The filters keep the unread values whatever they are set to: they raise no flag. (Their entries,
        // all of them at times, are passed over by their slots, without making or reading them.)
        const uint32_t slot = Slot(static_cast<size_t>(m_index[static_cast<size_t>(p)]));
        if (slot & kUnreadSlot) continue;
        const CQrRecordSummary& entry = m_entries[slot];
        if (entry.field >= m_fieldFlags.size() || entry.IsUnread()) continue;
        uint8_t& flags = m_fieldFlags[entry.field];
        if (!(flags & FlagFarValue) && HasFarRule(entry)) {
            flags |= FlagFarValue;
            m_source = source;
        }
        if (!(flags & FlagWithinCaseLimit) && WithinCaseLimit(entry, limit)) {
            flags |= FlagWithinCaseLimit;
            m_source = source;
            m_caseEntries = 1;
        }
    }
}

int CQrDeviationsSummary::ApplyValueFilter(bool caseFlag) {
    m_valueFilterApplied = 1;
    m_shownCount = -1;
    if (!m_source) return GetShownCount();
    const int n = CountShown();
    const uint8_t limit = m_source->GetDeviationCaseLimit();
    int kept = 0;
    for (int j = 0; j < n; ++j) {
        if (!FactsOf(m_index[static_cast<size_t>(j)]).IsUnread()) {
            const CQrRecordSummary& entry = GetAtIndex(j);
            if (caseFlag && m_caseEntries && !WithinCaseLimit(entry, limit)) continue;
            if (!HasFarRule(entry)) continue;
        }
        std::swap(m_index[static_cast<size_t>(kept)], m_index[static_cast<size_t>(j)]);
        ++kept;
    }
    m_shownCount = kept;
    return kept;
}

void CQrDeviationsSummary::ApplyRuleFilter() {
    m_ruleFilterApplied = 1;
    m_shownCount = -1;
    if (!m_source) return;
    const int n = CountShown();
    const uint8_t limit = m_source->GetDeviationCaseLimit();
    int kept = 0;
    for (int j = 0; j < n; ++j) {
        if (!FactsOf(m_index[static_cast<size_t>(j)]).IsUnread() && !WithinCaseLimit(GetAtIndex(j), limit))
            continue;
        std::swap(m_index[static_cast<size_t>(kept)], m_index[static_cast<size_t>(j)]);
        ++kept;
    }
    m_shownCount = kept;
}

int CQrDeviationsSummary::KeepUnreadOnly() {
    SortIndex();
    m_valueFilterApplied = 1;
    int n = 0;
    while (n < static_cast<int>(m_index.size()) && FactsOf(m_index[static_cast<size_t>(n)]).IsUnread()) ++n;
    m_shownCount = n;
    return n;
}

// ---- navigation
// --------------------------------------------------------------------------------------------

const CQrRecordSummary* CQrDeviationsSummary::FindNext(int kind, int a) {
    if (a >= 0) {
        if (kind == NavField) navigationField = a;
        if (kind == NavRecord) navigationRecord = a;
        navigationPosition = -1;
    }
    const int shown = GetShownCount();
    int found = -1;
    if (kind == NavField) {
        for (int p = navigationPosition + 1; p < shown && found < 0; ++p) {
            const CQrEntryFacts e = FactsAt(p);
            if (e.field == navigationField && e.shownLevel > kShownLevel &&
                (a >= -1 || e.value == navigationValue))
                found = p;
        }
    } else if (kind == NavRecord) {
        for (int p = navigationPosition + 1; p < shown && found < 0; ++p)
            if (static_cast<int64_t>(FactsAt(p).recordNumber) == navigationRecord) found = p;
    } else if (a < 0) {
        const int p = navigationPosition + 1;
        if (p < shown && FactsAt(p).shownLevel > kShownLevel) found = p;
    } else if (a < static_cast<int>(m_index.size())) {
        found = a;
    }
    if (found >= 0) navigationPosition = found;
    return navigationPosition >= 0 ? &AtPosition(navigationPosition) : nullptr;
}

const CQrRecordSummary* CQrDeviationsSummary::FindPrevious(int kind) {
    int found = -1;
    if (kind == NavEntry) {
        if (navigationPosition > 0) found = navigationPosition - 1;
    } else {
        for (int p = navigationPosition - 1; p >= 0 && found < 0; --p) {
            const CQrEntryFacts e = FactsAt(p);
            if (kind == NavField ? (e.field == navigationField && e.value == navigationValue)
                                 : static_cast<int64_t>(e.recordNumber) == navigationRecord)
                found = p;
        }
    }
    if (found >= 0) navigationPosition = found;
    return navigationPosition >= 0 ? &AtPosition(navigationPosition) : nullptr;
}

void CQrDeviationsSummary::GetNavigationState(bool& hasPrevious, bool& hasNext, int kind) const {
    const int shown = GetShownCount();
    hasPrevious = hasNext = false;
    if (navigationPosition < 0) {
        hasNext = shown > 1 && FactsAt(1).shownLevel > kShownLevel;
        return;
    }
    if (kind == NavEntry) {
        hasPrevious = navigationPosition > 0;
        hasNext = navigationPosition + 1 < shown && FactsAt(navigationPosition + 1).shownLevel > kShownLevel;
        return;
    }
    auto matches = [&](const CQrEntryFacts& e) {
        return kind == NavField ? (e.field == navigationField && e.value == navigationValue)
                                : static_cast<int64_t>(e.recordNumber) == navigationRecord;
    };
    for (int p = navigationPosition - 1; p >= 0 && !hasPrevious; --p) hasPrevious = matches(FactsAt(p));
    for (int p = navigationPosition + 1; p < shown && !hasNext; ++p)
        hasNext = matches(FactsAt(p)) && FactsAt(p).shownLevel > kShownLevel;
}

int CQrDeviationsSummary::GetValuesOfField(std::vector<uint16_t>& values) const {
    const int shown = GetShownCount();
    for (int p = 0; p < shown; ++p) {
        const CQrEntryFacts e = FactsAt(p);
        if (e.field == navigationField && e.shownLevel > kShownLevel) values.push_back(e.value);
    }
    return shown;
}

// ---- document piece
// -----------------------------------------------------------------------------------------

void CQrDeviationsSummary::Serialize(CArchive& ar, uint32_t resultsTag) {
    if (ar.IsStoring()) {
        uint32_t graded = 0;
        for (const CQrRecordSummary& e : m_entries) graded += e.IsUnread() ? 0 : 1;
        WriteArchiveCount(ar, graded);
        for (const CQrRecordSummary& e : m_entries) {
            if (e.IsUnread()) continue;
            WriteArchiveCount(ar, e.recordNumber);
            ar << e.field << e.level << e.value;
            WriteArchiveCount(ar, static_cast<uint32_t>(e.rules.size()));
            for (const CQrRuleRef& rule : e.rules)
                WriteArchiveCount(ar, static_cast<uint32_t>(rule.Signed()));
        }
        return;
    }
    const uint32_t count = ReadArchiveCount(ar);
    m_order.clear();
    m_tail.first = 0;
    m_entries.clear();
    m_unread.Clear();
    m_made.Free();
    // Entries arrive one by one, so a damaged count ends with the archive's end-of-file exception instead of
    // a huge allocation.
    m_entries.reserve(std::min<uint32_t>(count, 1u << 16));
    for (uint32_t i = 0; i < count; ++i) {
        CQrRecordSummary e;
        e.recordNumber = ReadArchiveCount(ar);
        ar >> e.field >> e.level;
        if (resultsTag >= 56) ar >> e.value;
        e.shownLevel = e.level;
        const uint32_t rules = ReadArchiveCount(ar);
        e.rules.reserve(std::min<uint32_t>(rules, 1u << 12));
        for (uint32_t k = 0; k < rules; ++k)
            e.rules.push_back(CQrRuleRef::FromSigned(static_cast<int32_t>(ReadArchiveCount(ar))));
        Add(std::move(e));
    }
    BuildIndex();
}

void CQrDeviationsSummary::SerializeUnread(CArchive& ar, bool buildIndex) {
    if (ar.IsStoring()) {
        WriteArchiveCount(ar, static_cast<uint32_t>(m_unread.size()));
        CQrUnreadValue value;
        for (int i = 0; i < GetSize(); ++i) {
            const uint32_t slot = Slot(static_cast<size_t>(i));
            if (slot & kUnreadSlot)
                value = m_unread[slot & ~kUnreadSlot];
            else if (!GetUnread(m_entries[slot], value))
                continue;
            WriteArchiveCount(ar, value.recordNumber);
            ar << value.field << static_cast<uint8_t>(value.reason);
            ar.WriteString(value.text);
        }
        return;
    }
    const uint32_t count = ReadUnreadCount(ar);
    CheckRoom(count);
    // Each value takes at least 8 bytes besides its text (record, field, reason and the text's length), and
    // a text of ASCII characters as many bytes as it has: room for the texts the rest of the archive can
    // hold, up to 256 characters a value (longer texts grow the pool), what is left over given back once
    // they are in.
    const uint64_t remaining = ar.GetBytesRemaining();
    const uint64_t others = uint64_t{8} * count;
    const uint64_t texts = std::min({remaining > others ? remaining - others : 0, uint64_t{256} * count,
                                     uint64_t{std::numeric_limits<uint32_t>::max()}});
    m_unread.Reserve(count, static_cast<size_t>(texts));
    ReadUnreadValues(ar, count, m_unread);
    m_unread.ShrinkToFit();
    FitMadeChunks();
    if (buildIndex) BuildIndex();
}

uint32_t CQrDeviationsSummary::ReadUnreadCount(CArchive& ar) {
    const uint32_t count = ReadArchiveCount(ar);
    // Each value takes at least four bytes: a damaged count ends at the archive's end, not in a huge
    // allocation.
    ar.CheckBytesAvailable(count, 4);
    return count;
}

CQrUnreadValue CQrDeviationsSummary::ReadUnreadPlace(CArchive& ar) {
    CQrUnreadValue value;
    value.recordNumber = ReadArchiveCount(ar);
    uint8_t reason = 0;
    ar >> value.field >> reason;
    if (reason >= kQrEmptiedReasonCount) ar.ThrowArchiveException(CArchiveException::genericException);
    value.reason = static_cast<QrEmptiedReason>(reason);
    return value;
}

namespace {

// The bytes of the unread piece lent by the archive at once (a file stream's buffer).
constexpr size_t kUnreadWindow = 64 * 1024;

uint32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Appends to `list` the value of the unread piece at the start of bytes[0, n), as CArchive would read it
// (record through ReadArchiveCount, field, reason, text through ReadString), and answers the bytes it took.
// Answers 0, taking nothing, when the value does not lie whole in them or is in a form left to the archive:
// a text of 255 characters or more, a record whose wide form has a high half, a reason out of range (which
// the archive's reading then refuses with its own message).
size_t TakeUnreadValue(const uint8_t* bytes, size_t n, size_t countBytes, CQrUnreadList& list,
                       std::string& converted) {
    size_t at = countBytes + 3;
    if (n <= at) return 0;
    if (countBytes == 8 && LittleEndian32(bytes + 4) != 0) return 0;
    const uint32_t recordNumber = LittleEndian32(bytes);
    const auto field = static_cast<uint16_t>(bytes[countBytes] | bytes[countBytes + 1] << 8);
    const uint8_t reason = bytes[countBytes + 2];
    if (reason >= kQrEmptiedReasonCount) return 0;
    // The string's length: one byte, or the Unicode tag FF FE FF and one byte.
    size_t length = bytes[at++];
    const bool unicode = length == 0xFF;
    if (unicode) {
        if (n - at < 3 || bytes[at] != 0xFE || bytes[at + 1] != 0xFF || bytes[at + 2] == 0xFF) return 0;
        length = bytes[at + 2];
        at += 3;
    }
    const size_t stored = unicode ? 2 * length : length;
    if (n - at < stored) return 0;
    const auto* from = reinterpret_cast<const char*>(bytes + at);
    std::string_view text(from, stored);
    if (unicode) {
        converted = Utf16LeToUtf8(bytes + at, length);
        text = converted;
    } else if (!QrIsAscii(text)) {
        converted = Windows1252ToUtf8(text);
        text = converted;
    } else if (list.AddInRoom(recordNumber, field, static_cast<QrEmptiedReason>(reason), from, stored,
                              n - at >= 16)) {
        return at + stored;
    }
    list.Add({recordNumber, field, static_cast<QrEmptiedReason>(reason), text});
    return at + stored;
}

}  // namespace

void CQrDeviationsSummary::ReadUnreadValues(CArchive& ar, uint32_t count, CQrUnreadList& into) {
    const size_t countBytes = ArchiveCountBytes(ar);
    std::string converted;
    for (uint32_t i = 0; i < count;) {
        // The values that lie whole in what the archive lends are taken from its memory; the archive moves
        // past them once, also when adding one fails.
        const std::span<const uint8_t> window = ar.Peek(kUnreadWindow);
        size_t used = 0;
        try {
            for (size_t took = 0; i < count; ++i, used += took) {
                took =
                    TakeUnreadValue(window.data() + used, window.size() - used, countBytes, into, converted);
                if (took == 0) break;
            }
        } catch (...) {
            ar.Skip(used);
            throw;
        }
        ar.Skip(used);
        if (used != 0 || i == count) continue;
        // A value that does not lie whole in what the archive lends (a long text, the end of the data) or
        // that it must judge itself is read through it.
        const CQrUnreadValue value = ReadUnreadPlace(ar);
        into.AddRead(value.recordNumber, value.field, value.reason, ar);
        ++i;
    }
}
