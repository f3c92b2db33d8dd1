// The reading notes the Overview shows: what the document's last reading of its source noted, collected
// once after that reading and kept with its results in memory.
#pragma once

#include "input/reading_notes.h"

class CQr2InputResult;
class CQrDoc;

// What reading the context's source noted: of a text file, every value its number and date columns read as
// empty (looked for only when the reading counted such values); of a workbook, each bound sheet's notes and
// every cell its typed columns read as empty; of a SQLite source, every text or binary value of its number
// columns. Nothing for other sources, or when the source cannot be read again; throws CMemoryException when
// the values read as empty are more than memory or their list holds.
QrReadingNotes QrCollectReadingNotes(const CQr2InputResult& context);

// The notes of the document's last reading, collected by that reading on its worker. None before the
// document has read its source (a saved document opened shows its results without them).
const QrReadingNotes& QrDocumentReadingNotes(CQrDoc& doc);
