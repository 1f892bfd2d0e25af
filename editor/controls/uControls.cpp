#include "editor/controls/uControls.h"

#include "editor/controls/uFitFont.h"
#include "editor/controls/uSpinEdit.h"

#include <QFrame>
#include <QTabBar>

QLabel *Panel(QWidget *Parent, const char *Name, QRect Geometry, Qt::Alignment Align) {
  auto *P = Named(new QLabel(Parent), Name);
  P->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  P->setAlignment(Align);
  P->setGeometry(Geometry);
  FitFont(P);
  return P;
}

QLabel *Label(QWidget *Parent, const char *Text, QRect Geometry) {
  auto *L = new QLabel(QString::fromUtf8(Text), Parent);
  L->setGeometry(Geometry);
  FitFont(L);
  return L;
}

QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry, bool Bold) {
  auto *B = Named(new QPushButton(QString::fromUtf8(Text), Parent), Name);
  B->setGeometry(Geometry);
  B->setAutoDefault(false);
  if (Bold) {
    QFont F = B->font();
    F.setBold(true);
    B->setFont(F);
  }
  FitFont(B);
  return B;
}

TSpinEdit *Spin(QWidget *Parent, const char *Name, QRect Geometry, int Min, int Max, bool Enabled) {
  auto *S = Named(new TSpinEdit(Parent), Name);
  S->SetMinValue(Min);
  S->SetMaxValue(Max);
  S->setGeometry(Geometry);
  S->setEnabled(Enabled);
  return S;
}

QTabBar *Tabs(QWidget *Parent, const char *Name, QRect Geometry, std::initializer_list<const char *> Captions) {
  auto *T = Named(new QTabBar(Parent), Name);
  T->setGeometry(Geometry);
  T->setDrawBase(false);
  T->setExpanding(false);
  T->setUsesScrollButtons(true);
  for (const char *C : Captions)
    T->addTab(QString::fromUtf8(C));
  return T;
}

QFrame *TabPage(QWidget *Parent, QRect Geometry) {
  auto *F = new QFrame(Parent);
  F->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  F->setGeometry(Geometry);
  F->lower();
  return F;
}
