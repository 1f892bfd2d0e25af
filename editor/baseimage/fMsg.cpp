#include "editor/baseimage/fMsg.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TFormMsg::TFormMsg(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormMsg"));
  setFixedSize(339, 42);
  // It only tells; the dialog keeps the keyboard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  QFont F = font();
  F.setPixelSize(13);
  setFont(F);
  Pnl_Msg = new QLabel(QStringLiteral("パレットをチェック中です。"), this);
  Pnl_Msg->setObjectName(QStringLiteral("Pnl_Msg"));
  Pnl_Msg->setGeometry(rect());
  Pnl_Msg->setAlignment(Qt::AlignCenter);
  Pnl_Msg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Pnl_Msg->setLineWidth(1);
  Pnl_Msg->setMargin(5);
  Pnl_Msg->setAutoFillBackground(true);
}

void TFormMsg::SetText(const QString &Text) {
  Pnl_Msg->setText(Text);
  if (!isVisible()) {
    if (const QScreen *S = screen() ? screen() : QGuiApplication::primaryScreen())
      move(S->geometry().center() - rect().center());
    show();
    raise();
  }
  // Generation runs inside one click: nothing else would paint the window.
  repaint();
  Pnl_Msg->repaint();
}

void TFormMsg::Hide() { hide(); }

QString TFormMsg::Text() const { return Pnl_Msg->text(); }
