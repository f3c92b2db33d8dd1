#include "tests/support/test_support.h"

#include <stdlib.h>

#include <system_error>

namespace qrtest {

std::filesystem::path SharedDir() {
    if (const char* env = std::getenv("QR_SHARED_DIR")) return env;
    return QR_SHARED_DIR;
}

std::filesystem::path SharedFile(const std::string& relative) {
    std::filesystem::path p = SharedDir() / relative;
    std::error_code ec;
    return std::filesystem::exists(p, ec) ? p : std::filesystem::path();
}

std::filesystem::path TestsDir() { return QR_TESTS_DIR; }

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrtest-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace qrtest
