#pragma once
// The waveform image: as wide as the voice has milliseconds, painted from the
// per-column extremes so that only the visible columns cost anything.
#include "editor/controls/uImageView.h"
#include "core/speech/uWave.h"

#include <QRgb>

class TWaveView : public TImageView {
  Q_OBJECT
public:
  explicit TWaveView(QWidget *Parent = nullptr) : TImageView(Parent) {}
  // Takes the voice's columns and becomes their width (at least 1) and 100 high.
  void SetColumns(TWaveColumns Columns);
  const TWaveColumns &Columns() const { return FColumns; }
  // The play position line at column X (one column per millisecond); -1 hides it.
  void SetPlayPosition(int X);
  int PlayPosition() const { return FPlayPosition; }
  // The time cursor: the column last clicked, drawn in its own colour; -1 hides it.
  void SetCursorColumn(int X);
  int CursorColumn() const { return FCursor; }
  static constexpr QRgb PlayColour = 0xffff0000;   // red
  static constexpr QRgb CursorColour = 0xff0000ff; // blue

protected:
  void paintEvent(QPaintEvent *Event) override;

private:
  TWaveColumns FColumns;
  int FPlayPosition = -1;
  int FCursor = -1;
  // Paints the one-pixel line at X of the columns that change.
  void UpdateColumn(int X);
};
