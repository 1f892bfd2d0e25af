#include "editor/speech/uWaveView.h"

#include <QPaintEvent>
#include <QPainter>

void TWaveView::SetColumns(TWaveColumns Columns) {
  FColumns = std::move(Columns);
  FPlayPosition = -1;
  FCursor = -1;
  setFixedSize(std::max(FColumns.Width(), 1), WaveImageHeight);
  update();
}

void TWaveView::paintEvent(QPaintEvent *Event) {
  const QRect R = Event->rect();
  QPainter Painter(this);
  Painter.fillRect(R, Qt::white);
  if (FColumns.Width() > 0)
    Painter.drawImage(R.left(), 0, FColumns.Paint(R.left(), R.width()));
  // The play position is drawn last: while a playback runs over the cursor it is the one seen.
  if (FCursor >= R.left() && FCursor <= R.right())
    Painter.fillRect(FCursor, 0, 1, WaveImageHeight, QColor::fromRgb(CursorColour));
  if (FPlayPosition >= R.left() && FPlayPosition <= R.right())
    Painter.fillRect(FPlayPosition, 0, 1, WaveImageHeight, QColor::fromRgb(PlayColour));
}

void TWaveView::UpdateColumn(int X) {
  if (X >= 0)
    update(X, 0, 1, WaveImageHeight);
}

void TWaveView::SetCursorColumn(int X) {
  if (X == FCursor)
    return;
  const int Old = FCursor;
  FCursor = X;
  UpdateColumn(Old);
  UpdateColumn(X);
}

void TWaveView::SetPlayPosition(int X) {
  if (X == FPlayPosition)
    return;
  // Only the two columns that change are painted again.
  const int Old = FPlayPosition;
  FPlayPosition = X;
  UpdateColumn(Old);
  UpdateColumn(X);
}
