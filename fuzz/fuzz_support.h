// Helpers shared by the fuzz targets: taking settings bytes from the front of an input, and a scratch file
// per process for the readers that open a path.
//
// Every target defines LLVMFuzzerTestOneInput. The fuzz build links it with libFuzzer; the ordinary build
// compiles it under another name (see fuzz/CMakeLists.txt) so that tests/fuzz can replay the corpus files
// through the same code. A target lets through only the program's own exceptions (CException and its
// kinds), which the readers raise for damaged input; anything else escapes and is reported as a crash.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/message_sink.h"

namespace qrfuzz {

// Reads settings bytes from the front of an input; past the end every byte is 0.
class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Take() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    const uint8_t* Rest() const { return m_data + m_pos; }
    size_t RestSize() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A file in the temporary folder that holds the current input; removed when the process ends normally.
class CScratchFile {
public:
    explicit CScratchFile(const char* suffix) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/qr-fuzz-XXXXXX" + suffix;
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::string_view(suffix).size()));
        if (fd < 0) std::abort();
        close(fd);
        m_path = pattern;
    }
    ~CScratchFile() { unlink(m_path.c_str()); }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;

    // Replaces the file's content; answers its path.
    const std::string& Write(const uint8_t* data, size_t size) {
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        close(fd);
        return m_path;
    }

private:
    std::string m_path;
};

// Answers every box with its default button and shows nothing (a damaged document may ask questions).
class CQuietMessageSink : public MessageSink {
public:
    int ShowMessage(const std::string&, unsigned type, unsigned) override {
        return MessageBoxDefaultAnswer(type);
    }
    void Beep(unsigned) override {}
};

// Stops the run when a reader broke one of its own promises (libFuzzer reports the abort as a crash).
inline void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace qrfuzz
