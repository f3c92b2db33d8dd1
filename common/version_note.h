// The version note: every program and library of the build carries its file version as an ELF note
// (owner "Quarnel", type 0x5156, the version text with its NUL as descriptor) in a section of its own, so
// the installer can compare the versions of files without running them. A file without the note has the
// version "".
//
// The readers accept any bytes: no offset or size of the file is trusted before it is checked against the
// file's size. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The version this build gives its programs.
const char* QrBuildFileVersion();

// Reads `count` bytes at `offset` into `buffer`; false when they are not all there.
using QrByteReader = std::function<bool(uint64_t offset, void* buffer, size_t count)>;

// The version note of an ELF image of `size` bytes read through `read`; "" when there is none.
std::string FindVersionNote(const QrByteReader& read, uint64_t size);
// The same for bytes in memory.
std::string FindVersionNote(const uint8_t* data, size_t size);
// The same for a file; "" also when it cannot be read.
std::string ReadVersionNote(const std::string& path);
