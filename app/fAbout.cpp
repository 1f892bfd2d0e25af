/*
 * Paints the program's icon at run time and shows a fixed-size version dialog that uses it.
 * AppIcon draws two outlined, filled ellipses with tails onto a transparent 64×64 pixmap.
 * TAboutBox scales that pixmap into a 41×41 label inside a raised panel, with the version beside
 * it and the product name on a line below. OK accepts the dialog, and showEvent centres it on its
 * screen each time it appears.
 */
#include "app/fAbout.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

QIcon AppIcon() {
  QPixmap Pixmap(64, 64);
  // A new QPixmap holds undefined pixels, so it is cleared to transparent; otherwise the corners
  // outside the balloons would show garbage.
  Pixmap.fill(Qt::transparent);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  // Two speech balloons, a call and its answer.
  P.setPen(QPen(QColor(40, 40, 40), 2));
  P.setBrush(QColor(255, 200, 60));
  P.drawEllipse(QRectF(4, 6, 36, 26));
  P.drawPolygon(QPolygonF({QPointF(12, 28), QPointF(8, 40), QPointF(22, 30)}));
  P.setBrush(QColor(90, 170, 255));
  // This ellipse spans x 24–60 and y 30–56. It overlaps the first one (x 4–40, y 6–32) and is
  // painted over it.
  P.drawEllipse(QRectF(24, 30, 36, 26));
  P.drawPolygon(QPolygonF({QPointF(52, 52), QPointF(58, 62), QPointF(44, 54)}));
  return QIcon(Pixmap);
}

TAboutBox::TAboutBox(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
  setFixedSize(278, 153);
  QFont F = font();
  F.setPixelSize(15);
  setFont(F);

  auto *Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("Panel1"));
  Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel->setLineWidth(2);
  Panel->setGeometry(8, 8, 262, 100);
  auto *Icon = new QLabel(Panel);
  Icon->setObjectName(QStringLiteral("ProgramIcon"));
  Icon->setGeometry(10, 10, 41, 41);
  // The icon is rendered at 64 pixels and then scaled smoothly down to the label's 41×41. Both
  // sides are square, so ignoring the aspect ratio distorts nothing.
  Icon->setPixmap(AppIcon().pixmap(64, 64).scaled(41, 41, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  auto *Product = new QLabel(QStringLiteral("ぬぽちゃむゲーム　データエディタ"), Panel);
  Product->setObjectName(QStringLiteral("ProductName"));
  // The name is wider than the room beside the icon: it gets a line of its own.
  Product->setGeometry(4, 62, 254, 22);
  Product->setAlignment(Qt::AlignCenter);
  auto *Version = new QLabel(QStringLiteral("Version 1.0"), Panel);
  Version->setObjectName(QStringLiteral("Version"));
  Version->setGeometry(62, 20, 190, 22);

  auto *Ok = new QPushButton(QStringLiteral("OK"), this);
  Ok->setObjectName(QStringLiteral("OKButton"));
  Ok->setGeometry(101, 118, 75, 27);
  // As the default button, OK is triggered by Enter. Its accept() ends exec().
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent *Event) {
  // Centred on the screen, not over the main window (a dialog's default).
  if (const QScreen *Screen = screen())
    move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(Event);
}
