#include "core/shell/uAppIcon.h"

#include <QPainter>
#include <QPolygonF>

QImage DrawAppIcon(int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.scale(Size / 64.0, Size / 64.0); // drawn on a 64 x 64 grid, as the SVG
  P.setPen(QPen(QColor(0x28, 0x28, 0x28), 2));
  P.setBrush(QColor(0xff, 0xc8, 0x3c));
  P.drawPolygon(QPolygonF({QPointF(12, 28), QPointF(8, 40), QPointF(22, 30)}));
  P.drawEllipse(QRectF(4, 6, 36, 26));
  P.setBrush(QColor(0x5a, 0xaa, 0xff));
  P.drawPolygon(QPolygonF({QPointF(52, 52), QPointF(58, 62), QPointF(44, 54)}));
  P.drawEllipse(QRectF(24, 30, 36, 26));
  return Image;
}
