// The services object the tests, benchmarks and fuzz targets of one program share where a test makes none of
// its own: what a program's composition root hands its documents. The window tests of the application hand
// it to the application before it starts (tests/support/app_test_main.cpp), so that a part filled here is
// the one the application's documents ask.
#pragma once

#include "common/services.h"

namespace qrtest {

inline QrServices& Services() {
    static QrServices services;
    return services;
}

}  // namespace qrtest
