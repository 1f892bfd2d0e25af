#include "editor/speech/uWaveView.h"

#include <QPaintEvent>
#include <QPainter>

void TWaveView::SetColumns(TWaveColumns Columns) {
  FColumns = std::move(Columns);
  FPlayPosition = -1;
  setFixedSize(std::max(FColumns.Width(), 1), WaveImageHeight);
  update();
}

void TWaveView::paintEvent(QPaintEvent *Event) {
  const QRect R = Event->rect();
  QPainter Painter(this);
  Painter.fillRect(R, Qt::white);
  if (FColumns.Width() > 0)
    Painter.drawImage(R.left(), 0, FColumns.Paint(R.left(), R.width()));
  if (FPlayPosition >= R.left() && FPlayPosition <= R.right())
    Painter.fillRect(FPlayPosition, 0, 1, WaveImageHeight, Qt::red);
}

void TWaveView::SetPlayPosition(int X) {
  if (X == FPlayPosition)
    return;
  // Only the two columns that change are painted again.
  const int Old = FPlayPosition;
  FPlayPosition = X;
  if (Old >= 0)
    update(Old, 0, 1, WaveImageHeight);
  if (X >= 0)
    update(X, 0, 1, WaveImageHeight);
}
