// Looking for a data file that is no longer where a document or a binding names it: the program asks
// whether the user wants to find the file ("Cannot find the ... file. Do you want to try to find this file
// yourself?") and, if so, lets the user choose it, until a chosen file is there. A loaded document's source
// and the input window's binding of a data file look alike through it.
//
// Threading: the interface thread (the question goes through the message sink).
#pragma once

#include <functional>
#include <string>

class CQrDataFilePrompt;

// Asks for the file at `path` until `exists` finds it: each round beeps, asks the question and, on Yes,
// calls `choose` with the path to start from, which answers false when the user cancelled and otherwise
// sets the chosen path. Answers whether the file is there; `moved` tells whether the user chose another
// path (then `path` is the one chosen). On No or a cancelled choice it answers false with `path` and
// `moved` as the last round left them. Without `choose` (a program without windows) nothing is asked: a
// missing file is reported ("Cannot find the ... file.") and the answer is false.
bool QrLocateMovedDataFile(std::string& path, const std::function<bool(const std::string&)>& exists,
                           const std::function<bool(std::string&)>& choose, bool& moved);

// The search for a file that a piece of a document names while the document is read (the database file of
// joined tables): anything at the path counts as there, and the user chooses through the prompt the
// document lent to the archive it is read from (CArchive::m_pMovedFilePrompt; none: the missing file is
// reported, nobody can look for it). As QrLocateMovedDataFile.
bool QrLocateMovedSourceFile(std::string& path, bool& moved, CQrDataFilePrompt* prompt);
