#include "input/text_mapped_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/exceptions.h"
#include "common/run_settings.h"
#include "common/stringtable.h"
#include "common/thread.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "input/tmpfile.h"

// ---------------------------------------------------------------------------------------------------
// Offset index

C_ASCII_MapTmpFile::C_ASCII_MapTmpFile(bool spill) : m_spill(spill) {}

C_ASCII_MapTmpFile::~C_ASCII_MapTmpFile() = default;

void C_ASCII_MapTmpFile::CreateStore(uint64_t capacity) {
    m_capacity = capacity == 0 ? 1 : capacity;
    m_count = 0;
    m_flushed = 0;
    m_finished = false;
    m_memory.clear();
    if (m_spill) m_store = std::make_unique<CQrTmpFile>(1, 8, m_capacity);
}

void C_ASCII_MapTmpFile::Reset() {
    m_count = 0;
    m_flushed = 0;
    m_finished = false;
    m_memory.clear();
}

void C_ASCII_MapTmpFile::Append(uint64_t offset) {
    if (m_count >= m_capacity) throw CMemoryException();
    try {
        m_memory.push_back(offset);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    ++m_count;
    if (m_spill && m_memory.size() == kBatch) Flush();
}

void C_ASCII_MapTmpFile::AppendBatch(const uint64_t* offsets, size_t n) {
    // A whole batch at a batch boundary of the store is written as it stands.
    if constexpr (std::endian::native == std::endian::little) {
        if (m_spill && m_memory.empty() && n == kBatch && m_count < m_capacity && m_capacity - m_count >= n) {
            m_store->WriteAt(m_flushed * 8, offsets, static_cast<uint32_t>(n * 8));
            m_flushed += n;
            m_count += n;
            return;
        }
    }
    for (size_t i = 0; i < n; ++i) Append(offsets[i]);
}

void C_ASCII_MapTmpFile::Flush() {
    if (!m_spill || m_memory.empty()) return;
    uint8_t bytes[kBatch * 8];
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        n = m_memory.size() * 8;
        std::memcpy(bytes, m_memory.data(), n);
    } else {
        for (uint64_t v : m_memory)
            for (int b = 0; b < 8; ++b) bytes[n++] = static_cast<uint8_t>(v >> (8 * b));  // little-endian
    }
    // Written through the section's file: the index is written once, and a page fault for each page
    // of it would cost more than the writing.
    m_store->WriteAt(m_flushed * 8, bytes, static_cast<uint32_t>(n));
    m_flushed += m_memory.size();
    m_memory.clear();
}

void C_ASCII_MapTmpFile::Finish() {
    if (!m_spill || m_finished) return;
    Flush();
    m_store->MakeReadOnly();
    m_finished = true;
}

uint64_t C_ASCII_MapTmpFile::Offset(uint64_t index) const {
    if (!m_spill) return m_memory[index];
    if (index >= m_flushed) return m_memory[index - m_flushed];
    const uint8_t* p = m_store->Locate(index * 8, 8);
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | p[b];
    return v;
}

void C_ASCII_MapTmpFile::ReadOffsets(uint64_t first, size_t n, uint64_t* out) const {
    size_t done = 0;
    while (done < n) {
        const uint64_t index = first + done;
        if (!m_spill || index >= m_flushed) {
            out[done++] = Offset(index);
            continue;
        }
        // Up to the next batch boundary (and not past what is written): one section at a time.
        const uint64_t batchEnd = (index / kBatch + 1) * kBatch;
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>({n - done, batchEnd - index, m_flushed - index}));
        if constexpr (std::endian::native == std::endian::little) {
            // Runs of offsets are read through the section's file, as they were written (see Flush).
            m_store->ReadAt(index * 8, out + done, static_cast<uint32_t>(take * 8));
            done += take;
            continue;
        }
        const uint8_t* p = m_store->Locate(index * 8, static_cast<uint32_t>(take * 8));
        for (size_t k = 0; k < take; ++k, p += 8) {
            uint64_t v = 0;
            for (int b = 7; b >= 0; --b) v = (v << 8) | p[b];
            out[done++] = v;
        }
    }
}

void C_ASCII_MapTmpFile::ReleaseStore() {
    m_store.reset();
    Reset();
    m_capacity = 0;
}

bool C_ASCII_MapTmpFile::MeasureSteps(uint64_t& previous, uint64_t& longest) const {
    for (const uint64_t b : m_memory) {
        if (b < previous || b - previous > 0x7FFFFFFF) return false;
        longest = std::max(longest, b - previous);
        previous = b;
    }
    return true;
}

void C_ASCII_MapTmpFile::AppendAll(const C_ASCII_MapTmpFile& other) {
    if (other.m_spill) {
        for (uint64_t i = 0; i < other.m_count; ++i) Append(other.Offset(i));
        return;
    }
    // A partial index in memory is moved a batch at a time.
    if (other.m_count > m_capacity - std::min(m_count, m_capacity)) throw CMemoryException();
    const uint64_t* from = other.m_memory.data();
    size_t left = other.m_memory.size();
    while (left > 0) {
        const size_t take = m_spill ? std::min(left, kBatch - m_memory.size()) : left;
        try {
            m_memory.insert(m_memory.end(), from, from + take);
        } catch (const std::bad_alloc&) {
            throw CMemoryException();
        }
        m_count += take;
        from += take;
        left -= take;
        if (m_spill && m_memory.size() == kBatch) Flush();
    }
}

// ---------------------------------------------------------------------------------------------------
// Scanning

namespace {

// Calls hit(i) for every i in [0, n), in order, where data[i] is `a` or `b`. Sixteen bytes are compared at
// once where the processor allows: the line feeds and qualifiers of a text are far apart.
template <typename Hit>
void ForEachOfTwo(const unsigned char* data, size_t n, unsigned char a, unsigned char b, Hit&& hit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, wantA), _mm_cmpeq_epi8(v, wantB))));
        for (; mask != 0; mask &= mask - 1) hit(i + static_cast<size_t>(std::countr_zero(mask)));
    }
#endif
    for (; i < n; ++i)
        if (data[i] == a || data[i] == b) hit(i);
}

// The same for three bytes.
template <typename Hit>
void ForEachOfThree(const unsigned char* data, size_t n, unsigned char a, unsigned char b, unsigned char c,
                    Hit&& hit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    const __m128i wantC = _mm_set1_epi8(static_cast<char>(c));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, wantA), _mm_cmpeq_epi8(v, wantB)), _mm_cmpeq_epi8(v, wantC))));
        for (; mask != 0; mask &= mask - 1) hit(i + static_cast<size_t>(std::countr_zero(mask)));
    }
#endif
    for (; i < n; ++i)
        if (data[i] == a || data[i] == b || data[i] == c) hit(i);
}

// The bytes a scan reads at once: they are read from the file (not through the mapping), so a scan that
// passes over the bytes once costs no page faults and leaves nothing mapped behind it.
constexpr size_t kScanBlock = 0x10000;
// The least a worker of the parallel scan is given in one round.
constexpr uint64_t kScanChunk = 0x100000;

}  // namespace

struct C_ASCII_MappedFile::ScanPattern {
    unsigned unit = 1;                     // 1 or 2 bytes per code unit
    std::vector<unsigned char> qualifier;  // the qualifier in the file's encoding; empty for none
};

C_ASCII_MappedFile::C_ASCII_MappedFile() : C_ASCII_MapTmpFile(true) {
    m_processors = QrWorkerCount();
}

C_ASCII_MappedFile::~C_ASCII_MappedFile() {
    Close();
}

void C_ASCII_MappedFile::Close() {
    m_map.Close();
    ReleaseStore();
    m_longest = 0;
}

void C_ASCII_MappedFile::Open(const std::string& path, uint32_t encoding, char32_t qualifier) {
    Open(path, encoding, qualifier, nullptr);
}

void C_ASCII_MappedFile::Open(const std::string& path, uint32_t encoding, char32_t qualifier,
                              const C_ASCII_MappedFile* like) {
    Close();
    m_encoding = encoding;
    m_unit = encoding == 2 ? 2 : 1;
    m_map.Open(path);
    if (m_map.Size() == 0) return;  // no mapping, no records
    if (like && like != this && like->IndexFits(encoding, qualifier) && m_map.SameOpenedFile(like->m_map)) {
        TakeIndex(*like, qualifier);
        return;
    }
    BuildIndex(qualifier);
}

void C_ASCII_MappedFile::TakeIndex(const C_ASCII_MappedFile& like, char32_t qualifier) {
    m_qualifier = qualifier;
    ReleaseStore();
    m_lastWorkers = 0;
    CreateStore(like.Capacity());
    std::vector<uint64_t> batch(kBatch);
    const uint64_t count = like.Count();
    for (uint64_t first = 0; first < count; first += kBatch) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBatch, count - first));
        like.ReadOffsets(first, n, batch.data());
        AppendBatch(batch.data(), n);
    }
    Finish();
    m_longest = like.m_longest;
}

// Whether the carriage return at `offset` of a one-byte file ends a record by itself (classic Mac line
// ends): the byte after it, which a block holds at `next` unless the return is its last byte, is no line
// feed.
bool C_ASCII_MappedFile::LoneReturn(uint64_t offset, const unsigned char* next,
                                    const unsigned char* blockEnd) const {
    unsigned char after = 0;
    if (next < blockEnd)
        after = *next;
    else
        m_map.Read(offset + 1, 1, &after);
    return after != '\n';
}

// The scan covers the positions at which a line feed, or a carriage return without one after it, can end a
// record that is not the last one: the last byte (the last unit of a UTF-16 file) never starts a record, so
// a final line end adds no empty record.
void C_ASCII_MappedFile::ScanRange(uint64_t begin, uint64_t end, C_ASCII_MapTmpFile& target,
                                   const ScanPattern& pattern) const {
    const uint64_t size = m_map.Size();
    if (pattern.unit == 1) {
        end = std::min(end, size - 1);
        std::vector<unsigned char> block(kScanBlock);
        for (uint64_t from = begin; from < end; from += kScanBlock) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(end - from, kScanBlock));
            m_map.Read(from, n, block.data());
            const unsigned char* data = block.data();
            ForEachOfTwo(data, n, '\n', '\r', [&](size_t i) {
                if (data[i] == '\n' || LoneReturn(from + i, data + i + 1, data + n))
                    target.Append(from + i + 1);
            });
        }
        return;
    }
    // UTF-16: units at even offsets; a unit may start at most at size − 4 to leave one unit after it.
    const uint64_t limit = size >= 4 ? size - 3 : 0;
    end = std::min(end, limit);
    uint64_t p = (begin + 1) & ~uint64_t(1);
    while (p < end) {
        const uint64_t lf = m_map.Find(p, end, '\n');
        const uint64_t cr = m_map.Find(p, std::min(lf, end), '\r');
        const uint64_t q = std::min(lf, cr);
        if (q >= end) break;
        unsigned char unit[3] = {1, 0, 0};
        m_map.Copy(q + 1, 3, unit);  // the high byte, and the unit after (q < size - 3)
        const bool ends = (q & 1) == 0 && unit[0] == 0 && (q == lf || unit[1] != '\n' || unit[2] != 0);
        if (ends) {
            target.Append(q + 2);
            p = q + 2;
        } else {
            p = (q + 2) & ~uint64_t(1);
        }
    }
}

bool C_ASCII_MappedFile::ScanQualifiedRange(uint64_t begin, uint64_t end, C_ASCII_MapTmpFile& even,
                                            C_ASCII_MapTmpFile& odd, unsigned char qualifier) const {
    // The rules of ScanQualified's one-byte case, from an unquoted start: a line feed after an odd number
    // of the range's qualifiers ends a record only when the range starts inside a qualified text.
    end = std::min(end, m_map.Size() - 1);
    std::vector<unsigned char> block(kScanBlock);
    bool flips = false;
    for (uint64_t from = begin; from < end; from += kScanBlock) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(end - from, kScanBlock));
        m_map.Read(from, n, block.data());
        const unsigned char* data = block.data();
        ForEachOfThree(data, n, qualifier, '\n', '\r', [&](size_t i) {
            if (data[i] == qualifier)
                flips = !flips;
            else if (data[i] == '\n' || LoneReturn(from + i, data + i + 1, data + n))
                (flips ? odd : even).Append(from + i + 1);
        });
    }
    return flips;
}

bool C_ASCII_MappedFile::ShowCount() {
    if (!m_counterShown || !m_ui) return true;
    return m_ui->SetRecordCount(Count());
}

void C_ASCII_MappedFile::ScanQualified(const ScanPattern& pattern) {
    const uint64_t size = m_map.Size();
    const size_t qlen = pattern.qualifier.size();
    const uint64_t end = pattern.unit == 1 ? size - 1 : (size >= 4 ? size - 3 : 0);
    // The bytes are copied out a block at a time (with a few bytes beyond it, for a qualifier or a UTF-16
    // unit that starts at its end), so a file that shrinks meanwhile is a file error.
    constexpr uint64_t kBlock = 0x10000;
    std::vector<unsigned char> block(kBlock + 8);
    uint64_t blockStart = 0, blockEnd = 0;
    uint64_t released = 0;  // the pages before this offset were given back
    bool quoted = false;
    if (pattern.unit == 1 && qlen == 1) {
        // One byte for the qualifier and for a line end (the common case): the bytes are compared as they
        // come, with the same rules as below.
        const unsigned char qualifier = pattern.qualifier[0];
        for (uint64_t from = 0; from < end; from += kScanBlock) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(end - from, kScanBlock));
            m_map.Read(from, n, block.data());
            const unsigned char* data = block.data();
            ForEachOfThree(data, n, qualifier, '\n', '\r', [&](size_t i) {
                if (data[i] == qualifier)
                    quoted = !quoted;
                else if (!quoted && (data[i] == '\n' || LoneReturn(from + i, data + i + 1, data + n)))
                    Append(from + i + 1);
            });
        }
        return;
    }
    for (uint64_t p = 0; p < end; p += pattern.unit) {
        if (p + 8 > blockEnd && blockEnd < size) {
            if (p >= released + 2 * kViewBytes) {
                m_map.Release(released, p - kViewBytes);
                released = p - kViewBytes;
            }
            blockStart = p;
            blockEnd = std::min(size, p + kBlock + 8);
            m_map.Copy(blockStart, static_cast<size_t>(blockEnd - blockStart), block.data());
        }
        const unsigned char* data = block.data() - blockStart;  // indexed by file offset within the block
        if (p + qlen <= size && std::memcmp(data + p, pattern.qualifier.data(), qlen) == 0) {
            quoted = !quoted;
            p += qlen - pattern.unit;
            continue;
        }
        // A line feed, or a carriage return not followed by one, ends a record (the block holds 8 bytes
        // beyond p where the file has them).
        const auto is = [&](uint64_t at, unsigned char c) {
            return at + pattern.unit <= blockEnd && data[at] == c && (pattern.unit == 1 || data[at + 1] == 0);
        };
        if (!quoted && (is(p, '\n') || (is(p, '\r') && !is(p + pattern.unit, '\n'))))
            Append(p + pattern.unit);
    }
}

void C_ASCII_MappedFile::ScanParallel(const ScanPattern& pattern) {
    const uint64_t size = m_map.Size();
    const unsigned n = m_processors;
    m_lastWorkers = 0;
    // The scan on this thread alone.
    const auto scanHere = [&] {
        if (!pattern.qualifier.empty()) {
            ScanQualified(pattern);
            return;
        }
        for (uint64_t v = 0; v < size; v += kViewBytes) {
            m_map.CheckSize();
            ScanRange(v, std::min(size, v + kViewBytes), *this, pattern);
            if (pattern.unit == 2) m_map.Release(v, v + kViewBytes);
            if (!ShowCount()) throw CFileException(CFileException::genericException);
        }
    };
    if (n < 3 || size / kViewBytes == 0) {
        scanHere();
        return;
    }

    const unsigned w = n - 1;
    // The file is cut into chunks of at least 1 MB, handed to the workers in file order as they come for
    // more; this thread joins the chunks' partial indexes in file order while the workers scan on. A worker
    // runs ahead of the join by at most a few chunks (the slots below), so the partial indexes held at once
    // stay small, and a worker's partial index stays below 1 Mi offsets (8 MB).
    const uint64_t chunk = std::max<uint64_t>((kViewBytes / w) & ~uint64_t(1), kScanChunk);
    const uint64_t chunks = (size + chunk - 1) / chunk;

    // With a one-byte qualifier a chunk's line feeds are kept by whether an even or an odd number of
    // qualifiers lies before them in the chunk: which of the two lists holds the record starts is known once
    // the chunks before it have been joined.
    const bool qualified = !pattern.qualifier.empty();
    struct Slot {
        C_ASCII_MapTmpFile even;  // the line feeds after an even number of qualifiers (all when unqualified)
        C_ASCII_MapTmpFile odd;   // those after an odd number (qualified scans only)
        bool flips = false;       // the chunk holds an odd number of qualifiers
        bool ready = false;       // scanned, not yet joined
    };
    // Chunk i is scanned into slot i % slots, which the chunk `slots` before it has left once joined.
    const uint64_t slots = 2 * uint64_t(w);
    std::vector<Slot> slot(slots);
    for (Slot& s : slot) {
        s.even.CreateStore(chunk / pattern.unit + 16);
        if (qualified) s.odd.CreateStore(chunk + 16);
    }
    std::mutex mutex;                   // guards the fields below and every slot's `ready`
    std::condition_variable handedOut;  // a chunk may be taken (or the scan stops)
    std::condition_variable scanned;    // a chunk was scanned (or failed)
    uint64_t next = 0;                  // the next chunk to hand out
    uint64_t joined = 0;                // the chunks joined
    bool stop = false;
    std::exception_ptr failure;
    std::vector<std::thread> threads;

    const auto stopAll = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        handedOut.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    };

    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            handedOut.wait(lock, [&] { return stop || next >= chunks || next < joined + slots; });
            if (stop || next >= chunks) return;
            const uint64_t i = next++;
            Slot& s = slot[i % slots];
            lock.unlock();
            const uint64_t begin = i * chunk, end = std::min(size, begin + chunk);
            std::exception_ptr failed;
            try {
                s.even.Reset();
                if (qualified) {
                    s.odd.Reset();
                    s.flips = ScanQualifiedRange(begin, end, s.even, s.odd, pattern.qualifier[0]);
                } else {
                    ScanRange(begin, end, s.even, pattern);
                }
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed && !failure) failure = failed;
            s.ready = true;
            scanned.notify_one();
        }
    };

    try {
        m_map.CheckSize();
        threads.reserve(w);
        for (unsigned k = 0; k < w; ++k) {
            // A thread the system refuses (no room for its stack): the scan goes on with the workers it
            // has, or on this thread.
            try {
                threads.emplace_back(QrWithRunSettings(work));
            } catch (const std::system_error&) {
                break;
            }
        }
        const auto started = static_cast<unsigned>(threads.size());
        m_lastWorkers = started;
        if (started == 0) {
            scanHere();
            return;
        }
        bool quoted = false;  // the state of the qualified scan at the start of the next chunk joined
        // The steps between the offsets are measured as they are joined (the longest record), while the
        // joined offsets are at hand: reading them back from the store after the scan would be one more
        // pass over the index on this thread alone.
        uint64_t previous = Offset(Count() - 1);
        m_joinedLongest = 0;
        m_joinedSound = true;
        for (uint64_t i = 0; i < chunks; ++i) {
            Slot& s = slot[i % slots];
            {
                std::unique_lock lock(mutex);
                scanned.wait(lock, [&] { return s.ready || failure; });
                if (failure) break;
            }
            // The slot is left alone until `joined` passes it.
            const C_ASCII_MapTmpFile& part = quoted ? s.odd : s.even;
            if (m_joinedSound) m_joinedSound = part.MeasureSteps(previous, m_joinedLongest);
            AppendAll(part);
            quoted = quoted != s.flips;
            {
                std::lock_guard lock(mutex);
                s.ready = false;
                joined = i + 1;
            }
            // One more chunk may be handed out: one waiting worker takes it.
            handedOut.notify_one();
            const uint64_t begin = i * chunk, end = std::min(size, begin + chunk);
            // Only the UTF-16 scan reads through the mapping.
            if (pattern.unit == 2) m_map.Release(begin, end);
            // The count and the file's size are looked at after as many chunks as there are workers.
            if ((i + 1) % started == 0 || i + 1 == chunks) {
                m_map.CheckSize();
                if (!ShowCount()) throw CFileException(CFileException::genericException);
            }
        }
    } catch (...) {
        stopAll();
        throw;
    }
    stopAll();
    if (failure) std::rethrow_exception(failure);
}

void C_ASCII_MappedFile::MeasureLongest(bool fromOffsets) {
    const uint64_t n = Count();
    uint64_t longest = 0;
    uint64_t batch[kBatch];
    uint64_t previous = 0;
    if (!fromOffsets) {
        if (!m_joinedSound) throw CFileException(CFileException::genericException);
        longest = m_joinedLongest;
    }
    for (uint64_t i = 0; fromOffsets && i < n; i += kBatch) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kBatch, n - i));
        ReadOffsets(i, take, batch);
        for (size_t k = 0; k < take; ++k) {
            const uint64_t b = batch[k];
            if (i + k > 0) {
                if (b < previous || b - previous > 0x7FFFFFFF)
                    throw CFileException(CFileException::genericException);
                longest = std::max(longest, b - previous);
            }
            previous = b;
        }
    }
    uint64_t last = 0;  // the last record's bytes, with its line end when it has one
    if (n > 0) {
        last = m_map.Size() - Offset(n - 1);
        longest = std::max(longest, last > 0 ? last - 1 : 0);
    }
    // Reading a record takes some twenty bytes of memory for each of its bytes (its characters, its laid-out
    // columns, the detection's tables): a longer record is refused before any of that is taken.
    if (std::max(longest, last) > kLongestRecordBytes) {
        CFileException e(CFileException::invalidFile, EFBIG, m_map.Path());
        e.m_nLine = LineOfLongRecord();
        throw e;
    }
    m_longest = static_cast<uint32_t>(longest + 10);
}

uint64_t C_ASCII_MappedFile::LineOfLongRecord() const {
    const uint64_t n = Count();
    uint64_t start = 0;
    bool found = false;
    for (uint64_t i = 0; i < n && !found; ++i) {
        const uint64_t end = i + 1 < n ? Offset(i + 1) : m_map.Size();
        start = Offset(i);
        found = end - start > kLongestRecordBytes;
    }
    if (!found) return 0;
    uint64_t line = 1;
    std::vector<unsigned char> block(kScanBlock);
    unsigned char previous = 0;
    for (uint64_t from = 0; from < start; from += kScanBlock) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(start - from, kScanBlock));
        m_map.Read(from, take, block.data());
        for (size_t k = 0; k < take; ++k) {
            const unsigned char c = block[k];
            if (c == '\n' || previous == '\r') ++line;  // a CR LF ends its line at the LF
            previous = c;
        }
    }
    // A carriage return just before the record ends the line before it.
    if (previous == '\r') ++line;
    return line;
}

void C_ASCII_MappedFile::BuildIndex(char32_t qualifier) {
    const uint64_t size = m_map.Size();
    m_qualifier = qualifier;
    ReleaseStore();
    m_longest = 0;
    m_lastWorkers = 0;
    if (size == 0) {
        Reset();
        return;
    }
    // One record per unit at most (a file of empty lines), plus room to spare: a valid file never
    // outgrows its index.
    CreateStore(size / m_unit + 10);
    Append(0);

    ScanPattern pattern;
    pattern.unit = m_unit;
    if (qualifier != 0) {
        if (m_unit == 2) {
            if (qualifier >= 0x10000) {
                char32_t c = qualifier - 0x10000;
                uint16_t hi = static_cast<uint16_t>(0xD800 + (c >> 10)),
                         lo = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
                pattern.qualifier = {static_cast<unsigned char>(hi), static_cast<unsigned char>(hi >> 8),
                                     static_cast<unsigned char>(lo), static_cast<unsigned char>(lo >> 8)};
            } else {
                pattern.qualifier = {static_cast<unsigned char>(qualifier),
                                     static_cast<unsigned char>(qualifier >> 8)};
            }
        } else if (m_encoding == 3) {
            std::string utf8;
            AppendUtf8(utf8, qualifier);
            pattern.qualifier.assign(utf8.begin(), utf8.end());
        } else {
            const int b = (m_encoding == 0 ? qrtext::OemCodePage() : qrtext::Windows1252()).Encode(qualifier);
            if (b >= 0) pattern.qualifier = {static_cast<unsigned char>(b)};
        }
    }

    m_counterShown = false;
    if (pattern.qualifier.empty() && m_ui && size > kCounterBoxSize) {
        m_ui->BeginRecordCount(QrLoadString(61400));
        m_counterShown = true;
    }
    try {
        if (!pattern.qualifier.empty() && (pattern.unit != 1 || pattern.qualifier.size() != 1)) {
            ScanQualified(pattern);
        } else {
            // The counted scan runs on a worker while this thread waits, pumping its events when it is the
            // interface thread (the counter box repaints and its Cancel works). A failure comes back here
            // as the same exception.
            std::exception_ptr failure;
            COrvThread scan(
                [&]() -> uint32_t {
                    try {
                        ScanParallel(pattern);
                        return 1;
                    } catch (...) {
                        failure = std::current_exception();
                        return 0;
                    }
                },
                nullptr, m_pump);
            if (failure) std::rethrow_exception(failure);
        }
    } catch (...) {
        if (m_counterShown) m_ui->EndRecordCount();
        m_counterShown = false;
        throw;
    }
    if (m_counterShown) m_ui->EndRecordCount();
    m_counterShown = false;
    Finish();
    // The parallel scan measured the steps as it joined them.
    MeasureLongest(m_lastWorkers == 0);
}

uint64_t C_ASCII_MappedFile::ReleaseBefore(uint64_t record) const {
    if (record >= Count()) return 0;
    const uint64_t offset = Offset(record);
    if (offset < 2 * kViewBytes) return 0;
    const uint64_t end = (offset / kViewBytes - 1) * kViewBytes;
    m_map.Release(0, end);
    return end;
}

std::string C_ASCII_MappedFile::RawRecord(uint64_t number) const {
    std::string out;
    CopyRecord(number, out);
    return out;
}

void C_ASCII_MappedFile::CopyRecord(uint64_t number, std::string& out) const {
    const uint64_t start = Offset(number);
    const uint64_t end = number + 1 < Count() ? Offset(number + 1) : m_map.Size();
    CopyBytes(start, end, out);
}

void C_ASCII_MappedFile::CopyBytes(uint64_t start, uint64_t end, std::string& out) const {
    out.reserve(static_cast<size_t>(end - start) + 3);
    out.resize(static_cast<size_t>(end - start));
    m_map.Copy(start, out.size(), out.data());
}

bool C_ASCII_MappedFile::ReadRecord(int64_t number, std::string& out) const {
    out.clear();
    if (number < 0) return true;
    if (static_cast<uint64_t>(number) >= Count()) return false;
    CopyRecord(static_cast<uint64_t>(number), out);
    EndRecord(out);
    return true;
}

void C_ASCII_MappedFile::ReadRecordBetween(uint64_t start, uint64_t end, std::string& out) const {
    out.clear();
    CopyBytes(start, end, out);
    EndRecord(out);
}

namespace {

constexpr uint64_t kReadAheadBytes = 0x40000;

}  // namespace

void C_ASCII_MappedFile::ReadRecordBetween(uint64_t start, uint64_t end, std::string& out,
                                           CReadAhead& ahead) const {
    if (end - start >= kReadAheadBytes) {
        // A record as long as a piece is read on its own, so that its bytes are not held twice.
        out.clear();
        out.reserve(static_cast<size_t>(end - start) + 3);
        out.resize(static_cast<size_t>(end - start));
        m_map.Read(start, out.size(), out.data());
        EndRecord(out);
        return;
    }
    const char* bytes = HeldBytes(start, end, ahead);
    out.clear();
    out.reserve(static_cast<size_t>(end - start) + 3);
    out.append(bytes, static_cast<size_t>(end - start));
    EndRecord(out);
}

const char* C_ASCII_MappedFile::HeldBytes(uint64_t start, uint64_t end, CReadAhead& ahead) const {
    if (end - start >= kReadAheadBytes) return nullptr;
    if (start < ahead.start || end > ahead.start + ahead.held) {
        const uint64_t size = m_map.Size();
        uint64_t to = start + kReadAheadBytes;
        if (ahead.until >= end) to = std::min(to, ahead.until);
        to = std::min(size, std::max(to, end));
        // The buffer only grows: pieces cut short by a run's end come between whole ones, and a string grown
        // again would fill most of a piece with zeros before each whole piece is read.
        const size_t room = static_cast<size_t>(to - start) + CReadAhead::kRoom;
        if (ahead.bytes.size() < room) ahead.bytes.resize(room);
        ahead.start = start;
        // A file shortened since it was mapped: the records it still holds are read, the others are the
        // changed-file error.
        ahead.held = m_map.ReadUpTo(start, static_cast<size_t>(to - start), ahead.bytes.data());
        if (end > ahead.start + ahead.held) m_map.ThrowChanged();
    }
    return ahead.bytes.data() + (start - ahead.start);
}

// A record ends in one line feed: a carriage return before it is removed. Any other carriage return of a
// record lies inside a quoted value (outside quotes a return ends the record) and is part of that value.
void C_ASCII_MappedFile::EndRecord(std::string& out) const {
    if (m_unit == 1) {
        if (out.empty() || out.back() != '\n') out.push_back('\n');
        if (out.size() >= 2 && out[out.size() - 2] == '\r') out.erase(out.size() - 2, 1);
        return;
    }
    // UTF-16: whole units only (a stray odd byte at the end of the file is dropped).
    if (out.size() & 1) out.pop_back();
    if (out.size() < 2 || out[out.size() - 2] != '\n' || out.back() != '\0') out.append("\n\0", 2);
    const size_t last = out.size() - 2;
    if (last >= 2 && out[last - 2] == '\r' && out[last - 1] == '\0') out.erase(last - 2, 2);
}
