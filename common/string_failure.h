// The question asked when a string of the string table cannot be loaded (common/stringtable.h), which the
// core environment holds (QrEnvironment::stringFailure, common/environment.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the user answered when a string of the string table could not be loaded.
enum class QrStringFailureAnswer { Abort, Retry, Ignore };
// Asks the user what to do about a string that cannot be loaded.
using QrStringFailureHandler = std::function<QrStringFailureAnswer(uint32_t id, const std::string& message)>;
