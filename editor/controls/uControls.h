#pragma once
// Building blocks of the window and its pages: controls placed at fixed
// positions and named after their control names, so tests find them.
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <initializer_list>

class QFrame;
class QTabBar;
class TSpinEdit;

template <class T> T *Named(T *Widget, const char *Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

// A sunken panel that shows a value.
QLabel *Panel(QWidget *Parent, const char *Name, QRect Geometry, Qt::Alignment Align = Qt::AlignCenter);
QLabel *Label(QWidget *Parent, const char *Text, QRect Geometry);
QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry, bool Bold = false);
TSpinEdit *Spin(QWidget *Parent, const char *Name, QRect Geometry, int Min, int Max, bool Enabled = true);
QTabBar *Tabs(QWidget *Parent, const char *Name, QRect Geometry, std::initializer_list<const char *> Captions);
// The frame a tab row sits on, as the classic tab control draws it.
QFrame *TabPage(QWidget *Parent, QRect Geometry);
