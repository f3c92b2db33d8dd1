#include "common/resampler.h"

#include <algorithm>
#include <cstdlib>

bool IsInkPixel(uint32_t p) {
    const int r = WorkRed(p), g = WorkGreen(p), b = WorkBlue(p);
    return (r >= 120 && g <= 9 && b < 10) || (b >= 120 && g <= 9 && r < 10) || r + g + b < 30;
}

namespace {

int Sum(uint32_t p) {
    return WorkRed(p) + WorkGreen(p) + WorkBlue(p);
}

uint32_t Mix(uint32_t a, uint32_t b, double wa) {
    const auto ch = [&](int ca, int cb) {
        return std::clamp(static_cast<int>(wa * ca + (1 - wa) * cb), 0, 255);
    };
    return WorkPixel(ch(WorkRed(a), WorkRed(b)), ch(WorkGreen(a), WorkGreen(b)),
                     ch(WorkBlue(a), WorkBlue(b)));
}

double Fraction(double v) {
    return v - static_cast<int>(v);
}

// One run of the resampler. Source coordinates are (column, memory row); positions counted from the
// bottom are turned into memory rows where the rules speak of them.
class EdgePreservingRun {
public:
    EdgePreservingRun(const WorkBitmap& source, double sx, double sy)
        : m_src(source),
          m_marks(source.pixels.size(), 0),
          m_dest(ScaledLength(source.width, sx), ScaledLength(source.height, sy), kUnwrittenPixel),
          m_step(1.0 / std::min(sx, sy) - 0.0000001) {
        m_positions.reserve(static_cast<size_t>(source.width) + source.height);
        m_partner.reserve(m_positions.capacity());
    }

    WorkBitmap Run() {
        MainPass();
        GapPass();
        ClearMarks(m_dest.pixels);
        return std::move(m_dest);
    }

private:
    int W() const { return m_src.width; }
    int H() const { return m_src.height; }
    bool InSource(int x, int row) const { return x >= 0 && x < W() && row >= 0 && row < H(); }
    uint32_t Src(int x, int row) const { return m_src.At(x, row) & 0x00FFFFFF; }
    // Ink test of a source pixel; outside the picture counts as non-ink.
    bool SrcInk(int x, int row) const { return InSource(x, row) && IsInkPixel(Src(x, row)); }
    bool Marked(int x, int row) const { return m_marks[static_cast<size_t>(row) * W() + x] != 0; }
    void Mark(int index) { m_marks[index] = 0xFF; }
    bool InDest(int x, int row) const {
        return x >= 0 && x < m_dest.width && row >= 0 && row < m_dest.height;
    }
    bool DestInk(int x, int row) const { return InDest(x, row) && IsInkPixel(m_dest.At(x, row)); }
    bool Unwritten(int x, int row) const { return InDest(x, row) && m_dest.At(x, row) == kUnwrittenPixel; }
    void Put(int x, int row, uint32_t p) {
        if (InDest(x, row)) m_dest.At(x, row) = p;
    }
    void PutSource(int x, int row, int srcX, int srcRow) {
        if (InSource(srcX, srcRow)) Put(x, row, Src(srcX, srcRow));
    }

    // Source (column, memory row) of a destination pixel, when it lies strictly inside the picture.
    bool InnerSourceOf(int x, int row, int& sx, int& srow) const {
        sx = static_cast<int>(x * m_step);
        const int yb = static_cast<int>((m_dest.height - 1 - row) * m_step);
        srow = H() - 1 - yb;
        return sx > 0 && sx < W() - 1 && srow > 0 && srow < H() - 1;
    }

    // The first recorded position from `from` on within `reach` of (sx, srow); -1 when none.
    int Nearest(const std::vector<int>& positions, size_t& from, int sx, int srow, int reach) const {
        for (size_t i = from; i < positions.size(); ++i) {
            const int px = positions[i] % W(), prow = positions[i] / W();
            if (std::abs(px - sx) <= reach && std::abs(prow - srow) <= reach) {
                from = i;
                return positions[i];
            }
        }
        return -1;
    }

    void MainPass() {
        const double s = m_step;
        for (int drow = 0; drow < m_dest.height; ++drow) {
            const int y = m_dest.height - 1 - drow;
            const double py = y * s;
            const int y0 = static_cast<int>(py);
            const double fy = py - y0;
            if (y0 >= H()) continue;
            const int row = H() - 1 - y0;   // memory row of W
            const bool hasAbove = row > 0;  // a source row above W
            for (int x = 0; x < m_dest.width; ++x) {
                if (!Unwritten(x, drow)) continue;
                const double px = x * s;
                const int x0 = static_cast<int>(px);
                const double fx = px - x0;
                if (x0 >= W()) continue;
                const uint32_t w = Src(x0, row);
                const uint32_t b = hasAbove ? Src(x0, row - 1) : w;
                const bool leftInk = DestInk(x - 1, drow), aboveInk = DestInk(x, drow - 1);
                uint32_t pixel;
                if (x0 + 1 >= W()) {
                    pixel = hasAbove ? Mix(w, b, 1 - fy) : w;
                } else {
                    const uint32_t r = Src(x0 + 1, row);
                    double aR = Sum(w) >= Sum(r) ? s : 0.0;
                    double aB = Sum(w) >= Sum(b) ? s : 0.0;
                    const bool insCol = fx >= s, insRow = fy >= s;
                    if (!insCol && !insRow) {
                        pixel = w;
                    } else if (insCol && !insRow) {
                        if (IsInkPixel(w) && leftInk)
                            pixel = r;
                        else if (!IsInkPixel(w) && IsInkPixel(r) && leftInk)
                            pixel = w;
                        else
                            pixel = Mix(w, r, aR);
                    } else if (insRow && !insCol) {
                        if (IsInkPixel(b) && aboveInk)
                            pixel = w;
                        else if (IsInkPixel(w) && aboveInk)
                            pixel = b;
                        else
                            pixel = Mix(w, b, aB);
                    } else {
                        // Both fractions reach the step: the brighter side wins in both directions, by a
                        // quarter only when W, R and B are all ink.
                        if (IsInkPixel(w) && IsInkPixel(r) && IsInkPixel(b)) aR *= 0.25, aB *= 0.25;
                        const uint32_t ar = hasAbove ? Src(x0 + 1, row - 1) : r;
                        pixel = Mix(Mix(w, r, aR), Mix(b, ar, aR), aB);
                    }
                }
                const bool ink = IsInkPixel(pixel);
                if (ink) RepairLeft(x, drow, x0, row, fy);
                if (ink && Trace(x, drow, x0, row, pixel)) continue;
                Put(x, drow, pixel);
            }
        }
    }

    // Before an ink pixel is written, a non-ink left neighbour in an inserted column or row is taken from
    // the source so the line is not widened into it.
    void RepairLeft(int x, int drow, int x0, int row, double fy) {
        if (x0 < 1 || x < 1 || DestInk(x - 1, drow)) return;
        if (!(Fraction((x - 1) * m_step) >= m_step || fy >= m_step)) return;
        const int lx = static_cast<int>((x - 1) * m_step);
        if (!SrcInk(lx, row)) return PutSource(x - 1, drow, lx, row);
        if (InSource(lx + 1, row) && !SrcInk(lx + 1, row)) return PutSource(x - 1, drow, lx + 1, row);
        if (row > 0 && InSource(lx + 1, row - 1) && !SrcInk(lx + 1, row - 1))
            return PutSource(x - 1, drow, lx + 1, row - 1);
        PutSource(x - 1, drow, lx, row > 0 ? row - 1 : row);
    }

    // Traces a thin diagonal line starting at W and re-draws it; true when the current pixel was drawn.
    bool Trace(int x, int drow, int x0, int row, uint32_t ink) {
        if (SrcInk(x0 + 1, row) && SrcInk(x0 - 1, row + 1) && TraceTwoPixelSteps(x, drow, x0, row, ink))
            return true;
        if (SrcInk(x0 - 1, row + 1)) return TraceOnePixelSteps(x, drow, x0, row, ink, -1);
        if (SrcInk(x0 + 1, row + 1) && !Marked(x0, row)) return TraceOnePixelSteps(x, drow, x0, row, ink, +1);
        return false;
    }

    bool TwoStepContinues(int cx, int crow) const {
        return SrcInk(cx, crow) && !Marked(cx, crow) && !SrcInk(cx, crow - 1) && !SrcInk(cx, crow + 1);
    }

    // A line falling two columns per row to the left.
    bool TraceTwoPixelSteps(int x, int drow, int x0, int row, uint32_t ink) {
        m_positions.assign(1, row * W() + x0);
        int cx = x0 - 1, crow = row + 1, steps = 0;
        while (TwoStepContinues(cx, crow)) {
            --cx;
            if (!TwoStepContinues(cx, crow)) break;
            m_positions.push_back(crow * W() + cx);
            ++steps;
            --cx, ++crow;
        }
        if (steps < 2) return false;
        const int n = static_cast<int>(steps / m_step) + 1;
        size_t from = 0;
        for (int i = 0; i < n; ++i) {
            const int dx = x - 2 * i, dr = drow + i;
            int sx, srow;
            if (!Unwritten(dx, dr) || !InnerSourceOf(dx, dr, sx, srow)) continue;
            const int match = Nearest(m_positions, from, sx, srow, 2);
            if (match < 0) continue;
            Mark(match);
            const int mx = match % W(), mrow = match / W();
            Put(dx, dr, ink);
            Put(dx + 1, dr, ink);
            if (Unwritten(dx + 2, dr)) PutSource(dx + 2, dr, mx + 2, mrow);
            if (Unwritten(dx + 3, dr)) PutSource(dx + 3, dr, mx + 3, mrow);
            if (i + 1 < n) {
                PutSource(dx - 1, dr, mx - 1, mrow);
                PutSource(dx - 2, dr, mx - 2, mrow);
            }
        }
        if (Unwritten(x, drow)) Put(x, drow, ink);
        return true;
    }

    // Follows a 45-degree line from W down to the left (dir -1) or to the right (dir +1), recording W and
    // each pixel of the line in `positions`. Answers the number of steps, or -1 when a line with two-pixel
    // steps runs on from the first step (that line is left to its own trace).
    int FollowOnePixelLine(int x0, int row, int dir, std::vector<int>& positions) const {
        positions.assign(1, row * W() + x0);
        const int out = -dir;  // the outward side of the line's upper edge
        int cx = x0 + dir, crow = row + 1, steps = 0;
        while (SrcInk(cx, crow) && !Marked(cx, crow)) {
            if (SrcInk(cx + out, crow) && SrcInk(cx + out, crow - 2)) break;
            if (SrcInk(cx, crow - 1) && SrcInk(cx + 2 * out, crow - 1)) break;
            if (SrcInk(cx, crow - 1) && SrcInk(cx, crow + 1)) break;  // a vertical stroke
            if (SrcInk(cx - 1, crow) && SrcInk(cx + 1, crow)) break;  // a horizontal stroke
            if (dir < 0 && steps >= 1 && SrcInk(cx - 1, crow) && !SrcInk(cx - 2, crow) &&
                !SrcInk(cx + 1, crow) && !SrcInk(cx - 1, crow + 1) && SrcInk(cx - 2, crow + 1) &&
                SrcInk(cx - 3, crow + 1) && !SrcInk(cx - 4, crow + 1))
                return -1;
            positions.push_back(crow * W() + cx);
            ++steps;
            cx += dir, ++crow;
        }
        return steps;
    }

    // The right-hand arm of an inverted V whose left arm starts at W: a one-pixel line running down to the
    // right from W, with non-ink pixels on both sides of every step (so the gap under the apex stays open).
    // Its steps, recorded in m_partner; 0 when there is no such partner.
    int FollowMirrorPartner(int x0, int row) {
        if (!SrcInk(x0 + 1, row + 1) || SrcInk(x0, row + 1)) return 0;
        const int steps = FollowOnePixelLine(x0, row, +1, m_partner);
        if (steps < 1) return 0;
        for (size_t i = 1; i < m_partner.size(); ++i) {
            const int cx = m_partner[i] % W(), crow = m_partner[i] / W();
            if (SrcInk(cx - 1, crow) || SrcInk(cx + 1, crow)) return 0;
        }
        return steps;
    }

    // Draws one step of a traced one-pixel line at destination (dx, dr): the matched source pixel is marked,
    // the step takes the ink colour and its two neighbours the source pixels beside the match.
    void DrawOnePixelStep(int dx, int dr, const std::vector<int>& positions, size_t& from, int reach,
                          uint32_t ink) {
        int sx, srow;
        if (!Unwritten(dx, dr)) return;
        if (!InnerSourceOf(dx, dr, sx, srow)) {
            // On the picture's border there are no neighbours to take: the step alone keeps the line
            // unbroken.
            Put(dx, dr, ink);
            return;
        }
        const int match = Nearest(positions, from, sx, srow, reach);
        if (match < 0) return;
        Mark(match);
        const int mx = match % W(), mrow = match / W();
        Put(dx, dr, ink);
        PutSource(dx - 1, dr, mx - 1, mrow);
        PutSource(dx + 1, dr, mx + 1, mrow);
    }

    // A 45-degree line running down to the left (dir -1) or to the right (dir +1). A line to the left with
    // a mirror-image partner (an inverted V) is drawn together with it, step by step, so that each arm's
    // neighbours are taken before the other arm's step lands next to them.
    bool TraceOnePixelSteps(int x, int drow, int x0, int row, uint32_t ink, int dir) {
        if (dir < 0 && Marked(x0, row)) return false;
        const int steps = FollowOnePixelLine(x0, row, dir, m_positions);
        if (steps < 0) {
            if (x >= 1 && x0 >= 1) PutSource(x - 1, drow, x0 - 1, row);
            return false;
        }
        if (steps < 1) return false;
        const int partnerSteps = dir < 0 ? FollowMirrorPartner(x0, row) : 0;
        const int n = static_cast<int>(steps / m_step) + 1;
        const int partnerN = partnerSteps > 0 ? static_cast<int>(partnerSteps / m_step) + 1 : 0;
        size_t from = 0, partnerFrom = 0;
        for (int i = 0; i < std::max(n, partnerN); ++i) {
            if (i < n) DrawOnePixelStep(x + dir * i, drow + i, m_positions, from, dir < 0 ? 2 : 1, ink);
            if (i < partnerN) DrawOnePixelStep(x - dir * i, drow + i, m_partner, partnerFrom, 1, ink);
        }
        if (Unwritten(x, drow)) Put(x, drow, ink);
        // The whole line is drawn now: none of its pixels may start another trace that would re-draw
        // its tail over the steps just placed.
        for (const int p : m_positions) Mark(p);
        for (int i = 0; i < partnerSteps + 1 && partnerSteps > 0; ++i) Mark(m_partner[i]);
        return true;
    }

    void GapPass() {
        for (int drow = 1; drow + 1 < m_dest.height; ++drow) {
            const int yb = static_cast<int>((m_dest.height - 1 - drow) * m_step);
            if (yb < 1 || yb >= H()) continue;
            const int qrow = H() - 1 - yb;
            for (int x = 0; x < m_dest.width; ++x) {
                const int qx = static_cast<int>(x * m_step);
                if (qx < 1 || qx >= W()) continue;
                const uint32_t q = Src(qx, qrow);
                if (!IsInkPixel(q)) continue;
                const auto ink = [&](int dx, int dr) { return DestInk(x + dx, drow + dr); };
                const bool p = ink(0, 0);
                if (qrow > 0 && !SrcInk(qx, qrow - 1) && ink(0, -1) && p && !ink(0, 1) &&
                    ink(-1, 0) != ink(1, 0)) {
                    if (ink(-1, 0) && !ink(-1, -1) && InDest(x + 1, drow))
                        m_dest.At(x, drow) = m_dest.At(x + 1, drow);
                    else if (ink(1, 0) && !ink(1, -1))
                        m_dest.At(x, drow) = m_dest.At(x - 1, drow);
                    continue;
                }
                if (p) continue;
                const bool a = ink(-1, 0) && !ink(-1, -1) && !ink(0, -1) && ink(1, -1) && !ink(1, 0);
                const bool b = ink(-1, 0) && !ink(-1, 1) && !ink(0, 1) && ink(1, 1) && !ink(1, 0);
                const bool c = ink(0, 1) && !ink(1, 1) && !ink(1, 0) && ink(1, -1) && !ink(0, -1);
                if (a || b || c) m_dest.At(x, drow) = q;
            }
        }
    }

    const WorkBitmap& m_src;
    std::vector<uint8_t> m_marks;  // source pixels a line trace has used
    WorkBitmap m_dest;
    double m_step;
    std::vector<int> m_positions;  // source pixel indexes of the line being traced
    std::vector<int> m_partner;    // those of its mirror-image partner
};

}  // namespace

WorkBitmap ScaleBitmapEdgePreserving(const WorkBitmap& source, double sx, double sy, int flags,
                                     uint32_t background) {
    WorkBitmap dest = EdgePreservingRun(source, sx, sy).Run();
    if (flags & kRenderSnap) SnapToBackground(dest.pixels, background);
    return dest;
}
