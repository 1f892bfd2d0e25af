#include "core/speech/uTimeScale.h"

#include <algorithm>
#include <cmath>

int TTimeScale::PixelOf(double Ms) const { return int(std::floor(XOf(Ms))); }

double TTimeScale::FitMsPerPixel(double ExtentMs) const {
  return std::max(MinMsPerPixel, ExtentMs / std::max(Width, 1));
}

void TTimeScale::ZoomTo(double NewMsPerPixel, double AnchorX, double ExtentMs) {
  const double Anchor = MsAt(AnchorX);
  MsPerPixel = std::clamp(NewMsPerPixel, MinMsPerPixel, FitMsPerPixel(ExtentMs));
  FirstMs = Anchor - (AnchorX - Left) * MsPerPixel;
  ClampScroll(ExtentMs);
}

void TTimeScale::ClampScroll(double ExtentMs) {
  const double Last = std::max(0.0, ExtentMs - Width * MsPerPixel);
  FirstMs = std::clamp(FirstMs, 0.0, Last);
}

void TTimeScale::KeepInView(double Ms, int Margin, double ExtentMs) {
  const double Room = std::min<double>(Margin, Width / 4) * MsPerPixel;
  if (Ms < FirstMs + Room)
    FirstMs = Ms - Room;
  else if (Ms > EndMs() - Room)
    FirstMs = Ms + Room - Width * MsPerPixel;
  ClampScroll(ExtentMs);
}

int RowEndMs(const TAniFrame *Rows, int Count, int Row, int TotalMs) {
  if (Row + 1 < Count)
    return Rows[Row + 1].Time;
  return std::max<int>(TotalMs, Rows[Row].Time);
}

int RowAtMs(const TAniFrame *Rows, int Count, int Ms, int TotalMs) {
  for (int I = Count - 1; I >= 0; --I) {
    const int End = RowEndMs(Rows, Count, I, TotalMs);
    if (Ms >= Rows[I].Time && (Ms < End || (I == Count - 1 && Ms == End)))
      return I;
  }
  return -1;
}

int SnapRowTime(double Ms) {
  if (!(Ms > 0))
    return 0;
  return int(std::floor(Ms / RowTimeStep + 0.5)) * RowTimeStep;
}

int LimitRowTime(const TAniFrame *Rows, int Count, int Row, double Wanted, int TotalMs) {
  const int Now = Rows[Row].Time;
  auto Up = [](int Ms) { return (Ms + RowTimeStep - 1) / RowTimeStep * RowTimeStep; };
  auto Down = [](int Ms) { return Ms / RowTimeStep * RowTimeStep; };
  int Lo = Row > 0 ? Up(Rows[Row - 1].Time + RowTimeStep) : 0;
  int Hi = std::min(Down(std::max(TotalMs, 0)), RowTimeMax);
  if (Row + 1 < Count)
    Hi = std::min(Hi, Down(Rows[Row + 1].Time - RowTimeStep));
  if (Hi < 0 || Lo > Hi)
    return Now;
  return std::clamp(SnapRowTime(Wanted), Lo, Hi);
}

int InsertIndexAt(const TAniFrame *Rows, int Count, int Ms) {
  int I = Count;
  while (I > 0 && Rows[I - 1].Time > Ms)
    --I;
  return I;
}
