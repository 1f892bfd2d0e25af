/*
 * Builds the window's labels and push buttons at fixed positions and sizes. Panel and Button also
 * give the widget an object name through Named; Label leaves it unnamed.
 */
#include "app/uControls.h"

QLabel *Panel(QWidget *Parent, const char *Name, QRect Geometry, Qt::Alignment Align) {
  auto *P = Named(new QLabel(Parent), Name);
  P->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  P->setAlignment(Align);
  P->setGeometry(Geometry);
  return P;
}

QLabel *Label(QWidget *Parent, const char *Text, QRect Geometry) {
  auto *L = new QLabel(QString::fromUtf8(Text), Parent);
  L->setGeometry(Geometry);
  return L;
}

QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry, bool Bold) {
  auto *B = Named(new QPushButton(QString::fromUtf8(Text), Parent), Name);
  B->setGeometry(Geometry);
  // With auto-default off, a focused button never becomes the dialog's default, so Enter does not
  // press it.
  B->setAutoDefault(false);
  if (Bold) {
    QFont F = B->font();
    F.setBold(true);
    B->setFont(F);
  }
  return B;
}
