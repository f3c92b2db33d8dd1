// Values of the provider layer's row sources as the readers take them: the number a text stands for and
// the texts of dates and times (day numbers counted from 30 December 1899, the time as the fraction).
// Numbers are read and written without the process locale.
//
// Pure functions: safe from any thread.
#pragma once

#include <string>

// The number a text holds (blanks around it allowed); 0 when it holds none.
double QrOleDbTextNumber(const std::string& text);

// The day number of a date and time (seconds may carry a fraction).
double QrOleDbDayNumber(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

// "YYYY-MM-DD", "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS" of a day number: the date alone when the time is
// midnight (unless `withTime`), the time alone with `timeOnly`.
std::string QrOleDbDayText(double dayNumber, bool withTime = false, bool timeOnly = false);

// The table a "DROP TABLE" statement names (words compared ignoring case; "[..]", "`..`" or "\"..\"" quote a
// name part; "schema.name" gives both); false for any other statement.
bool QrOleDbDropTableName(const std::string& statement, std::string& schema, std::string& name);

// The shortest text that reads back as the same double ("." as the decimal point).
std::string QrOleDbNumberText(double value);
