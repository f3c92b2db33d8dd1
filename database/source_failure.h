// What opening or reading a data source threw, shown to the user in the error reporter's boxes
// (common/file_error.h): a cancelled login shows nothing, a file error names the source, then the memory
// error and a database error with the driver's text. The binding of a data file, the source chooser and
// the open-data dialog show their failures alike through it.
//
// Threading: the interface thread (the boxes go through the message sink).
#pragma once

#include <string>

// Reports the exception being handled (call inside a catch block) when it is one of those above: a file
// error names `name`, or the file the exception names when `name` is empty. Answers false, showing
// nothing, for any other exception (the caller handles or rethrows it).
bool QrReportSourceFailure(const std::string& name);
