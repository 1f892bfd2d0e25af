#pragma once
// The waveform image: as wide as the voice has milliseconds, painted from the
// per-column extremes so that only the visible columns cost anything.
#include "speech/uWave.h"

#include <QWidget>

class TWaveView : public QWidget {
  Q_OBJECT
public:
  explicit TWaveView(QWidget *Parent = nullptr) : QWidget(Parent) {}
  // Takes the voice's columns and becomes their width (at least 1) and 100 high.
  void SetColumns(TWaveColumns Columns);
  const TWaveColumns &Columns() const { return FColumns; }
  // The pixels of a column range as painted (for tests and screenshots).
  QImage Grab(int First, int Count) const { return FColumns.Paint(First, Count); }

signals:
  void MouseDown(Qt::MouseButton Button, int X, int Y);
  void MouseUp(Qt::MouseButton Button, int X, int Y);

protected:
  void paintEvent(QPaintEvent *Event) override;
  void mousePressEvent(QMouseEvent *Event) override;
  void mouseReleaseEvent(QMouseEvent *Event) override;

private:
  TWaveColumns FColumns;
};
