// Programs and libraries of this build that tests run or copy (the table server, the driver, the setup
// programs and the test libraries). A test program that needs them gets a small source with their paths,
// made and compiled in its own build folder (qr_test_built_files in CMakeLists.txt): its own objects name
// no build folder, so the sanitizer build links the first build's objects of the test programs and the
// tests run that build's programs.
#pragma once

namespace qrtest {

// The path of the file that the build target `target` makes ("tabrix", "qrdriver", "qr_test_register_ok",
// ...). A target the test program was not given ends the program with a message.
const char* BuiltFile(const char* target);

// Whether the program runs with the address or the thread sanitizer: the support library is compiled in
// each build, the tests' own objects may come from a build without them.
bool UnderAddressSanitizer();
bool UnderThreadSanitizer();

}  // namespace qrtest
