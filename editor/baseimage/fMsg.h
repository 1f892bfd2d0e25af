#pragma once
// The progress window of frame generation: a borderless box on top of every
// window, repainted at once whenever its text changes.
#include "core/baseimage/uGenerate.h"

#include <QWidget>

class QLabel;

class TFormMsg : public QWidget, public TProgress {
  Q_OBJECT
public:
  explicit TFormMsg(QWidget *Parent = nullptr);
  void SetText(const QString &Text) override;
  void Hide() override;
  QString Text() const;

private:
  QLabel *Pnl_Msg = nullptr;
};
