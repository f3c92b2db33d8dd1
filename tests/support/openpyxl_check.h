// Whether python3's openpyxl, which tests use to read workbooks as another program does, is there to do it.
#pragma once

#include <string>

namespace qrtest {

// Empty when python3's openpyxl (Debian's, under /usr/bin/python3) reads and writes workbooks here, else why
// not (for the skip message).
std::string WhyNoOpenpyxl();

}  // namespace qrtest

// Skips the calling test, saying why, unless python3's openpyxl can read and write workbooks.
#define QR_SKIP_WITHOUT_OPENPYXL()                                                                  \
    if (const std::string qr_why_no_openpyxl = qrtest::WhyNoOpenpyxl(); !qr_why_no_openpyxl.empty()) \
    GTEST_SKIP() << qr_why_no_openpyxl
