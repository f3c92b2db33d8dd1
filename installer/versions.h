// File versions as the copy engine compares them, and the names of the waiting copies of files that could
// not be replaced at once. Pure functions (MakeRebootCopyName looks at the file system): any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The numbers of a version text: pieces cut at every "." and ","; each read as a decimal integer (leading
// blanks skipped, reading stops at the first other character, no digits give 0); a trailing empty piece
// is dropped.
std::vector<uint32_t> ParseVersion(const std::string& text);

// -1, 0 or 1: the first differing number decides; when all agree the longer list is the higher version.
int CompareVersions(const std::string& a, const std::string& b);

// The first free "<folder>/<name up to its first '.'>.<n>" for n = 1, 2, ...; `number` receives n.
// `exists` tells whether a path is taken (the file system by default).
std::string MakeRebootCopyName(const std::string& folder, const std::string& name, uint32_t* number = nullptr,
                               const std::function<bool(const std::string&)>& exists = {});
