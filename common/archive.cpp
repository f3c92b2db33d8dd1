/*
 * Moves a tagged binary document format to and from memory or a buffered file descriptor: the
 * streams carry plain bytes, and the archive lays strings, counts, classes and object graphs over
 * them. An archive either stores or loads, and a read or write in the wrong direction throws.
 * Storing and loading draw numbers for classes and objects from one sequence in the same order, so
 * a repeated one is written as its number alone; a change of that order on one side must be made
 * on the other. String lengths that were read are compared with the bytes left before memory is
 * taken for them.
 */
#include "common/archive.h"

#include "common/exceptions.h"
#include "common/windows1252.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tags that open a class or object entry, 16 bits each: 0 is null, 0xFFFF introduces a class by
// name, a set top bit refers to a known class, and other values refer to a known object. 0x7FFF
// says that a 32-bit tag follows, whose top bit plays the same part.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
// Keeps map indexes clear of the top bit, which marks a class in a 32-bit tag.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFEu;
constexpr uint16_t kMaxClassNameLength = 64;   // stored names are shorter than this
// Also the most a single Peek of a file can return.
constexpr size_t kFileBufferSize = 64 * 1024;

// The file exception cause of a system error.
int FileCauseOfErrno(int error) {
    switch (error) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::badPath;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return CFileException::accessDenied;
    case ESPIPE: return CFileException::badSeek;
    case EIO: return CFileException::hardIO;
    case EBUSY:
    case ETXTBSY: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT: return CFileException::diskFull;
    default: return CFileException::genericException;
    }
}

}  // namespace

// ---- CMemoryArchiveStream ------------------------------------------------------------------------------

size_t CMemoryArchiveStream::Read(void* buffer, size_t n) {
    // A position beyond the end counts as nothing left; the bare subtraction would wrap round to a
    // huge size.
    const size_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
    const size_t count = std::min(n, available);
    if (count > 0)
        std::memcpy(buffer, m_data.data() + m_position, count);
    m_position += count;
    return count;
}

// The span points into m_data itself and consumes nothing; a Write that grows the vector may move
// the memory away from under it.
std::span<const uint8_t> CMemoryArchiveStream::Peek(size_t want) {
    const size_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
    return {m_data.data() + std::min(m_position, m_data.size()), std::min(want, available)};
}

void CMemoryArchiveStream::Skip(size_t n) {
    m_position += std::min(n, m_position < m_data.size() ? m_data.size() - m_position : 0);
}

void CMemoryArchiveStream::Write(const void* buffer, size_t n) {
    if (n == 0)
        return;
    // Overwrites in place and grows only past the end: with 10 bytes, position 8 and n = 5, two
    // bytes are replaced and the size becomes 13.
    if (m_position + n > m_data.size())
        m_data.resize(m_position + n);
    std::memcpy(m_data.data() + m_position, buffer, n);
    m_position += n;
}

// ---- CFileArchiveStream --------------------------------------------------------------------------------

CFileArchiveStream::CFileArchiveStream(const std::string& path, OpenMode mode) : m_path(path), m_mode(mode) {
    // Read without waiting: opening a pipe for reading would otherwise wait for a writer.
    const int flags =
        mode == openRead ? (O_RDONLY | O_CLOEXEC | O_NONBLOCK) : (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC);
    do {
        m_fd = ::open(path.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    // A file that may be written but not read is written without reading it back.
    if (m_fd < 0 && errno == EACCES && mode == openWrite) {
        // O_CREAT and O_TRUNC stay in the flags. On such a descriptor ReadAt returns false,
        // because pread needs read access.
        do {
            m_fd = ::open(path.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
        } while (m_fd < 0 && errno == EINTR);
    }
    if (m_fd < 0)
        ThrowErrno(errno);
    // A constructor that throws runs no destructor, so each failure from here on closes the
    // descriptor itself.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        // Kept aside because close may overwrite errno.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        ThrowErrno(error);
    }
    // Opening a directory for reading succeeds, so it is turned away here and reported as
    // accessDenied.
    if (S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        ThrowErrno(EISDIR);
    }
    if (mode == openRead) {
        // Only a regular file is read: a pipe would wait for a writer and a device never ends.
        if (!S_ISREG(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            // FileCauseOfErrno has no case for ENOTSUP, so the caller sees genericException with
            // this error number.
            ThrowErrno(ENOTSUP);
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    // Taken once at opening: bytes appended to the file later do not change what GetLength
    // reports. A file opened for writing was truncated and starts at 0.
    m_fileLength = mode == openRead ? static_cast<uint64_t>(st.st_size) : 0;
    m_buffer.resize(kFileBufferSize);
}

// Writes out what is still buffered when Close was not called, but without the fsync that Close
// does. After Close the descriptor is -1 and nothing is left to do.
CFileArchiveStream::~CFileArchiveStream() {
    if (m_fd < 0)
        return;
    try {
        if (m_mode == openWrite)
            WriteBuffered();
    } catch (...) {
        // Destruction cannot report; Close does.
    }
    ::close(m_fd);
}

void CFileArchiveStream::ThrowErrno(int error) const { throw CFileException(FileCauseOfErrno(error), error, m_path); }

// Returns fewer than n bytes only when the file ends; a system error throws instead.
size_t CFileArchiveStream::Read(void* buffer, size_t n) {
    if (m_fd < 0 || m_mode != openRead)
        throw CFileException(CFileException::accessDenied, EBADF, m_path);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Buffered bytes go first. For n = 100,000 with 10,000 buffered, those are copied, and the
    // other 90,000, more than the buffer's 65,536, are asked for directly; if that read brings
    // 70,000, the last 20,000 come through a refilled buffer.
    while (done < n) {
        if (m_bufferPos < m_bufferEnd) {
            const size_t count = std::min(n - done, m_bufferEnd - m_bufferPos);
            std::memcpy(out + done, m_buffer.data() + m_bufferPos, count);
            m_bufferPos += count;
            done += count;
            continue;
        }
        // Large reads go straight to the caller's memory; small ones refill the buffer.
        const bool direct = n - done >= m_buffer.size();
        uint8_t* target = direct ? out + done : m_buffer.data();
        const size_t want = direct ? n - done : m_buffer.size();
        const size_t got = ReadSome(target, want);
        if (got == 0)
            break;
        // m_filePos follows the descriptor, not the reader: it counts bytes fetched into the
        // buffer as well, and GetPosition takes the unread ones off again.
        m_filePos += got;
        if (direct) {
            done += got;
        } else {
            m_bufferPos = 0;
            m_bufferEnd = got;
        }
    }
    return done;
}

// One successful read call: 0 means the end of the file, while a count below n does not. Moving
// m_filePos on is left to the callers.
size_t CFileArchiveStream::ReadSome(uint8_t* into, size_t n) const {
    ssize_t got;
    do {
        got = ::read(m_fd, into, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        ThrowErrno(errno);
    return static_cast<size_t>(got);
}

std::span<const uint8_t> CFileArchiveStream::Peek(size_t want) {
    if (m_fd < 0 || m_mode != openRead)
        throw CFileException(CFileException::accessDenied, EBADF, m_path);
    // A larger wish is cut to the buffer's size, so the caller must go by the size of the span
    // returned. The span lies in the buffer and holds only until the next call that refills or
    // shifts it.
    want = std::min(want, m_buffer.size());
    if (m_bufferEnd - m_bufferPos < want) {
        // What is left of the buffer goes to its front and the file fills the rest: GetPosition stays right
        // (the file's position moves by what is read, the buffer's unread bytes by the same).
        std::memmove(m_buffer.data(), m_buffer.data() + m_bufferPos, m_bufferEnd - m_bufferPos);
        m_bufferEnd -= m_bufferPos;
        m_bufferPos = 0;
        // Each read asks for all the free room rather than just the missing bytes, which spares
        // system calls for later small reads.
        while (m_bufferEnd < want) {
            const size_t got = ReadSome(m_buffer.data() + m_bufferEnd, m_buffer.size() - m_bufferEnd);
            if (got == 0)
                break;
            m_filePos += got;
            m_bufferEnd += got;
        }
    }
    return {m_buffer.data() + m_bufferPos, std::min(want, m_bufferEnd - m_bufferPos)};
}

// Passes over buffered bytes only and neither reads nor seeks: anything beyond what is buffered is
// left unskipped without an error. It is meant to follow a Peek, for at most the bytes that one
// returned.
void CFileArchiveStream::Skip(size_t n) {
    m_bufferPos += std::min(n, m_bufferEnd - m_bufferPos);
}

// When writing, m_bufferPos is the number of bytes waiting in the buffer. A write may accept only
// part of them, so the loop goes on from where the last one stopped.
void CFileArchiveStream::WriteBuffered() {
    size_t written = 0;
    while (written < m_bufferPos) {
        const ssize_t result = ::write(m_fd, m_buffer.data() + written, m_bufferPos - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (result == 0)   // no progress: the disk refuses more
            ThrowErrno(ENOSPC);
        written += static_cast<size_t>(result);
        m_filePos += static_cast<uint64_t>(result);
    }
    m_bufferPos = 0;
}

void CFileArchiveStream::Write(const void* buffer, size_t n) {
    if (m_fd < 0 || m_mode != openWrite)
        throw CFileException(CFileException::accessDenied, EBADF, m_path);
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const size_t count = std::min(n, m_buffer.size() - m_bufferPos);
        std::memcpy(m_buffer.data() + m_bufferPos, in, count);
        m_bufferPos += count;
        in += count;
        n -= count;
        // Emptied as soon as it is full, so that the next pass finds room; with a full buffer
        // count would be 0 and the loop would never end.
        if (m_bufferPos == m_buffer.size())
            WriteBuffered();
    }
}

// The logical position, whatever the buffer holds: after a refill of 65,536 bytes of which 100
// were consumed, it is 65,536 - 65,436 = 100. When writing, the waiting bytes are added instead.
uint64_t CFileArchiveStream::GetPosition() const {
    if (m_mode == openRead)
        return m_filePos - (m_bufferEnd - m_bufferPos);
    return m_filePos + m_bufferPos;
}

uint64_t CFileArchiveStream::GetLength() const {
    if (m_mode == openRead)
        return m_fileLength;
    // After SeekToBegin the position lies behind the end of what was written before, so the larger
    // of the two counts.
    return std::max(m_fileLength, GetPosition());
}

void CFileArchiveStream::SeekToBegin() {
    if (m_fd < 0)
        return;
    if (m_mode == openWrite) {
        // The waiting bytes belong at the old position and must be written before the descriptor
        // moves; the length reached is noted before m_filePos returns to 0.
        WriteBuffered();
        m_fileLength = std::max(m_fileLength, m_filePos);
    }
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        ThrowErrno(errno);
    m_filePos = 0;
    m_bufferPos = m_bufferEnd = 0;
}

// Reads at any offset without disturbing the sequential position, since pread leaves the
// descriptor's offset alone. Waiting bytes are written first so that they can be read back. False
// means a closed stream, a failed read or a file that ends before n bytes; the buffer may then be
// partly filled.
bool CFileArchiveStream::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (m_fd < 0) return false;
    if (m_mode == openWrite) WriteBuffered();
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

void CFileArchiveStream::Flush() {
    if (m_fd >= 0 && m_mode == openWrite)
        WriteBuffered();
}

void CFileArchiveStream::Close() {
    if (m_fd < 0)
        return;
    if (m_mode == openWrite) {
        try {
            WriteBuffered();
            // EINVAL and EROFS come from targets that do not support syncing and do not count as a
            // failed save.
            if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
                ThrowErrno(errno);
        } catch (...) {
            ::close(m_fd);
            m_fd = -1;
            throw;
        }
    }
    const int result = ::close(m_fd);
    // Cleared before a possible throw, so that the destructor does not close the same number
    // again, which might by then belong to another file.
    m_fd = -1;
    if (result != 0 && m_mode == openWrite && errno != EINTR)
        ThrowErrno(errno);
}

// ---- CArchive: basics ----------------------------------------------------------------------------------

CArchive::CArchive(CArchiveStream& stream, Mode mode, CArchiveDocument* pDocument)
    : m_pDocument(pDocument), m_strFileName(stream.GetFilePath()), m_stream(stream), m_mode(mode) {
    m_loadArray.emplace_back();   // index 0: the null object
}

CArchive::~CArchive() {
    if (m_mode == store && !m_bClosed) {
        try {
            m_stream.Flush();
        } catch (...) {
            // Destruction cannot report; Close does.
        }
    }
}

void CArchive::Close() {
    // The stream is held by reference and stays open; only its waiting bytes are pushed out. If
    // that throws, m_bClosed stays false and the destructor tries once more.
    if (m_mode == store && !m_bClosed)
        m_stream.Flush();
    m_bClosed = true;
}

void CArchive::Flush() {
    if (m_mode == store)
        m_stream.Flush();
}

void CArchive::ThrowArchiveException(int cause) const { throw CArchiveException(cause, m_strFileName); }

void CArchive::CheckStoring() const {
    if (m_mode != store)
        ThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
    if (m_mode != load)
        ThrowArchiveException(CArchiveException::writeOnly);
}

size_t CArchive::Read(void* buffer, size_t n) {
    CheckLoading();
    return m_stream.Read(buffer, n);
}

// For data that must be complete: a short read throws endOfFile, with the bytes before the end
// already consumed.
void CArchive::ReadExact(void* buffer, size_t n) {
    if (Read(buffer, n) != n)
        ThrowArchiveException(CArchiveException::endOfFile);
}

std::span<const uint8_t> CArchive::Peek(size_t want) {
    CheckLoading();
    return m_stream.Peek(want);
}

void CArchive::Skip(size_t n) {
    CheckLoading();
    m_stream.Skip(n);
}

void CArchive::Write(const void* buffer, size_t n) {
    CheckStoring();
    m_stream.Write(buffer, n);
}

uint64_t CArchive::GetBytesRemaining() const {
    if (m_mode != load)
        return 0;
    const uint64_t length = m_stream.GetLength();
    const uint64_t position = m_stream.GetPosition();
    return position < length ? length - position : 0;
}

uint32_t CArchive::GetLargestCount() const {
    if (m_pDocument != nullptr && m_pDocument->m_nLargestCount > 0)
        return static_cast<uint32_t>(m_pDocument->m_nLargestCount);
    return 0x7FFFFFFFu;
}

// To be called before sizing a container by a stored count. With 2,000 bytes left and at least 4
// bytes per element, any count above 500 throws.
void CArchive::CheckCount(uint64_t count, uint64_t minBytesPerElement) {
    if (count > GetLargestCount())
        ThrowArchiveException(CArchiveException::badIndex);
    CheckBytesAvailable(count, minBytesPerElement);
}

void CArchive::CheckBytesAvailable(uint64_t count, uint64_t minBytesPerElement) {
    // Dividing the remainder avoids the overflow that count * minBytesPerElement could have. A
    // minimum of 0 turns the check off.
    if (minBytesPerElement != 0 && count > GetBytesRemaining() / minBytesPerElement)
        ThrowArchiveException(CArchiveException::endOfFile);
}

// Hands the schema out once: a second call gets 0xFFFFFFFF. The ShortOrLong functions look at the
// same field, so after this call they take the 16-bit form unless the field is set again.
uint32_t CArchive::GetObjectSchema() {
    const uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}

// ---- strings and counts --------------------------------------------------------------------------------

void CArchive::WriteStringLength(uint64_t length) {
    // Each longer form is announced by the highest value of the shorter one: 300 becomes 0xFF and
    // the word 300. The word form stops at 0xFFFD because 0xFFFE marks Unicode text, so 65,534
    // already takes 0xFF, 0xFFFF and 32 bits.
    if (length < 0xFF) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        *this << uint8_t{0xFF} << static_cast<uint16_t>(length);
    } else if (length < 0xFFFFFFFFu) {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << static_cast<uint32_t>(length);
    } else {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << uint32_t{0xFFFFFFFFu} << length;
    }
}

// The length counts 16-bit units when unicode comes back true, and bytes otherwise. After the
// Unicode tag the length starts over from its one-byte form.
uint64_t CArchive::ReadStringLength(bool& unicode) {
    unicode = false;
    uint8_t byteLength;
    *this >> byteLength;
    if (byteLength < 0xFF)
        return byteLength;
    uint16_t wordLength;
    *this >> wordLength;
    if (wordLength == 0xFFFE) {
        // Unicode tag: the real length follows.
        unicode = true;
        *this >> byteLength;
        if (byteLength < 0xFF)
            return byteLength;
        *this >> wordLength;
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    uint32_t dwordLength;
    *this >> dwordLength;
    if (dwordLength < 0xFFFFFFFFu)
        return dwordLength;
    uint64_t qwordLength;
    *this >> qwordLength;
    return qwordLength;
}

// Text that fits Windows-1252 is stored with one byte per character, so "Zürich" takes a length of
// 6 and 6 bytes. A single character outside it puts the whole string into UTF-16.
void CArchive::WriteString(std::string_view text) {
    std::string bytes;
    if (Utf8ToWindows1252(text, bytes)) {
        WriteStringLength(bytes.size());
        Write(bytes.data(), bytes.size());
        return;
    }
    const std::u16string units = Utf8ToUtf16(text);
    *this << uint8_t{0xFF} << uint16_t{0xFFFE};
    WriteStringLength(units.size());
    // Split by hand, low byte first, so the stored form does not depend on the machine's byte
    // order.
    std::vector<uint8_t> raw(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        raw[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        raw[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    Write(raw.data(), raw.size());
}

std::string CArchive::ReadString() {
    bool unicode;
    const uint64_t length = ReadStringLength(unicode);
    // Checked before the allocation: a damaged length ends as endOfFile instead of a request for
    // gigabytes.
    CheckBytesAvailable(length, unicode ? 2 : 1);
    if (unicode) {
        std::vector<uint8_t> raw(static_cast<size_t>(length) * 2);
        ReadExact(raw.data(), raw.size());
        return Utf16LeToUtf8(raw.data(), static_cast<size_t>(length));
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    ReadExact(bytes.data(), bytes.size());
    return Windows1252ToUtf8(bytes);
}

void CArchive::ReadStringAppend(CArchiveTextSink& sink) {
    bool unicode;
    const uint64_t length = ReadStringLength(unicode);
    CheckBytesAvailable(length, unicode ? 2 : 1);
    const auto n = static_cast<size_t>(length);
    if (unicode) {
        std::vector<uint8_t> raw(n * 2);
        ReadExact(raw.data(), raw.size());
        const std::string text = Utf16LeToUtf8(raw.data(), n);
        std::memcpy(sink.Extend(text.size()), text.data(), text.size());
        return;
    }
    // Single-byte text is read straight into the sink, which saves a temporary string when no
    // conversion turns out to be needed.
    char* at = sink.Extend(n);
    try {
        ReadExact(at, n);
    } catch (...) {
        // Takes the room back, so that a failed read leaves no partial text in the sink.
        sink.Shorten(n);
        throw;
    }
    // Bytes below 0x80 are the same in Windows-1252 and UTF-8, so the text can stay as it was
    // read.
    if (std::all_of(at, at + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    // Converted into its own string before the raw bytes are dropped, as the result can be longer:
    // the 6 bytes of "Zürich" become 7.
    const std::string text = Windows1252ToUtf8(std::string_view(at, n));
    sink.Shorten(n);
    std::memcpy(sink.Extend(text.size()), text.data(), text.size());
}

// A count of 70,000 is stored as 0xFFFF and then 32 bits; 65,535 takes that form too, since the
// word itself is the mark.
void CArchive::WriteCount(uint64_t count) {
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
        return;
    }
    *this << uint16_t{0xFFFF};
    if (count < 0xFFFFFFFFu) {
        *this << static_cast<uint32_t>(count);
        return;
    }
    *this << uint32_t{0xFFFFFFFFu} << count;
}

// The value is returned as stored, without a comparison with the bytes left; CheckCount does that.
uint64_t CArchive::ReadCount() {
    uint16_t wordCount;
    *this >> wordCount;
    if (wordCount != 0xFFFF)
        return wordCount;
    uint32_t dwordCount;
    *this >> dwordCount;
    if (dwordCount != 0xFFFFFFFFu)
        return dwordCount;
    uint64_t qwordCount;
    *this >> qwordCount;
    return qwordCount;
}

// ---- objects and classes -------------------------------------------------------------------------------

uint32_t CArchive::NextMapIndex() {
    // While loading, the index must equal the entry's place in m_loadArray, so each call there
    // goes with exactly one push_back.
    if (m_nMapCount >= kMaxMapCount)
        ThrowArchiveException(CArchiveException::badIndex);
    return m_nMapCount++;
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    CheckStoring();
    if (pClassRef == nullptr || pClassRef->m_wSchema == 0xFFFFu)
        ThrowArchiveException(CArchiveException::badClass);   // the class cannot be stored
    if (auto it = m_storeMap.find(pClassRef); it != m_storeMap.end()) {
        const uint32_t index = it->second;
        // Index 5 is written as the word 0x8005; index 40,000 does not fit and becomes 0x7FFF
        // followed by 0x80009C40.
        if (index < kBigObjectTag)
            *this << static_cast<uint16_t>(kClassTag | index);
        else
            *this << kBigObjectTag << (kBigClassTag | index);
        return;
    }
    const size_t nameLength = std::strlen(pClassRef->m_lpszClassName);
    // ReadClass refuses names of this length, so they are not written either.
    if (nameLength >= kMaxClassNameLength)
        ThrowArchiveException(CArchiveException::badClass);
    *this << kNewClassTag << static_cast<uint16_t>(pClassRef->m_wSchema) << static_cast<uint16_t>(nameLength);
    Write(pClassRef->m_lpszClassName, nameLength);
    m_storeMap.emplace(pClassRef, NextMapIndex());
}

void CArchive::WriteObject(const CObject* pObject) {
    CheckStoring();
    if (pObject == nullptr) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address alone, so each must stay alive until storing ends; another
    // one created at a freed address would be written as a reference to the first.
    if (auto it = m_storeMap.find(pObject); it != m_storeMap.end()) {
        const uint32_t index = it->second;
        if (index < kBigObjectTag)
            *this << static_cast<uint16_t>(index);
        else
            *this << kBigObjectTag << index;
        return;
    }
    WriteClass(pObject->GetRuntimeClass());
    // Numbered before its contents are written, so that a part pointing back to it becomes a
    // reference and a cycle ends.
    m_storeMap.emplace(pObject, NextMapIndex());
    const_cast<CObject*>(pObject)->Serialize(*this);
}

// Returns the class that opens a new object, or null with the object's index in *pObTag when the
// entry is a reference or null. A caller that passes no pObTag accepts only a class.
const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, uint32_t* pSchema,
                                         uint32_t* pObTag) {
    CheckLoading();
    uint16_t tag;
    *this >> tag;
    uint32_t obTag;
    // Brings both forms to the 32-bit layout by moving the class bit from bit 15 to bit 31: 0x8005
    // becomes 0x80000005, and 0x0005 stays 5.
    if (tag == kBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);

    // An object tag where a class was expected.
    if ((obTag & kBigClassTag) == 0) {
        if (pObTag == nullptr)
            ThrowArchiveException(CArchiveException::badIndex);
        *pObTag = obTag;
        return nullptr;
    }

    const CRuntimeClass* pClassRef;
    uint32_t schema;
    // The raw tag is compared because 0xFFFF was widened to 0x80007FFF, which could pass for a
    // reference to class 0x7FFF.
    if (tag == kNewClassTag) {
        uint16_t storedSchema;
        uint16_t nameLength;
        *this >> storedSchema >> nameLength;
        if (nameLength >= kMaxClassNameLength)
            ThrowArchiveException(CArchiveException::badClass);
        char name[kMaxClassNameLength];
        ReadExact(name, nameLength);
        pClassRef = CRuntimeClass::FromName(std::string_view(name, nameLength));
        if (pClassRef == nullptr)
            ThrowArchiveException(CArchiveException::badClass);
        schema = storedSchema;
        // A differing schema is accepted only from a class marked versionable, whose Serialize can
        // ask for the stored one through GetObjectSchema.
        if (pClassRef->m_wSchema != schema && (pClassRef->m_wSchema & VERSIONABLE_SCHEMA) == 0)
            ThrowArchiveException(CArchiveException::badSchema);
        NextMapIndex();
        m_loadArray.push_back({pClassRef, nullptr, schema});
    } else {
        const uint32_t classIndex = obTag & ~kBigClassTag;
        // Entries of objects have a null pClass, so an index that leads to an object is refused
        // here as well.
        if (classIndex == 0 || classIndex >= m_loadArray.size() || m_loadArray[classIndex].pClass == nullptr)
            ThrowArchiveException(CArchiveException::badIndex);
        pClassRef = m_loadArray[classIndex].pClass;
        schema = m_loadArray[classIndex].nSchema;
    }

    if (pClassRefRequested != nullptr && !pClassRef->IsDerivedFrom(pClassRefRequested))
        ThrowArchiveException(CArchiveException::badClass);
    if (pSchema != nullptr)
        *pSchema = schema;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObject(pClassRefRequested, false);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObject(pClassRefRequested, true);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested, bool owned) {
    CheckLoading();
    uint32_t schema = 0;
    uint32_t obTag = 0;
    const CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &schema, &obTag);

    if (pClassRef == nullptr) {
        // A reference to an object read before, or null.
        if (obTag == kNullTag)
            return nullptr;
        // An owned object may not be a back reference: the one who read it first already has it,
        // and it would end up with two owners.
        if (owned || obTag >= m_loadArray.size() || m_loadArray[obTag].pObject == nullptr)
            ThrowArchiveException(CArchiveException::badIndex);
        CObject* pObject = m_loadArray[obTag].pObject;
        if (pClassRefRequested != nullptr && !pObject->IsKindOf(pClassRefRequested))
            ThrowArchiveException(CArchiveException::badClass);
        return pObject;
    }

    std::unique_ptr<CObject> object(pClassRef->CreateObject());
    if (!object)
        ThrowArchiveException(CArchiveException::badClass);
    // Entered in the map before it reads itself, so that its parts may refer back to it.
    const uint32_t index = NextMapIndex();
    // pClass stays null in an object's entry; ReadClass tells objects from classes by that.
    m_loadArray.push_back({nullptr, object.get(), 0});

    // Objects nest, and each inner read puts its own schema into the field, so the outer one is
    // restored on success and on failure.
    const uint32_t savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        m_nObjectSchema = savedSchema;
        // The object is destroyed, and with it every object it read so far: a later reference to any of
        // them is refused rather than handed out dangling.
        for (size_t i = index; i < m_loadArray.size(); ++i)
            m_loadArray[i].pObject = nullptr;
        throw;
    }
    m_nObjectSchema = savedSchema;
    // Ownership passes to the caller while m_loadArray keeps a bare pointer, so the object must
    // live as long as later data may refer to it.
    return object.release();
}

// ---- document integers ---------------------------------------------------------------------------------

namespace {

uint32_t ReadWideCount(CArchive& ar) {
    uint64_t value;
    ar >> value;
    // An upper half that is zero or negative is accepted, so a sign-extended -1 gives 0xFFFFFFFF;
    // 0x100000000 has the upper half 1 and throws.
    if (static_cast<int32_t>(value >> 32) > 0)
        ar.ThrowArchiveException(CArchiveException::badIndex);
    return static_cast<uint32_t>(value);
}

}  // namespace

// These writers put out 32 bits in every case; the 8-byte width is handled only when reading.
void WriteArchiveCount(CArchive& ar, uint32_t value) { ar << value; }
void WriteArchiveUnsigned(CArchive& ar, uint32_t value) { ar << value; }
void WriteArchiveLong(CArchive& ar, int32_t value) { ar << value; }

uint32_t ReadArchiveCount(CArchive& ar) {
    if (ArchiveCountBytes(ar) == 8)
        return ReadWideCount(ar);
    uint32_t value;
    ar >> value;
    return value;
}

uint32_t ReadArchiveUnsigned(CArchive& ar) { return ReadArchiveCount(ar); }

uint32_t WriteArchiveShortOrLong(CArchive& ar, uint32_t value) {
    if (ar.m_nObjectSchema == 32 || ar.m_nObjectSchema == 64) {
        ar << value;
        return value;
    }
    // Returns what was really stored, so that the caller can notice a loss: 70,000 is cut to
    // 4,464.
    const auto shortValue = static_cast<uint16_t>(value);
    ar << shortValue;
    return shortValue;
}

uint32_t ReadArchiveShortOrLong(CArchive& ar) {
    // Schemas other than 32 and 64 hold the value in 16 bits, as WriteArchiveShortOrLong stores
    // it.
    if (ar.m_nObjectSchema != 32 && ar.m_nObjectSchema != 64) {
        uint16_t value;
        ar >> value;
        return value;
    }
    if (ar.m_nObjectSchema == 64 && ar.m_pDocument != nullptr)
        return ReadWideCount(ar);
    uint32_t value;
    ar >> value;
    return value;
}

uint32_t ReadArchiveLongOrEscaped(CArchive& ar) {
    uint32_t value;
    ar >> value;
    // This value is an escape and not a number: 8 bytes follow, of which the low 32 bits are kept.
    if (value == 0x8000000Au) {
        uint64_t wide;
        ar >> wide;
        value = static_cast<uint32_t>(wide);
    }
    return value;
}
