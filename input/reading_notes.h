// What reading a table noted besides its values: every value of a number or date field that is none and is
// read as empty (by record, field and text), and the notes the reader tells of the source (rows left out,
// markers of missing values, formulas and error values read as empty). The reading notes of a run are kept
// with its results while the document is open; a saved document does not carry them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class C_ASCII_File_Settings;

// Why a value was read as empty.
enum class QrEmptiedReason : uint8_t {
    NoNumber = 0,        // a value of a number field that is no number
    NoDate = 1,          // a value of a date field that is no date
    ErrorValue = 2,      // a workbook cell holding an error value
    NoFormulaValue = 3,  // a workbook formula saved without its value
    DatabaseText = 4,    // a text (or binary data) in a number column of a database
};
constexpr uint8_t kQrEmptiedReasonCount = 5;

// A value of a number or date field read as empty: its record (1-based, the first record after the field
// names is 1), its field, its text as the source holds it and why it could not be read. As a list hands it
// out, its field and text lie in the list: valid while that list is neither changed nor destroyed.
struct QrEmptiedValue {
    uint64_t record = 0;
    std::string_view field;
    std::string_view value;
    QrEmptiedReason reason = QrEmptiedReason::NoNumber;
    // The place of its field among the fields read, where the reader knows it: two fields may share a
    // name. kUnknownPosition where it does not.
    uint32_t position = kUnknownPosition;
    // Whether the value is a text the source holds, which may mark a missing value ("NA"); false for a
    // number of a database's number column that no double holds (its NaN is a value, no marker).
    bool sourceText = true;

    static constexpr uint32_t kUnknownPosition = 0xFFFFFFFF;
};

// The values read as empty of a reading, in the order they were added. A table may have hundreds of
// thousands of them: each takes a twelve-byte item (its record, the end of its text, its kind), the texts
// lie in one pool and each field name is kept once, with its place, reason and whether its text is the
// source's held once per such combination (its kind). At most 2^32 - 1 values, records up to 2^32 - 1 and
// 4 GiB of texts: Add throws CMemoryException past those rather than wrap.
//
// A copy shares the values with its original until either is changed (then the changed one takes a copy
// of its own), so that handing a run's list to the document and keeping it for the outputs copies nothing.
// Threading as a std::vector's: const methods may be called from several threads at once, a change needs
// the list alone; copies may be used and changed on different threads.
class QrEmptiedValues {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QrEmptiedValue;
        using difference_type = std::ptrdiff_t;
        using reference = QrEmptiedValue;
        using pointer = void;
        Iterator() = default;
        Iterator(const QrEmptiedValues* list, size_t i) : m_list(list), m_i(i) {}
        QrEmptiedValue operator*() const { return (*m_list)[m_i]; }
        Iterator& operator++() {
            ++m_i;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_i;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_i == other.m_i; }

    private:
        const QrEmptiedValues* m_list = nullptr;
        size_t m_i = 0;
    };

    QrEmptiedValues() = default;
    // Copies share the values (see above).
    QrEmptiedValues(const QrEmptiedValues& other) : m_data(other.m_data) {
        if (m_data) m_data->shared.store(true, std::memory_order_relaxed);
    }
    QrEmptiedValues& operator=(const QrEmptiedValues& other) {
        if (other.m_data) other.m_data->shared.store(true, std::memory_order_relaxed);
        m_data = other.m_data;
        return *this;
    }
    QrEmptiedValues(QrEmptiedValues&&) noexcept = default;
    QrEmptiedValues& operator=(QrEmptiedValues&&) noexcept = default;
    // The values, their fields and texts copied.
    QrEmptiedValues(std::initializer_list<QrEmptiedValue> values) {
        Reserve(values.size());
        for (const QrEmptiedValue& value : values) Add(value);
    }

    size_t size() const { return m_data ? m_data->items.size() : 0; }
    bool empty() const { return size() == 0; }
    QrEmptiedValue operator[](size_t i) const {
        const Item& item = m_data->items[i];
        const Kind& kind = m_data->kinds[item.kind];
        const uint32_t begin = i == 0 ? 0 : m_data->items[i - 1].textEnd;
        return {item.record,
                m_data->names[kind.name],
                std::string_view(m_data->texts).substr(begin, item.textEnd - begin),
                kind.reason,
                kind.position,
                kind.sourceText};
    }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // Appends a copy of the value's field and text.
    void Add(const QrEmptiedValue& value);
    // Room for `count` more values of `textBytes` characters in all.
    void Reserve(size_t count, size_t textBytes = 0);
    // Lets go of the room the list took beyond its values (once it is complete: the list grows by doubling).
    void ShrinkToFit();
    // Empties the list and lets its memory go.
    void Clear() { m_data.reset(); }

    // The number of the values of the field read as empty.
    size_t CountOf(std::string_view field) const;
    // The fields with values read as empty, in the order of their first such value, each with its count.
    std::vector<std::pair<std::string, size_t>> Fields() const;

private:
    struct Item {
        uint32_t record;
        uint32_t textEnd;  // the end of its text in the pool; the text starts where the previous one ends
        uint32_t kind;
    };
    struct Kind {
        uint32_t name;      // in `names`
        uint32_t position;  // as QrEmptiedValue::position
        QrEmptiedReason reason;
        bool sourceText;
        uint32_t next;  // the next kind of the same name, kNoKind after the last
    };
    static constexpr uint32_t kNoKind = 0xFFFFFFFF;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    struct Data {
        std::vector<Item> items;
        std::string texts;
        std::vector<std::string> names;
        std::vector<Kind> kinds;
        std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> firstKind;  // by name
        uint32_t lastKind = kNoKind;  // the kind of the value added last
        // Set once a list shares the data: from then on a change copies them first.
        mutable std::atomic<bool> shared{false};

        Data() = default;
        Data(const Data& other);
    };
    uint32_t KindOf(Data& data, const QrEmptiedValue& value);
    // The data alone to this list, made or copied when they are not.
    Data& Own();

    std::shared_ptr<Data> m_data;
};

// The reason as the outputs name it ("no number", "no date", ...).
std::string QrEmptiedReasonText(QrEmptiedReason reason);

struct QrReadingNotes {
    std::vector<std::string> notes;       // the reader's notes, one a line
    QrEmptiedValues emptied;              // every value read as empty, in record order
    uint64_t reading = 0;                 // the document's reading they were collected after (0: none)

    bool Empty() const { return notes.empty() && emptied.empty(); }
    // The number of the values of the field read as empty.
    size_t CountOf(std::string_view field) const { return emptied.CountOf(field); }
    // The fields with values read as empty, in the order of their first such value, each with its count.
    std::vector<std::pair<std::string, size_t>> Fields() const { return emptied.Fields(); }
};

// Every value of a text file's number and date columns that is none and is read as empty, as the reading
// with `definition` reads the file at `path`.
QrEmptiedValues QrTextEmptiedValues(const std::string& path, const C_ASCII_File_Settings& definition);
