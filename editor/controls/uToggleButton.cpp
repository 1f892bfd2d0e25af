#include "editor/controls/uToggleButton.h"

#include <QAccessibleWidget>
#include <QPushButton>

namespace {

const char *const ToggleProperty = "ToggleButton";

class TToggleButtonAccessible : public QAccessibleWidget {
public:
  explicit TToggleButtonAccessible(QPushButton *Button) : QAccessibleWidget(Button, QAccessible::Button) {}

  QString text(QAccessible::Text Kind) const override {
    if (Kind == QAccessible::Name && widget()->accessibleName().isEmpty())
      return Button()->text().remove(QLatin1Char('&'));
    return QAccessibleWidget::text(Kind);
  }

  QAccessible::State state() const override {
    QAccessible::State S = QAccessibleWidget::state();
    S.checkable = true;
    S.checked = Button()->isChecked();
    S.pressed = Button()->isChecked() || Button()->isDown();
    return S;
  }

  QStringList actionNames() const override {
    return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString &Action) override {
    if (Action != toggleAction() && Action != pressAction()) {
      QAccessibleWidget::doAction(Action);
      return;
    }
    if (Button()->isEnabled())
      Button()->click();
  }

private:
  QPushButton *Button() const { return static_cast<QPushButton *>(widget()); }
};

QAccessibleInterface *ToggleButtonFactory(const QString &, QObject *Object) {
  auto *Button = qobject_cast<QPushButton *>(Object);
  if (Button && Button->property(ToggleProperty).toBool())
    return new TToggleButtonAccessible(Button);
  return nullptr;
}

} // namespace

void MakeToggleButton(QPushButton *Button) {
  static const bool Installed = [] {
    QAccessible::installFactory(ToggleButtonFactory);
    return true;
  }();
  (void)Installed;
  Button->setProperty(ToggleProperty, true);
  // Setting its text made the button's interface already: made again, it is ours.
  QAccessibleInterface *Made = QAccessible::queryAccessibleInterface(Button);
  if (Made && !dynamic_cast<TToggleButtonAccessible *>(Made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(Made));
  Button->setCheckable(true);
}
