#pragma once
#include <QDialog>

// The version box.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget *Parent = nullptr);

protected:
  void showEvent(QShowEvent *Event) override;
};

// The program icon, drawn rather than shipped.
class QIcon;
QIcon AppIcon();
