/*
 * Embeds the build's file version in the binary as an ELF note and finds such a note in other ELF
 * images. All lookups end in one search: the memory and file entry points only supply a byte
 * reader, and the search reads the ELF header, walks the section headers, then the program
 * headers, and hands the note areas it meets to NotesHold. Elf carries the image's size, class and
 * byte order; the last two must be set from the identification bytes before any wider field is
 * read. An image that does not parse gives an empty version, not an exception.
 */
#include "common/version_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#ifndef QR_FILE_VERSION
#define QR_FILE_VERSION "0.0"
#endif

namespace {

constexpr uint32_t kNoteType = 0x5156;
constexpr char kNoteOwner[] = "Quarnel";

// Follows the layout of an ELF note record: three 4-byte words, then the name and the descriptor,
// each padded to a multiple of four.
struct VersionNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[8];
    // The size is rounded up to a multiple of four: "0.0" takes 4 bytes with its NUL and stays at
    // 4, a five-character version takes 6 and gets 8.
    char desc[(sizeof(QR_FILE_VERSION) + 3) / 4 * 4];
};
// NotesHold locates the descriptor from the name size, so that size must fill the `name` array
// exactly.
static_assert(sizeof(kNoteOwner) == 8);

// The note itself, kept by the linker in every program that links the common library whole.
__attribute__((used, section(".note.quarnel.version"), aligned(4))) const VersionNote g_versionNote = {
    sizeof(kNoteOwner), sizeof(QR_FILE_VERSION), kNoteType, "Quarnel", QR_FILE_VERSION};

// Field reader of one ELF image: its class and byte order.
struct Elf {
    // Held by reference: the reader must outlive this object.
    const QrByteReader& read;
    uint64_t size;
    bool is64 = true;
    bool little = true;

    bool Bytes(uint64_t offset, void* buffer, size_t count) const {
        // Compared by subtraction because offset + count could wrap. With size 100, offset 96 and
        // count 8, the test 8 > 4 refuses the read.
        if (offset > size || count > size - offset) return false;
        if (count == 0) return true;  // an empty area: nothing to read (and no buffer to read into)
        return read(offset, buffer, count);
    }
    // `width` must not exceed 8. On failure `value` is left untouched.
    bool Unsigned(uint64_t offset, size_t width, uint64_t& value) const {
        uint8_t bytes[8];
        if (!Bytes(offset, bytes, width)) return false;
        value = 0;
        // The least significant byte comes first or last depending on the byte order: the bytes 12
        // 34 give 0x3412 when little-endian and 0x1234 when big-endian.
        for (size_t i = 0; i < width; ++i) value |= uint64_t(bytes[little ? i : width - 1 - i]) << (8 * i);
        return true;
    }
    size_t Word() const { return is64 ? 8 : 4; }
};

constexpr uint64_t kMostNoteBytes = 1 << 20;  // a notes section larger than this is not ours

// Looks through one area of notes for ours.
bool NotesHold(const Elf& elf, uint64_t offset, uint64_t length, std::string& version) {
    // The length is checked before the vector is sized from it, so a header that claims a huge
    // area allocates nothing.
    if (offset > elf.size || length > elf.size - offset || length > kMostNoteBytes) return false;
    std::vector<uint8_t> notes(length);
    if (!elf.Bytes(offset, notes.data(), notes.size())) return false;
    auto word = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) value |= uint32_t(notes[at + (elf.little ? i : 3 - i)]) << (8 * i);
        return value;
    };
    size_t at = 0;
    // Twelve bytes are the three leading words. `at` stays within the area because `next` is
    // checked below, so the subtraction cannot wrap.
    while (notes.size() - at >= 12) {
        // The 32-bit sizes are widened so that rounding them up cannot wrap. A note at 0 with name
        // size 8 and descriptor size 4 has its name at 12, its descriptor at 20 and the next note
        // at 24.
        const uint64_t nameSize = word(at), descSize = word(at + 4), type = word(at + 8);
        const uint64_t name = at + 12;
        const uint64_t desc = name + (nameSize + 3) / 4 * 4;
        const uint64_t next = desc + (descSize + 3) / 4 * 4;
        if (desc > notes.size() || next > notes.size() || nameSize > notes.size() || descSize > notes.size())
            return false;
        if (type == kNoteType && nameSize == sizeof(kNoteOwner) &&
            std::memcmp(&notes[name], kNoteOwner, sizeof(kNoteOwner)) == 0) {
            const char* text = reinterpret_cast<const char*>(&notes[desc]);
            // strnlen stops at the descriptor's end even when it holds no NUL.
            version.assign(text, strnlen(text, size_t(descSize)));
            return true;
        }
        at = size_t(next);
    }
    return false;
}

}  // namespace

const char* QrBuildFileVersion() {
    return g_versionNote.desc;
}

std::string FindVersionNote(const QrByteReader& read, uint64_t size) {
    uint8_t ident[16];
    Elf elf{read, size};
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x escape.
    if (!elf.Bytes(0, ident, sizeof ident) || std::memcmp(ident,
                                                          "\x7f"
                                                          "ELF",
                                                          4) != 0)
        return {};
    // Class 1 is 32-bit and 2 is 64-bit; in the next byte, 1 is little-endian and 2 is big-endian.
    if (ident[4] != 1 && ident[4] != 2) return {};
    if (ident[5] != 1 && ident[5] != 2) return {};
    elf.is64 = ident[4] == 2;
    elf.little = ident[5] == 1;
    const size_t w = elf.Word();
    // Header fields: program headers (offset, entry size, count) and section headers.
    const uint64_t phoffAt = elf.is64 ? 0x20 : 0x1C, shoffAt = elf.is64 ? 0x28 : 0x20;
    // Four 2-byte fields follow each other from here, hence the +2, +4 and +6 below.
    const uint64_t phentAt = elf.is64 ? 0x36 : 0x2A;
    uint64_t phoff, shoff, phentsize, phnum, shentsize, shnum;
    if (!elf.Unsigned(phoffAt, w, phoff) || !elf.Unsigned(shoffAt, w, shoff) ||
        !elf.Unsigned(phentAt, 2, phentsize) || !elf.Unsigned(phentAt + 2, 2, phnum) ||
        !elf.Unsigned(phentAt + 4, 2, shentsize) || !elf.Unsigned(phentAt + 6, 2, shnum))
        return {};
    std::string version;
    // Sections of type SHT_NOTE (7): sh_type at 4, sh_offset and sh_size after flags and address.
    const uint64_t shOffsetAt = elf.is64 ? 0x18 : 0x10, shSizeAt = elf.is64 ? 0x20 : 0x14;
    // An entry must reach the end of its size field (40 bytes in a 64-bit image). This also turns
    // away an entry size of 0.
    if (shentsize >= shSizeAt + w) {
        for (uint64_t i = 0; i < shnum; ++i) {
            const uint64_t header = shoff + i * shentsize;
            uint64_t type, offset, length;
            // A header outside the image ends this walk only; the segments are still tried.
            if (!elf.Unsigned(header + 4, 4, type)) break;
            if (type != 7) continue;
            if (elf.Unsigned(header + shOffsetAt, w, offset) && elf.Unsigned(header + shSizeAt, w, length) &&
                NotesHold(elf, offset, length, version))
                return version;
        }
    }
    // Segments of type PT_NOTE (4), for images without section headers.
    const uint64_t phOffsetAt = elf.is64 ? 0x08 : 0x04, phSizeAt = elf.is64 ? 0x20 : 0x10;
    if (phentsize >= phSizeAt + w) {
        for (uint64_t i = 0; i < phnum; ++i) {
            const uint64_t header = phoff + i * phentsize;
            uint64_t type, offset, length;
            if (!elf.Unsigned(header, 4, type)) break;
            if (type != 4) continue;
            if (elf.Unsigned(header + phOffsetAt, w, offset) && elf.Unsigned(header + phSizeAt, w, length) &&
                NotesHold(elf, offset, length, version))
                return version;
        }
    }
    return {};
}

std::string FindVersionNote(const uint8_t* data, size_t size) {
    // Needs no range check of its own, since Elf::Bytes checks each range against `size` before
    // calling it.
    const QrByteReader read = [data](uint64_t offset, void* buffer, size_t count) {
        std::memcpy(buffer, data + offset, count);
        return true;
    };
    return FindVersionNote(read, size);
}

std::string ReadVersionNote(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    std::string version;
    // Only a regular file is searched, as its size is the bound for every offset.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const QrByteReader read = [fd](uint64_t offset, void* buffer, size_t count) {
            size_t done = 0;
            while (done < count) {
                const ssize_t got =
                    ::pread(fd, static_cast<char*>(buffer) + done, count - done, off_t(offset + done));
                if (got < 0 && errno == EINTR) continue;
                // A result of 0 means the file ends before the bytes asked for, which counts as a
                // failed read.
                if (got <= 0) return false;
                done += size_t(got);
            }
            return true;
        };
        version = FindVersionNote(read, uint64_t(info.st_size));
    }
    ::close(fd);
    return version;
}
