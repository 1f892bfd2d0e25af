#pragma once
// Building blocks of the window and its pages: controls placed at fixed
// positions and named after their control names, so tests find them.
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

template <class T> T *Named(T *Widget, const char *Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

// A sunken panel that shows a value.
QLabel *Panel(QWidget *Parent, const char *Name, QRect Geometry, Qt::Alignment Align = Qt::AlignCenter);
QLabel *Label(QWidget *Parent, const char *Text, QRect Geometry);
QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry, bool Bold = false);
