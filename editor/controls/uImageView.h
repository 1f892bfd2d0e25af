#pragma once
// Shows a bitmap at one screen pixel per bitmap pixel.
#include <QImage>
#include <QWidget>

class TImageView : public QWidget {
  Q_OBJECT
public:
  explicit TImageView(QWidget *Parent = nullptr) : QWidget(Parent) {}
  QImage Picture;

signals:
  void MouseDown(Qt::MouseButton Button, int X, int Y);
  void MouseUp(Qt::MouseButton Button, int X, int Y);
  // Only while a button is held (no tracking), also outside the widget.
  void MouseMove(int X, int Y);

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;
  void mouseMoveEvent(QMouseEvent *Event) override;
};
