// The stand-in rule chart of the print window tests: a black box filling its slot, counted. Kept apart
// from the tests because the drawing surface's names meet the application's own in one file.
#pragma once
#include "output/output_services.h"

// The stand-in as a chart painter for the services; each drawn chart adds one to *counter.
QrRuleChartPainter QrBlackBoxChart(int* counter);
