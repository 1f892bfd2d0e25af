#include "editor/controls/uSpinEdit.h"

#include <QAccessible>
#include <QLineEdit>
#include <QRegularExpression>

#include <climits>

TSpinEdit::TSpinEdit(QWidget *Parent) : QAbstractSpinBox(Parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QStringLiteral("0"));
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::ReportValueChange);
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::Change);
}

int TSpinEdit::AccessibleMinimum() const { return FMin != FMax ? FMin : INT_MIN; }

int TSpinEdit::AccessibleMaximum() const { return FMin != FMax ? FMax : INT_MAX; }

void TSpinEdit::ReportValueChange() {
  if (!QAccessible::isActive())
    return;
  QAccessibleValueChangeEvent Event(this, Value());
  QAccessible::updateAccessibility(&Event);
}

int TSpinEdit::Value() const {
  bool Ok = false;
  const int V = lineEdit()->text().toInt(&Ok);
  return Ok ? V : FMin;
}

int TSpinEdit::CheckValue(int Value) const {
  if (FMax != FMin)
    return std::clamp(Value, FMin, FMax);
  return Value;
}

void TSpinEdit::SetValue(int Value) { SetText(QString::number(CheckValue(Value))); }

QString TSpinEdit::Text() const { return lineEdit()->text(); }

void TSpinEdit::SetText(const QString &Text) {
  if (lineEdit()->text() != Text)
    lineEdit()->setText(Text); // reports the change
}

void TSpinEdit::stepBy(int Steps) {
  if (isReadOnly() || !isEnabled())
    return;
  SetValue(Value() + Steps);
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  return isEnabled() ? (StepUpEnabled | StepDownEnabled) : StepNone;
}

QValidator::State TSpinEdit::validate(QString &Input, int &) const {
  static const QRegularExpression Number(QStringLiteral("^-?[0-9]*$"));
  return Number.match(Input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

void TSpinEdit::focusOutEvent(QFocusEvent *Event) {
  if (CheckValue(Value()) != Value())
    SetValue(Value());
  QAbstractSpinBox::focusOutEvent(Event);
}
