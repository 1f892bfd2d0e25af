#pragma once
// Where a millisecond of a voice stands on screen, and the rules for rows on
// that axis. One scale serves the timeline's painting, its hit-testing and the
// rectangles it tells a screen reader, so the three never disagree.
#include "core/model/uDocument.h"

// Row times are set in steps of this many ms, and neighbours stay this far apart.
constexpr int RowTimeStep = 20;
// The largest row time: a multiple of the step that 16 bits hold.
constexpr int RowTimeMax = 65520;

class TTimeScale {
public:
  // The most the view zooms in: 8 pixels a millisecond.
  static constexpr double MinMsPerPixel = 0.125;

  double MsPerPixel = 1; // > 0
  double FirstMs = 0;    // the time at pixel column Left
  int Left = 0;          // where the time axis starts in the widget
  int Width = 1;         // pixels of the time axis, >= 1

  double XOf(double Ms) const { return Left + (Ms - FirstMs) / MsPerPixel; }
  double MsAt(double X) const { return FirstMs + (X - Left) * MsPerPixel; }
  // The pixel column in which Ms is drawn.
  int PixelOf(double Ms) const;
  double EndMs() const { return FirstMs + Width * MsPerPixel; }

  // The coarsest zoom: ExtentMs fills the width (never finer than the finest).
  double FitMsPerPixel(double ExtentMs) const;
  // MsPerPixel within the finest and the fit of ExtentMs, keeping the time at
  // pixel AnchorX where it is; then the scroll is kept within the extent.
  void ZoomTo(double NewMsPerPixel, double AnchorX, double ExtentMs);
  // FirstMs within 0 .. the last start that still shows the end of the extent.
  void ClampScroll(double ExtentMs);
  // Scrolls as little as needed so that Ms is at least Margin pixels inside.
  void KeepInView(double Ms, int Margin, double ExtentMs);
};

// --- rows on the time axis ---------------------------------------------------
// Rows are those of a speech, in list order; their times need not increase.

// The time at which row Row's frames stop showing: the next row's time; for
// the last row the end of the voice, or its own time when that lies later.
int RowEndMs(const TAniFrame *Rows, int Count, int Row, int TotalMs);
// The row whose span holds Ms (the last row's span includes its end); the
// later one where spans overlap; -1 before the first row.
int RowAtMs(const TAniFrame *Rows, int Count, int Ms, int TotalMs);
// The nearest multiple of the step to Ms, 0 for negative times.
int SnapRowTime(double Ms);
// Where row Row may go when moved to Wanted: snapped to the step, at least a
// step after the row before it and before the row after it, within 0 and the
// end of the voice. Its present time when no place is allowed.
int LimitRowTime(const TAniFrame *Rows, int Count, int Row, double Wanted, int TotalMs);
// The index a new row at Ms takes among rows in time order: after those at or
// before Ms (counted from the end, so rows out of order keep their places).
int InsertIndexAt(const TAniFrame *Rows, int Count, int Ms);
