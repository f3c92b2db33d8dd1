// What reading a table noted besides its values.
#include "input/reading_notes.h"

#include <algorithm>
#include <utility>

#include "common/exceptions.h"
#include "input/ascii_settings.h"
#include "input/text_record_engine.h"

QrEmptiedValues::Data::Data(const Data& other)
    : items(other.items),
      texts(other.texts),
      names(other.names),
      kinds(other.kinds),
      firstKind(other.firstKind),
      lastKind(other.lastKind) {}

QrEmptiedValues::Data& QrEmptiedValues::Own() {
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data->shared.load(std::memory_order_relaxed))
        m_data = std::make_shared<Data>(*m_data);
    return *m_data;
}

uint32_t QrEmptiedValues::KindOf(Data& data, const QrEmptiedValue& value) {
    const auto same = [&](uint32_t k) {
        const Kind& kind = data.kinds[k];
        return kind.position == value.position && kind.reason == value.reason &&
               kind.sourceText == value.sourceText;
    };
    // The values of one field often come one after another.
    if (data.lastKind != kNoKind && same(data.lastKind) &&
        data.names[data.kinds[data.lastKind].name] == value.field)
        return data.lastKind;
    uint32_t name = 0;
    uint32_t last = kNoKind;  // the last kind of the name so far
    if (const auto known = data.firstKind.find(value.field); known != data.firstKind.end()) {
        for (uint32_t k = known->second; k != kNoKind; k = data.kinds[k].next) {
            if (same(k)) return k;
            last = k;
        }
        name = data.kinds[last].name;
    } else {
        name = static_cast<uint32_t>(data.names.size());
    }
    if (data.kinds.size() >= kNoKind) throw CMemoryException();
    const auto kind = static_cast<uint32_t>(data.kinds.size());
    data.kinds.push_back({name, value.position, value.reason, value.sourceText, kNoKind});
    if (last != kNoKind) {
        data.kinds[last].next = kind;
    } else {
        data.names.emplace_back(value.field);
        data.firstKind.emplace(std::string(value.field), kind);
    }
    return kind;
}

void QrEmptiedValues::Add(const QrEmptiedValue& value) {
    // The items hold 32-bit records, counts and text ends: a list past those fails rather than wraps.
    constexpr uint64_t kMost = 0xFFFFFFFF;
    if (value.record > kMost || size() >= kMost ||
        (m_data && value.value.size() > kMost - m_data->texts.size()))
        throw CMemoryException();
    Data& data = Own();
    const uint32_t kind = KindOf(data, value);
    // The item goes first, so that a text that finds no room leaves the list as it was.
    data.items.push_back({static_cast<uint32_t>(value.record),
                          static_cast<uint32_t>(data.texts.size() + value.value.size()), kind});
    try {
        data.texts.append(value.value);
    } catch (...) {
        data.items.pop_back();
        throw;
    }
    data.lastKind = kind;
}

void QrEmptiedValues::Reserve(size_t count, size_t textBytes) {
    if (count == 0 && textBytes == 0) return;
    Data& data = Own();
    data.items.reserve(data.items.size() + count);
    data.texts.reserve(data.texts.size() + textBytes);
}

void QrEmptiedValues::ShrinkToFit() {
    if (!m_data || (m_data->items.capacity() == m_data->items.size() &&
                    m_data->texts.capacity() == m_data->texts.size()))
        return;
    Data& data = Own();
    data.items.shrink_to_fit();
    data.texts.shrink_to_fit();
}

size_t QrEmptiedValues::CountOf(std::string_view field) const {
    if (!m_data) return 0;
    const auto known = m_data->firstKind.find(field);
    if (known == m_data->firstKind.end()) return 0;
    const uint32_t name = m_data->kinds[known->second].name;
    return static_cast<size_t>(
        std::count_if(m_data->items.begin(), m_data->items.end(),
                      [&](const Item& item) { return m_data->kinds[item.kind].name == name; }));
}

std::vector<std::pair<std::string, size_t>> QrEmptiedValues::Fields() const {
    std::vector<std::pair<std::string, size_t>> fields;
    if (!m_data) return fields;
    // The names are kept in the order of their first value.
    std::vector<size_t> counts(m_data->names.size());
    for (const Item& item : m_data->items) ++counts[m_data->kinds[item.kind].name];
    for (size_t n = 0; n < counts.size(); ++n)
        if (counts[n] > 0) fields.emplace_back(m_data->names[n], counts[n]);
    return fields;
}

QrEmptiedValues QrTextEmptiedValues(const std::string& path, const C_ASCII_File_Settings& definition) {
    QrEmptiedValues emptied;
    // The file is split twice over one index: as the reading splits it, which counts each value that is
    // no number (no date) of its column, and with those columns as text, which keeps the value's text.
    C_ASCII_File_Settings settings(definition);
    C_ASCII_File_Settings texts(definition);
    const std::vector<std::pair<size_t, size_t>> checked = settings.GetCheckedColumns();  // column, place
    if (checked.empty()) return emptied;
    for (const auto& [column, at] : checked) texts.GetField(column).m_nKind = kAsciiCategorical;
    settings.CountImportedFields();
    texts.CountImportedFields();
    CTextRecordEngine engine(settings);
    engine.OpenFile(path);
    engine.SetRegional(CTextRegional::ForDefinition(settings));
    CTextRecordEngine textEngine(texts, engine);
    std::vector<uint32_t> before(checked.size());
    const uint32_t records = engine.GetDataRecordCount();
    // A definition the reading has used counts the values each column could not read: room for those
    // (at most one per record and column), so that many values are not moved as the list grows.
    uint64_t counted = 0;
    for (const auto& [column, at] : checked) counted += definition.GetField(column).m_nUnrecognized;
    emptied.Reserve(static_cast<size_t>(std::min<uint64_t>(counted, uint64_t{records} * checked.size())));
    for (uint32_t r = 0; r < records; ++r) {
        for (size_t i = 0; i < checked.size(); ++i)
            before[i] = settings.GetField(checked[i].first).m_nUnrecognized;
        if (!engine.GetRecordFields(r)) continue;
        const std::vector<std::string>* values = nullptr;
        for (size_t i = 0; i < checked.size(); ++i) {
            const auto [column, at] = checked[i];
            if (settings.GetField(column).m_nUnrecognized == before[i]) continue;
            if (!values) values = textEngine.GetRecordFields(r);
            const C_ASCII_Field& field = settings.GetField(column);
            emptied.Add({uint64_t{r} + 1, field.m_strName,
                         values && at < values->size() ? std::string_view((*values)[at]) : std::string_view(),
                         field.m_nKind == kAsciiNumeric ? QrEmptiedReason::NoNumber : QrEmptiedReason::NoDate,
                         static_cast<uint32_t>(at)});
        }
    }
    emptied.ShrinkToFit();
    return emptied;
}

std::string QrEmptiedReasonText(QrEmptiedReason reason) {
    switch (reason) {
        case QrEmptiedReason::NoNumber:
            return "no number";
        case QrEmptiedReason::NoDate:
            return "no date";
        case QrEmptiedReason::ErrorValue:
            return "an error value of the workbook";
        case QrEmptiedReason::NoFormulaValue:
            return "a formula saved without its value";
        case QrEmptiedReason::DatabaseText:
            return "no number in a number column of the database";
    }
    return std::string();
}
