// The edge-preserving resampler: enlarges small icon-like pictures by a factor below 2 (in practice 1.25)
// without blurring their thin dark, red and blue lines. Most destination pixels copy their nearest source
// pixel; inserted columns and rows take the brighter neighbour so lines do not thicken; thin diagonal lines
// are traced in the source and re-drawn with regular steps; a last pass closes gaps and removes stray
// corners.
//
// Pure arithmetic on working pixels (common/bitmap_scale.h); safe from any thread on distinct pictures.
#pragma once

#include "common/bitmap_scale.h"

// A working pixel that belongs to a drawn line: strong red, strong blue or near black.
bool IsInkPixel(uint32_t pixel);

// The scaled copy of a picture (destination sizes as the common frame of the scalers gives them). With
// kRenderSnap in the flags the result is snapped to the background COLORREF.
WorkBitmap ScaleBitmapEdgePreserving(const WorkBitmap& source, double sx, double sy, int flags,
                                     uint32_t background);
