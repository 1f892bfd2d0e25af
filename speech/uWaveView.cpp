#include "speech/uWaveView.h"

#include <QPaintEvent>
#include <QPainter>

void TWaveView::SetColumns(TWaveColumns Columns) {
  FColumns = std::move(Columns);
  setFixedSize(std::max(FColumns.Width(), 1), WaveImageHeight);
  update();
}

void TWaveView::paintEvent(QPaintEvent *Event) {
  const QRect R = Event->rect();
  QPainter Painter(this);
  Painter.fillRect(R, Qt::white);
  if (FColumns.Width() > 0)
    Painter.drawImage(R.left(), 0, FColumns.Paint(R.left(), R.width()));
}
