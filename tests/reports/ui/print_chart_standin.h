// The stand-in rule chart of the print window tests: a black box filling its slot, counted. Kept apart
// from the tests because the drawing surface's names meet the application's own in one file.
#pragma once

// Installs the stand-in as the printer's chart painter; each drawn chart adds one to *counter.
void QrInstallBlackBoxChart(int* counter);
