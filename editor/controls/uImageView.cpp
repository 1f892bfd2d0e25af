#include "editor/controls/uImageView.h"

#include <QMouseEvent>
#include <QPainter>

void TImageView::paintEvent(QPaintEvent *Event) {
  QPainter Painter(this);
  Painter.drawImage(Event->rect().topLeft(), Picture, Event->rect());
}

void TImageView::mousePressEvent(QMouseEvent *Event) {
  const QPoint P = Event->position().toPoint();
  emit MouseDown(Event->button(), P.x(), P.y());
}

void TImageView::mouseReleaseEvent(QMouseEvent *Event) {
  const QPoint P = Event->position().toPoint();
  emit MouseUp(Event->button(), P.x(), P.y());
}

void TImageView::mouseMoveEvent(QMouseEvent *Event) {
  const QPoint P = Event->position().toPoint();
  emit MouseMove(P.x(), P.y());
}
