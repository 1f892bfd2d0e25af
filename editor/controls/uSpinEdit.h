#pragma once
// A spin edit that behaves like the classic toolkit's: the text is the value,
// a text that is not a number reads as the minimum, a value set by program is
// brought into range (when minimum and maximum differ), a typed value is
// brought into range when the field loses the focus, and every change of the
// text is reported.
#include <QAbstractSpinBox>

class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  // Read by accessibility tools (the spin box's value interface asks for
  // these names). Equal limits mean no limits, as for the classic control.
  Q_PROPERTY(int value READ Value WRITE SetValue)
  Q_PROPERTY(int minimum READ AccessibleMinimum)
  Q_PROPERTY(int maximum READ AccessibleMaximum)
public:
  explicit TSpinEdit(QWidget *Parent = nullptr);

  int MinValue() const { return FMin; }
  int MaxValue() const { return FMax; }
  void SetMinValue(int Value) { FMin = Value; }
  void SetMaxValue(int Value) { FMax = Value; } // no change is reported
  int Value() const;
  void SetValue(int Value);
  QString Text() const;
  void SetText(const QString &Text);

  void stepBy(int Steps) override;

signals:
  void Change();

protected:
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString &Input, int &Pos) const override;
  void fixup(QString &) const override {}
  void focusOutEvent(QFocusEvent *Event) override;

private:
  int CheckValue(int Value) const;
  int AccessibleMinimum() const;
  int AccessibleMaximum() const;
  void ReportValueChange();
  int FMin = 0;
  int FMax = 0;
};
