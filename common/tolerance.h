// The tolerant sign test used by every comparison and ordering of rules, laws and report entries.
//
// A pure function: safe on any thread.
#pragma once

// The fixed dead band of every tolerant comparison of the program.
inline constexpr double kQrZeroTolerance = 1e-7;

// -1 below -1e-7, +1 above +1e-7, 0 inside the closed band [-1e-7, +1e-7]. A NaN gives -1. Two numbers are
// compared by passing their difference.
int CompareToZero(double value);
