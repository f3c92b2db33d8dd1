#include "model/conjunction_store.h"

#include <algorithm>
#include <typeinfo>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "model/condition_context.h"
#include "model/condition_field_access.h"
#include "model/condition_value.h"

namespace {

void FirstPartKey(const CQrMltCndArrEntry& entry, int& field, int& code) {
    const CQrCondition* first = entry.Conjunction().GetPart(0);
    field = qrcond::FieldNumber(first->GetField());
    code = first->GetValueCode();
}

// The first slot of a pair key in a table of `slots` (a power of two) slots.
size_t PairSlot(uint32_t key, size_t slots) {
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
}

}  // namespace

CQrMltCndArr::CQrMltCndArr(CQrConditionContext& context) : m_pContext(&context) {
    const int fields = context.GetFieldCount();
    m_rowStart.assign(static_cast<size_t>(std::max(fields, 0)), -1);
    m_rowSize.assign(static_cast<size_t>(std::max(fields, 0)), 0);
    int cells = 0;
    for (int f = 0; f < fields; ++f) {
        const CQrField* field = context.GetFieldAt(f);
        const int n = field ? qrcond::Conditions(*field).GetSize() : 0;
        if (n <= 0) continue;
        m_rowStart[static_cast<size_t>(f)] = cells;
        m_rowSize[static_cast<size_t>(f)] = n;
        cells += n;
    }
    m_cells.assign(static_cast<size_t>(cells) + 1, -1);  // the rows, then the sentinel
    m_cellParts.assign(static_cast<size_t>(cells), nullptr);
    m_workLists.resize(std::max(context.GetProcessorCount(), 1u));
    for (auto& list : m_workLists) list.items.reserve(1024);
}

int CQrMltCndArr::AddCondition(CQrMultiCondition* conjunction) {
    if (!conjunction) throw CMemoryException();
    CQrConditionPtr pointer(conjunction);
    CQrMltCndArrEntry entry{std::move(pointer), 0};
    entry.partCount = std::min(conjunction->GetCount(), CQrMultiCondition::kMaxParts);
    entry.partCells.fill(-1);
    for (int p = 0; p < entry.partCount; ++p) {
        const CQrCondition* part = conjunction->GetPartPtr(p).get();
        if (!part || part->GetCount() != 1) continue;
        const int cell = CellIndex(qrcond::FieldNumber(part->GetField()), part->GetValueCode());
        if (cell < 0) continue;
        const CQrCondition*& owner = m_cellParts[static_cast<size_t>(cell)];
        if (!owner) owner = part;
        if (owner == part) entry.partCells[static_cast<size_t>(p)] = cell;
    }
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + kGrowBy);
    m_entries.push_back(std::move(entry));
    return GetSize() - 1;
}

void CQrMltCndArr::BeginRecord(int worker) {
    WorkList& list = m_workLists.at(static_cast<size_t>(worker));
    if (list.answers.size() != m_cellParts.size()) {
        list.answers.assign(m_cellParts.size(), 0);
        list.stamp = 0;
        list.flagsStamp = 0;
    }
    // Stamps run up to 2^31 - 1 (shifted left by one they still fit); then every answer is forgotten.
    if (++list.stamp == 0x80000000u) {
        std::fill(list.answers.begin(), list.answers.end(), 0);
        list.stamp = 1;
        list.flagsStamp = 0;
    }
}

void CQrMltCndArr::AppendHolding(int worker, int begin, int end, const CQrRecordContext& record,
                                 std::vector<uint32_t>& holding) {
    const EntryRange range{begin, end};
    AppendHolding(worker, std::span<const EntryRange>(&range, 1), record, holding);
}

void CQrMltCndArr::AppendHolding(int worker, std::span<const EntryRange> ranges,
                                 const CQrRecordContext& record, std::vector<uint32_t>& holding) {
    WorkList& list = m_workLists.at(static_cast<size_t>(worker));
    if (m_nDirectParts > 0 &&
        m_directCells.size() == m_entries.size() * static_cast<size_t>(m_nDirectParts)) {
        AppendDirect(list, ranges, record, holding);
        return;
    }
    for (const EntryRange& range : ranges) AppendEvaluated(list, range.begin, range.end, record, holding);
}

void CQrMltCndArr::AppendEvaluated(WorkList& list, int begin, int end, const CQrRecordContext& record,
                                   std::vector<uint32_t>& holding) const {
    uint32_t* answers = list.answers.data();
    const uint32_t stamp = list.stamp;
    const bool passOver = m_nextPrefix.size() == m_entries.size();
    for (int x = begin; x < end;) {
        const CQrMltCndArrEntry& entry = m_entries[static_cast<size_t>(x)];
        auto holds = [&](int p) {
            const int cell = entry.partCells[static_cast<size_t>(p)];
            auto evaluate = [&] {
                return entry.Conjunction().PartAt(p).Evaluate(record) == QrConditionHolds;
            };
            if (cell < 0) return evaluate();
            uint32_t& answer = answers[cell];
            if ((answer >> 1) != stamp) answer = stamp << 1 | (evaluate() ? 1u : 0u);
            return (answer & 1) != 0;
        };
        int failed = -1;
        for (int p = 0; p < entry.partCount; ++p)
            if (!holds(p)) {
                failed = p;
                break;
            }
        if (failed < 0) {
            holding.push_back(static_cast<uint32_t>(x));
            ++x;
        } else {
            x = passOver ? m_nextPrefix[static_cast<size_t>(x)][static_cast<size_t>(failed)] : x + 1;
        }
    }
}

void CQrMltCndArr::AppendDirect(WorkList& list, std::span<const EntryRange> ranges,
                                const CQrRecordContext& record, std::vector<uint32_t>& holding) const {
    const auto k = static_cast<size_t>(m_nDirectParts);
    const int32_t* cells = m_directCells.data();
    const int32_t* next = m_directNext.data();
    const CQrCondition* const* parts = m_cellParts.data();
    uint32_t* answers = list.answers.data();
    const uint32_t stamp = list.stamp;
    // A cell's part is the very part object of every entry that names the cell, so its answer is theirs.
    auto answer = [&](int32_t cell) {
        uint32_t& a = answers[cell];
        if ((a >> 1) != stamp) a = stamp << 1 | (parts[cell]->Evaluate(record) == QrConditionHolds ? 1u : 0u);
        return a & 1;
    };
    if (list.flagsStamp != stamp || list.flagsBuild != m_nWalkBuild) AnswerCells(list, record);
    const uint8_t* flags = list.flags.data();
    auto holds = [&](int32_t cell) -> uint32_t {
        const uint8_t flag = flags[cell];
        return flag != kAskCell ? flag : answer(cell);
    };

    for (const EntryRange& range : ranges) {
        const int end = range.end;
        for (int x = range.begin; x < end;) {
            const size_t at = static_cast<size_t>(x) * k;
            size_t p = 0;
            while (p + 1 < k && holds(cells[at + p])) ++p;
            if (p + 1 < k) {
                x = next[at + p];  // part p fails on every entry up to there
                continue;
            }
            // Parts 0 .. k - 2 hold: the entries up to the jump of part k - 2 share them (the same objects),
            // so only their last parts are asked, and each holding one is appended without a branch.
            const int groupEnd = k == 1 ? x + 1 : std::min(end, next[at + k - 2]);
            // A block of pairs much larger than the record's holding cells: each holding cell's pair with
            // the first part is looked up. The cells ascend as the block's second parts do, so the
            // entries come in store order.
            if (list.holdingCellsKnown &&
                static_cast<size_t>(groupEnd - x) > kPairLookupCost * list.holdingCells.size()) {
                const auto first = static_cast<uint32_t>(cells[at]);
                for (const int32_t cell : list.holdingCells) {
                    const int entry = FindPair(first, static_cast<uint32_t>(cell));
                    if (entry >= x && entry < groupEnd) holding.push_back(static_cast<uint32_t>(entry));
                }
                x = groupEnd;
                continue;
            }
            // The block's entries are written to the worker's scratch, each one past the last that held,
            // and the ones that held are appended (growing holding by the whole block would clear it).
            if (list.scratch.size() < static_cast<size_t>(groupEnd - x))
                list.scratch.resize(static_cast<size_t>(groupEnd - x));
            uint32_t* out = list.scratch.data();
            size_t kept = 0;
            for (int y = x; y < groupEnd; ++y) {
                out[kept] = static_cast<uint32_t>(y);
                kept += holds(cells[static_cast<size_t>(y) * k + k - 1]);
            }
            holding.insert(holding.end(), out, out + kept);
            x = groupEnd;
        }
    }
}

void CQrMltCndArr::AnswerCells(WorkList& list, const CQrRecordContext& record) const {
    if (list.flagsBuild != m_nWalkBuild) {
        list.flags = m_cellFlags;
        list.setCells.clear();
        list.flagsBuild = m_nWalkBuild;
    }
    uint8_t* flags = list.flags.data();
    for (int32_t cell : list.setCells) flags[cell] = 0;
    list.setCells.clear();
    // The parts of these rows hold where the record's code is theirs; a missing or empty value answers
    // none of them (their evaluation says missing, which is not holding).
    for (const CodeRow& row : m_codeRows) {
        const uint16_t code =
            row.interval ? record.IntervalCode(row.storePosition) : record.ValueCode(row.storePosition);
        if (row.interval ? code == kQrMissingCode : code == 0 && !row.emptyIsValue) continue;
        if (code >= row.cells) continue;
        const int32_t cell = row.firstCell + code;
        if (m_cellFlags[static_cast<size_t>(cell)] != 0) continue;  // not a code-answered cell of the walk
        flags[cell] = 1;
        list.setCells.push_back(cell);
    }
    list.holdingCellsKnown = false;
    if (m_otherCells.size() <= kEagerCells) {
        const CQrCondition* const* parts = m_cellParts.data();
        for (int32_t cell : m_otherCells)
            flags[cell] = parts[cell]->Evaluate(record) == QrConditionHolds ? 1 : 0;
        if (!m_pairSlots.empty()) {
            // The code rows lie in cell order, so their cells come ascending; the other cells too.
            list.holdingCells.clear();
            auto other = m_otherCells.begin();
            for (const int32_t cell : list.setCells) {
                for (; other != m_otherCells.end() && *other < cell; ++other)
                    if (flags[*other] == 1) list.holdingCells.push_back(*other);
                list.holdingCells.push_back(cell);
            }
            for (; other != m_otherCells.end(); ++other)
                if (flags[*other] == 1) list.holdingCells.push_back(*other);
            list.holdingCellsKnown = true;
        }
    }
    list.flagsStamp = list.stamp;
}

void CQrMltCndArr::BuildPairLookup() {
    m_pairSlots.clear();
    if (m_nDirectParts != 2 || m_cellParts.size() >= 0xFFFF || m_entries.empty()) return;
    size_t slots = 16;
    while (slots < m_entries.size() * 2) slots *= 2;
    try {
        m_pairSlots.assign(slots, kNoPair);
    } catch (const std::bad_alloc&) {
        m_pairSlots.clear();
        return;  // the walk stays
    }
    for (size_t x = 0; x < m_entries.size(); ++x) {
        const uint32_t key = static_cast<uint32_t>(m_directCells[2 * x]) << 16 |
                             static_cast<uint32_t>(m_directCells[2 * x + 1]);
        size_t slot = PairSlot(key, slots);
        while (m_pairSlots[slot] != kNoPair) {
            if (m_pairSlots[slot] >> 32 == key) {  // two entries of the same cells: only the walk sees both
                m_pairSlots.clear();
                return;
            }
            slot = (slot + 1) & (slots - 1);
        }
        m_pairSlots[slot] = static_cast<uint64_t>(key) << 32 | x;
    }
}

int CQrMltCndArr::FindPair(uint32_t first, uint32_t second) const {
    const uint32_t key = first << 16 | second;
    const size_t mask = m_pairSlots.size() - 1;
    for (size_t slot = PairSlot(key, m_pairSlots.size());; slot = (slot + 1) & mask) {
        const uint64_t value = m_pairSlots[slot];
        if (value == kNoPair) return -1;
        if (value >> 32 == key) return static_cast<int>(value & 0xFFFFFFFFu);
    }
}

int CQrMltCndArr::CompareEntries(const CQrMltCndArrEntry& a, const CQrMltCndArrEntry& b) {
    const CQrMultiCondition& x = a.Conjunction();
    const CQrMultiCondition& y = b.Conjunction();
    const int n = std::min(x.GetCount(), y.GetCount());
    for (int i = 0; i < n; ++i) {
        const CQrCondition* p = x.GetPart(i);
        const CQrCondition* q = y.GetPart(i);
        const auto pf = static_cast<uint16_t>(qrcond::FieldNumber(p->GetField()));
        const auto qf = static_cast<uint16_t>(qrcond::FieldNumber(q->GetField()));
        if (pf != qf) return pf < qf ? -1 : 1;
        const uint16_t pc = p->GetValueCode();
        const uint16_t qc = q->GetValueCode();
        if (pc != qc) return pc < qc ? -1 : 1;
    }
    return 0;
}

int CQrMltCndArr::CellIndex(int field, int valueCode) const {
    if (field < 0 || field >= static_cast<int>(m_rowStart.size())) return -1;
    const int start = m_rowStart[static_cast<size_t>(field)];
    if (start < 0 || valueCode < 0 || valueCode >= m_rowSize[static_cast<size_t>(field)]) return -1;
    return start + valueCode;
}

int CQrMltCndArr::FirstEntryOf(int field, int valueCode) const {
    const int cell = CellIndex(field, valueCode);
    return cell < 0 ? -1 : m_cells[static_cast<size_t>(cell)];
}

int CQrMltCndArr::FirstEntryAfter(int field, int valueCode) const {
    // The rows lie one after another in field order with the sentinel last, so the next cell is either
    // (f, v + 1) or the first cell of the next row that exists.
    const int cell = CellIndex(field, valueCode);
    return cell < 0 ? -1 : m_cells[static_cast<size_t>(cell) + 1];
}

bool CQrMltCndArr::SortByDistinctKeys() {
    // The entry order of two-part conjunctions packed into one number: field and code of each part, 16
    // bits each, as CompareEntries reads them.
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    try {
        keys.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const CQrMultiCondition& conjunction = m_entries[i].Conjunction();
            if (conjunction.GetCount() != 2) return false;
            uint64_t key = 0;
            for (int p = 0; p < 2; ++p) {
                const CQrCondition* part = conjunction.GetPart(p);
                key = key << 16 | static_cast<uint16_t>(qrcond::FieldNumber(part->GetField()));
                key = key << 16 | part->GetValueCode();
            }
            keys.emplace_back(key, static_cast<uint32_t>(i));
        }
        std::sort(keys.begin(), keys.end());
        // Equal keys: their order is the quicksort's own, which only the quicksort gives.
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].first == keys[i - 1].first) return false;
        std::vector<CQrMltCndArrEntry> sorted;
        sorted.reserve(m_entries.size());
        for (const auto& key : keys) sorted.push_back(std::move(m_entries[key.second]));
        m_entries.swap(sorted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CQrMltCndArr::BuildIndex() {
    if (m_entries.empty()) return -1;
    if (m_entries.front().Conjunction().GetCount() == 2 && !SortByDistinctKeys()) {
        CQrMltCndArrSorter sorter(m_entries);
        sorter.Sort();
    }
    std::fill(m_cells.begin(), m_cells.end(), -1);
    int lastField = -1, lastCode = -1;
    for (int i = 0; i < GetSize(); ++i) {
        int field, code;
        FirstPartKey(m_entries[static_cast<size_t>(i)], field, code);
        if (field == lastField && code == lastCode) continue;
        lastField = field;
        lastCode = code;
        const int cell = CellIndex(field, code);
        if (cell >= 0) m_cells[static_cast<size_t>(cell)] = i;
    }
    m_cells.back() = GetSize();
    int carried = GetSize();
    for (size_t c = m_cells.size(); c-- > 0;) {
        if (m_cells[c] == -1) m_cells[c] = carried;
        carried = m_cells[c];
    }
    BuildPrefixJumps();
    BuildDirectWalk();
    return 0;
}

void CQrMltCndArr::BuildDirectWalk() {
    m_nDirectParts = 0;
    m_directCells.clear();
    m_directNext.clear();
    m_pairSlots.clear();
    if (m_entries.empty()) return;
    const int k = m_entries.front().partCount;
    if (k <= 0) return;
    for (const CQrMltCndArrEntry& entry : m_entries) {
        if (entry.partCount != k || entry.Conjunction().GetCount() != k) return;
        for (int p = 0; p < k; ++p)
            if (entry.partCells[static_cast<size_t>(p)] < 0) return;
    }
    try {
        m_directCells.reserve(m_entries.size() * static_cast<size_t>(k));
        m_directNext.reserve(m_entries.size() * static_cast<size_t>(k));
    } catch (const std::bad_alloc&) {
        m_directCells.clear();
        m_directNext.clear();
        return;  // the walk over the whole entries stays
    }
    std::vector<char> used(m_cellParts.size(), 0);
    for (size_t x = 0; x < m_entries.size(); ++x)
        for (int p = 0; p < k; ++p) {
            const int32_t cell = m_entries[x].partCells[static_cast<size_t>(p)];
            m_directCells.push_back(cell);
            m_directNext.push_back(m_nextPrefix[x][static_cast<size_t>(p)]);
            used[static_cast<size_t>(cell)] = 1;
        }
    BuildCellAnswers(used);
    m_nDirectParts = k;
    BuildPairLookup();
}

void CQrMltCndArr::BuildCellAnswers(const std::vector<char>& used) {
    ++m_nWalkBuild;
    m_codeRows.clear();
    m_otherCells.clear();
    // Unused cells are never asked; code-answered cells start at 0, the others are asked.
    m_cellFlags.assign(m_cellParts.size(), kAskCell);
    for (size_t f = 0; f < m_rowStart.size(); ++f) {
        const int start = m_rowStart[f];
        if (start < 0) continue;
        CodeRow row{-1, start, m_rowSize[f], false, false};
        bool any = false;
        for (int code = 0; code < row.cells; ++code) {
            const auto cell = static_cast<size_t>(start + code);
            const CQrCondition* part = m_cellParts[cell];
            if (!used[cell] || !part) continue;
            // Only these two kinds hold exactly where the record's code is their own code; a date part
            // or a value part is a kind of its own (a date condition derives from the value condition).
            const bool value = typeid(*part) == typeid(CQrQualityCondition);
            const bool interval = typeid(*part) == typeid(CQrQuantityCondition);
            if ((!value && !interval) || part->GetValueCode() != code) {
                m_otherCells.push_back(static_cast<int32_t>(cell));
                continue;
            }
            const CQrField& field = *part->GetField();
            if (any && row.interval != interval) {
                m_otherCells.push_back(static_cast<int32_t>(cell));
                continue;
            }
            row.storePosition = qrcond::StorePosition(field);
            row.interval = interval;
            row.emptyIsValue = qrcond::EmptyIsValue(field);
            any = true;
            m_cellFlags[cell] = 0;
        }
        if (any) m_codeRows.push_back(row);
    }
    std::sort(m_otherCells.begin(), m_otherCells.end());
}

void CQrMltCndArr::BuildPrefixJumps() {
    const size_t n = m_entries.size();
    m_nextPrefix.resize(n);
    for (size_t x = n; x-- > 0;) {
        const CQrMltCndArrEntry& entry = m_entries[x];
        const CQrMltCndArrEntry* next = x + 1 < n ? &m_entries[x + 1] : nullptr;
        bool same = next != nullptr;
        for (int p = 0; p < CQrMultiCondition::kMaxParts; ++p) {
            same = same && p < entry.partCount && p < next->partCount &&
                   &entry.Conjunction().PartAt(p) == &next->Conjunction().PartAt(p);
            m_nextPrefix[x][static_cast<size_t>(p)] =
                same ? m_nextPrefix[x + 1][static_cast<size_t>(p)] : static_cast<int32_t>(x + 1);
        }
    }
}

CQrMltCndArrPtr CQrMltCndArr::Extend(CQrConditionContext& context) {
    CQrMltCndArrPtr next(new CQrMltCndArr(context));
    if (m_entries.empty()) return next;
    const int k = m_entries.front().Conjunction().GetCount();
    if (k >= context.Thresholds().maxConditions || k >= CQrMultiCondition::kMaxParts) return next;

    CQrMltCndArr& store = *next;
    const int n = GetSize();
    // Whether each entry's block (the entries of its first part) lists the rest of the parts in
    // non-decreasing order. In such a block the entries that sort before a subset come first, so the
    // first entry that does not (where the scan below would stop) is found by halving; a block out of
    // order is scanned entry by entry.
    std::vector<int> orderedEnd(static_cast<size_t>(n), -1);  // the end of an entry's ordered block
    // In an ordered block of entries of k parts each, the partners that CanJoin may take (those whose parts
    // 1..k-2 have the keys of r's parts 2..k-1) stand together, and are found by halving.
    bool sameCount = true;
    for (const CQrMltCndArrEntry& entry : m_entries)
        sameCount = sameCount && entry.Conjunction().GetCount() == k;
    for (int b = 0; b < n;) {
        int field, code;
        FirstPartKey(m_entries[static_cast<size_t>(b)], field, code);
        const int end = std::max(FirstEntryAfter(field, code), b + 1);
        bool inOrder = true;
        for (int x = b + 1; x < end && x < n && inOrder; ++x)
            inOrder = m_entries[static_cast<size_t>(x - 1)].Conjunction().CompareAfterFirst(
                          m_entries[static_cast<size_t>(x)].Conjunction()) <= 0;
        for (int x = b; x < end && x < n; ++x) orderedEnd[static_cast<size_t>(x)] = inOrder ? end : -1;
        b = end;
    }
    for (int i = 0; i <= n - k; ++i) {
        if (store.GetSize() > kLevelLimit) {
            context.ShowMessage(QrLoadString(kFullMessageId));
            break;
        }
        if (!context.StepProgress()) break;
        const CQrMultiCondition& r = m_entries[static_cast<size_t>(i)].Conjunction();
        int r0Field, r0Code;
        FirstPartKey(m_entries[static_cast<size_t>(i)], r0Field, r0Code);
        const CQrCondition* r1 = r.GetPart(1);
        const int r1Field = qrcond::FieldNumber(r1->GetField());
        const int r1Code = r1->GetValueCode();
        const int blockEnd = FirstEntryAfter(r0Field, r0Code);
        const int partnersBegin = FirstEntryOf(r1Field, r1Code);
        const int partnersEnd = FirstEntryAfter(r1Field, r1Code);
        if (blockEnd < 0 || partnersBegin < 0 || partnersBegin >= partnersEnd) continue;
        int joinBegin = partnersBegin, joinEnd = partnersEnd;
        if (sameCount && k > 2 && orderedEnd[static_cast<size_t>(partnersBegin)] == partnersEnd) {
            const auto firstNotBefore = [&](int low, int high, int order) {
                // The first entry of [low, high) whose keys compare above `order` with r's.
                while (low < high) {
                    const int middle = low + (high - low) / 2;
                    if (m_entries[static_cast<size_t>(middle)].Conjunction().CompareJoinKeys(r) <= order)
                        low = middle + 1;
                    else
                        high = middle;
                }
                return low;
            };
            joinBegin = firstNotBefore(partnersBegin, partnersEnd, -1);
            joinEnd = firstNotBefore(joinBegin, partnersEnd, 0);
        }
        for (int q = joinBegin; q < joinEnd; ++q) {
            const CQrMultiCondition& p = m_entries[static_cast<size_t>(q)].Conjunction();
            if (!r.CanJoin(p)) continue;
            // The candidate (r, b) needs every subset that leaves out one of r1 .. r(k-1); they sort after r
            // within r0's block in the order j = k-1 down to 1.
            int j = k - 1;
            int found = 0;
            if (orderedEnd[static_cast<size_t>(i)] == blockEnd) {
                for (int c = i + 1; c < blockEnd && j > 0; ++c) {
                    // The first entry from c on that does not sort before the subset S(j).
                    int low = c, high = blockEnd;
                    while (low < high) {
                        const int middle = low + (high - low) / 2;
                        if (m_entries[static_cast<size_t>(middle)].Conjunction().CompareSubset(p, j) == 0)
                            low = middle + 1;
                        else
                            high = middle;
                    }
                    c = low;
                    if (c >= blockEnd ||
                        m_entries[static_cast<size_t>(c)].Conjunction().CompareSubset(p, j) < 0)
                        break;
                    ++found;
                    --j;
                }
            } else {
                for (int c = i + 1; c < blockEnd && j > 0; ++c) {
                    const int answer = m_entries[static_cast<size_t>(c)].Conjunction().CompareSubset(p, j);
                    if (answer < 0) break;
                    if (answer > 0) {
                        ++found;
                        --j;
                    }
                }
            }
            if (found == k - 1) store.AddCondition(r.Extend(p.GetLastPart()));
        }
    }
    store.BuildIndex();
    return next;
}
