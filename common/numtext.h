// Numbers as text for files, SQL, settings and protocol texts: formatting and parsing that never depend on
// the process locale (a German LC_NUMERIC never turns "12.5" into "12,5" here), and that refuse what is
// not a plain decimal number ("nan", "inf", hexadecimal forms, values outside the target type).
//
// Numbers shown to the user follow the program's regional settings instead (common/intl.h).
//
// Pure functions: safe to call from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Parses the whole text as a decimal number: an optional sign, digits with an optional decimal point and an
// optional exponent. No blanks, no "nan"/"inf", no hexadecimal form, no value outside the range of double.
bool QrParseDouble(std::string_view text, double& out);

// As QrParseDoubleTrimmed, but a decimal number nearer zero than the smallest double reads as zero, as the
// reading of a table takes it.
bool QrParseDoubleOrTinyTrimmed(std::string_view text, double& out);

// For a decimal text (digits with an optional point and exponent, after any sign) that from_chars finds out
// of the range of double: whether its size is beyond the largest double (an overflow) rather than below
// the smallest (an underflow, which reads as zero).
bool QrDecimalOverflows(std::string_view digits);
// Whether a decimal text (an optional sign, digits with an optional point and exponent) is a number beyond
// the largest double, which no double holds.
bool QrDecimalBeyondDouble(std::string_view digits);

// Parses the whole text as a decimal integer with an optional sign; refuses values outside the type.
bool QrParseInt32(std::string_view text, int32_t& out);
bool QrParseInt64(std::string_view text, int64_t& out);
bool QrParseUInt32(std::string_view text, uint32_t& out);
bool QrParseUInt64(std::string_view text, uint64_t& out);

// The same after leading and trailing blanks and tabs are dropped.
bool QrParseDoubleTrimmed(std::string_view text, double& out);
bool QrParseInt64Trimmed(std::string_view text, int64_t& out);

// The shortest text that reads back as the same double ("0.1", "1e+300", "-2.5").
std::string QrFormatDouble(double value);
// The shortest text in fixed notation that reads back as the same double ("203", "1.5", "1000000"; minus
// zero as "0").
std::string QrFormatPlain(double value);
// The number a single-precision value stands for: the double of the shortest text that reads back as the
// same float (0.1f gives 0.1, not 0.10000000149011612); infinities and NaN as they are.
double QrFloatDecimal(float value);
// Fixed notation with `precision` decimals ("%.*f" in the C locale).
std::string QrFormatFixed(double value, int precision);
// Exponential notation with `precision` decimals ("%.*e" in the C locale).
std::string QrFormatExponent(double value, int precision);
std::string QrFormatInt(int64_t value);
// A count with thousands commas, as the program's messages write counts (65,535).
std::string QrFormatCount(uint64_t value);

// printf-style formatting in the C locale, whatever the process locale is ("%f" always writes a point).
std::string QrFormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string QrVFormatC(const char* format, va_list args);

// For one scope the calling thread formats and reads numbers in the C locale, whatever the process locale
// is: around a library that writes numbers with the printf family into a file format that wants a point.
class CQrCNumbersScope {
public:
    CQrCNumbersScope();
    ~CQrCNumbersScope();
    CQrCNumbersScope(const CQrCNumbersScope&) = delete;
    CQrCNumbersScope& operator=(const CQrCNumbersScope&) = delete;

private:
    void* m_previous;  // the thread's locale before (a locale_t)
};
