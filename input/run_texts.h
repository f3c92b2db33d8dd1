// CQrRunTexts: the values a reading pass's split leaves of a run of records, value by value. The texts of
// one value of the run's records lie one after the other in one buffer, each as its length in groups of
// seven bits (lowest first, the high bit marking one more) followed by its bytes: the worker that feeds a
// field reads them in order, and the values pass keeps them as they stand for the codes pass (the text
// reader's pieces hold the same texts in the same form).
//
// A run holds only the values it is told to (the ones the pass's fields read): every record added has
// exactly one text in each of them. A value whose field reads its texts as numbers may hold the numbers
// instead, read once as the run is split: eight bytes each, the double as it stands, or kQrNoNumber for a
// text that reads as none (no number a field reads is ever a NaN).
//
// Threading: a run is written by the one worker that splits it, and read once that split has finished.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bytes a number is held as where its text read as none.
constexpr uint64_t kQrNoNumber = 0x7FF8DEADBEEF0001ull;

// Reads numbers held one after the other (see CQrRunTexts), from the first; none where they end too soon.
class CQrNumberWalk {
public:
    explicit CQrNumberWalk(std::string_view bytes) : m_bytes(bytes) {}
    // The next number; false (x 0) for a text that read as none.
    bool Next(double& x) {
        uint64_t bits = kQrNoNumber;
        if (m_bytes.size() - m_at >= 8) std::memcpy(&bits, m_bytes.data() + m_at, 8);
        m_at = std::min(m_bytes.size(), m_at + 8);
        if (bits == kQrNoNumber) {
            x = 0;
            return false;
        }
        std::memcpy(&x, &bits, 8);
        return true;
    }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// Writes the length of a text as the groups of seven bits that precede it at `out` (at most 10 bytes);
// answers the end of what it wrote.
inline char* QrWriteTextLength(char* out, uint64_t n) {
    while (n >= 0x80) {
        *out++ = static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<char>(n);
    return out;
}

// The same, appended to `bytes`.
inline void QrPutTextLength(std::string& bytes, uint64_t n) {
    char length[10];
    bytes.append(length, static_cast<size_t>(QrWriteTextLength(length, n) - length));
}

// Reads the length of a text at `at` in `bytes` (moving `at` past it); false where the bytes end first.
inline bool QrReadTextLength(std::string_view bytes, size_t& at, uint64_t& n) {
    n = 0;
    for (int shift = 0;; shift += 7) {
        if (at >= bytes.size() || shift > 56) return false;
        const uint8_t b = static_cast<uint8_t>(bytes[at++]);
        n |= uint64_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return true;
    }
}

// Reads texts written one after the other, from the first; an empty text where they end too soon.
class CQrTextWalk {
public:
    explicit CQrTextWalk(std::string_view bytes, size_t at = 0) : m_bytes(bytes), m_at(at) {}
    std::string_view Next() {
        uint64_t n = 0;
        if (!QrReadTextLength(m_bytes, m_at, n) || m_bytes.size() - m_at < n) {
            m_at = m_bytes.size();
            return {};
        }
        const std::string_view text = m_bytes.substr(m_at, static_cast<size_t>(n));
        m_at += static_cast<size_t>(n);
        return text;
    }

private:
    std::string_view m_bytes;
    size_t m_at;
};

class CQrRunTexts {
public:
    // Starts the run again, holding values `values` (ascending value numbers, those below `valueCount`
    // taken) with no record yet; those that `numbers` marks (by value number, when given) hold numbers.
    // The room of the texts before stays for the new ones.
    void Begin(const std::vector<size_t>& values, size_t valueCount,
               const std::vector<uint8_t>* numbers = nullptr) {
        m_values.clear();
        m_index.assign(valueCount, -1);
        for (const size_t v : values)
            if (v < valueCount && m_index[v] < 0) {
                m_index[v] = static_cast<int32_t>(m_values.size());
                m_values.push_back(v);
            }
        if (m_held.size() < m_values.size()) m_held.resize(m_values.size());
        for (size_t k = 0; k < m_values.size(); ++k) {
            m_held[k].size = 0;
            m_held[k].numbers = numbers && m_values[k] < numbers->size() && (*numbers)[m_values[k]];
        }
    }
    // Adds the texts of a record as a split left them (value v is split[v]; empty beyond the split).
    void AddRecord(const std::vector<std::string>& split) {
        AddRecord(split, [](size_t, std::string_view, double&) { return false; });
    }
    // The same, where read(v, text, x) reads the text of a value held as numbers (false: none).
    template <class Read>
    void AddRecord(const std::vector<std::string>& split, Read&& read) {
        for (size_t k = 0; k < m_values.size(); ++k) {
            const size_t v = m_values[k];
            static constexpr char kNone[] = "";
            const std::string_view text =
                v < split.size() ? std::string_view(split[v]) : std::string_view(kNone);
            CHeld& held = m_held[k];
            if (held.numbers) {
                double x = 0;
                uint64_t bits = kQrNoNumber;
                if (read(v, text, x)) std::memcpy(&bits, &x, 8);
                if (held.capacity - held.size < 8) held.Grow(8);
                std::memcpy(held.data.get() + held.size, &bits, 8);
                held.size += 8;
                continue;
            }
            // Room for the text and the longest length, made once for many texts.
            if (held.capacity - held.size < text.size() + 10) held.Grow(text.size() + 10);
            char* out = QrWriteTextLength(held.data.get() + held.size, text.size());
            std::memcpy(out, text.data(), text.size());
            held.size = static_cast<size_t>(out - held.data.get()) + text.size();
        }
    }
    // Whether value `value` is held.
    bool Holds(size_t value) const { return value < m_index.size() && m_index[value] >= 0; }
    // Whether value `value` is held as numbers.
    bool HoldsNumbers(size_t value) const {
        return Holds(value) && m_held[static_cast<size_t>(m_index[value])].numbers;
    }
    // The texts (or numbers) of value `value`, one per record added (empty when the value is not held).
    std::string_view Texts(size_t value) const {
        if (!Holds(value)) return {};
        const CHeld& held = m_held[static_cast<size_t>(m_index[value])];
        return {held.data.get(), held.size};
    }

private:
    struct CHeld {
        // Makes room for `more` bytes after the ones held, at least doubling it.
        void Grow(size_t more) {
            const size_t room = std::max(2 * capacity, std::max<size_t>(size + more, 4096));
            std::unique_ptr<char[]> bigger(new char[room]);
            if (size > 0) std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity = room;
        }
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t capacity = 0;
        bool numbers = false;
    };
    std::vector<int32_t> m_index;  // per value number: its place in m_held, -1 not held
    std::vector<size_t> m_values;  // the values held
    std::vector<CHeld> m_held;
};
