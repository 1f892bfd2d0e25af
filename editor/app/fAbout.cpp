#include "editor/app/fAbout.h"

#include "core/shell/uAppIcon.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

QIcon AppIcon() {
  QIcon Icon;
  for (int Size : {16, 32, 48, 64, 128})
    Icon.addPixmap(QPixmap::fromImage(DrawAppIcon(Size)));
  return Icon;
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
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent *Event) {
  // Centred on the screen, not over the main window (a dialog's default).
  if (const QScreen *Screen = screen())
    move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(Event);
}
