// Fakes for the field tests: an analysis context with plain settings, a record of the three stores in
// memory, a source column value, and helpers that run a field through both reading passes and that store
// and load document pieces in memory.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/archive.h"
#include "model/field.h"
#include "tests/support/fake_context.h"

namespace fieldtest {

using Bytes = std::vector<uint8_t>;

// The field tests' context: at least three cases, probability 95 %, every rule-kind option off.
struct FakeContext : qrtest::FakeFieldContext {
    FakeContext() {
        minCases = 3;
        probability = 0.95;
    }
};

// One record's cells; every write lands in the maps by (store, item).
class FakeRecord : public CQrRecordCells {
public:
    std::map<std::pair<int, int>, Bytes> cells;
    bool failWrites = false;

    bool WriteCell(int store, const void* bytes, uint16_t item) override {
        if (failWrites) return false;
        const size_t width = store == NumbersStore ? 8 : 2;
        cells[{store, item}] =
            Bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + width);
        return true;
    }
    bool ReadCell(int store, void* bytes, uint16_t item) const override {
        const auto found = cells.find({store, item});
        if (found == cells.end()) return false;
        std::memcpy(bytes, found->second.data(), found->second.size());
        return true;
    }
};

class FakeSource : public CQrValueSource {
public:
    std::string text;
    double number = 0;
    std::string GetValueText(bool) override { return text; }
    double GetValueAsDouble() override { return number; }
};

// Runs a categorical or numeric field through a whole reading of the texts (one per record): first pass,
// end, second pass (codes written to store position 0), rebuild and remap, release. Answers the codes stored
// per record (categorical codes, or interval codes for numeric fields); `beforeRemap`, when given, receives
// the codes as the second pass stored them.
inline std::vector<uint16_t> ReadColumn(CQrField& field, FakeContext& context,
                                        const std::vector<std::string>& texts,
                                        std::vector<uint16_t>* beforeRemap = nullptr) {
    context.records = static_cast<uint32_t>(texts.size());
    field.ResetValues();
    field.SetStorePosition(0);
    if (!field.CreateValueHashing()) return {};
    field.ResizeHashTables(context.records, context.minCases);
    for (const std::string& text : texts) field.AddValueText(text);
    field.EndValues(context);
    const int store = (field.GetKind() & 1) ? CQrRecordCells::CodesStore : CQrRecordCells::IntervalCodesStore;
    std::vector<uint16_t> codes;
    for (const std::string& text : texts) {
        FakeRecord record;
        field.StoreRecordText(record, text);
        codes.push_back(record.ReadCode(store, 0));
    }
    if (beforeRemap) *beforeRemap = codes;
    if (field.RebuildValueHashing(context))
        for (uint16_t& code : codes) field.RemapValueCode(code);
    field.ReleaseWorkData(context);
    return codes;
}

inline Bytes Store(const std::function<void(CArchive&)>& write) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    write(ar);
    ar.Close();
    return stream.GetData();
}

// Loads from bytes; answers the bytes left unread.
inline uint64_t Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    read(ar);
    return ar.GetBytesRemaining();
}

inline Bytes Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
// A short string as the archive writes it: one length byte, then the characters.
inline Bytes Str(const std::string& text) {
    Bytes out(text.size() + 1);
    out[0] = static_cast<uint8_t>(text.size());
    std::memcpy(out.data() + 1, text.data(), text.size());
    return out;
}
inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace fieldtest
