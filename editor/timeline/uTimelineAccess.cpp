#include "editor/timeline/uTimelineAccess.h"

#include "editor/timeline/uTimelineView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <vector>

namespace {

class TRowAccessible : public QAccessibleInterface {
public:
  TRowAccessible(TTimelineView *View, int Row) : FView(View), FRow(Row) {}

  bool isValid() const override { return FView && FRow < FView->Rows().Count; }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FView.data()); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *focusChild() const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text, const QString &) override {}

  QString text(QAccessible::Text T) const override {
    if (!isValid())
      return QString();
    if (T == QAccessible::Name)
      return FView->RowName(FRow);
    if (T == QAccessible::Description)
      return FView->RowDescription(FRow);
    return QString();
  }

  QRect rect() const override {
    if (!isValid())
      return QRect();
    const QRect R = FView->RowRect(FRow);
    return QRect(FView->mapToGlobal(R.topLeft()), R.size());
  }

  QAccessible::State state() const override {
    QAccessible::State S;
    if (!isValid()) {
      S.invalid = true;
      return S;
    }
    S.selectable = true;
    S.focusable = true;
    const bool Selected = FView->SelectedRow() == FRow;
    S.selected = Selected;
    S.focused = Selected && FView->hasFocus();
    const QRect R = FView->RowRect(FRow);
    const int Left = FView->Scale().Left, Right = Left + FView->Scale().Width;
    S.offscreen = R.right() < Left || R.left() >= Right;
    S.invisible = S.offscreen || !FView->isVisible();
    return S;
  }

private:
  QPointer<TTimelineView> FView;
  int FRow;
};

class TViewAccessible : public QAccessibleWidget {
public:
  explicit TViewAccessible(QWidget *W) : QAccessibleWidget(W, QAccessible::List) {}
  ~TViewAccessible() override { Trim(0); }

  TTimelineView *View() const { return static_cast<TTimelineView *>(widget()); }
  int RowCount() const { return View()->Rows().Count; }
  QScrollBar *ScrollBar() const { return View()->findChild<QScrollBar *>(); }

  int childCount() const override { return RowCount() + (ScrollBar() ? 1 : 0); }

  QAccessibleInterface *child(int Index) const override {
    if (Index < 0)
      return nullptr;
    if (Index >= RowCount())
      return Index == RowCount() ? QAccessible::queryAccessibleInterface(ScrollBar()) : nullptr;
    while (int(FRows.size()) <= Index)
      FRows.push_back(QAccessible::registerAccessibleInterface(new TRowAccessible(View(), int(FRows.size()))));
    return QAccessible::accessibleInterface(FRows[size_t(Index)]);
  }

  int indexOfChild(const QAccessibleInterface *Child) const override {
    if (!Child)
      return -1;
    for (size_t I = 0; I < FRows.size() && int(I) < RowCount(); ++I)
      if (QAccessible::accessibleInterface(FRows[I]) == Child)
        return int(I);
    if (Child->object() && Child->object() == ScrollBar())
      return RowCount();
    return -1;
  }

  QAccessibleInterface *childAt(int X, int Y) const override {
    const QPoint P = View()->mapFromGlobal(QPoint(X, Y));
    if (QScrollBar *S = ScrollBar(); S && S->geometry().contains(P))
      return QAccessible::queryAccessibleInterface(S);
    for (int I = RowCount() - 1; I >= 0; --I)
      if (View()->RowRect(I).contains(P))
        return child(I);
    return nullptr;
  }

  QAccessibleInterface *focusChild() const override {
    if (View()->hasFocus() && View()->SelectedRow() >= 0)
      return child(View()->SelectedRow());
    return QAccessibleWidget::focusChild();
  }

  // Rows past Count are gone: their interfaces go too.
  void Trim(int Count) {
    while (int(FRows.size()) > Count) {
      QAccessible::deleteAccessibleInterface(FRows.back());
      FRows.pop_back();
    }
  }
  const std::vector<QAccessible::Id> &Made() const { return FRows; }

private:
  mutable std::vector<QAccessible::Id> FRows;
};

QAccessibleInterface *Factory(const QString &ClassName, QObject *Object) {
  if (ClassName == QLatin1String("TTimelineView") && Object && Object->isWidgetType())
    return new TViewAccessible(static_cast<QWidget *>(Object));
  return nullptr;
}

} // namespace

void InstallTimelineAccessibility() {
  static const bool Installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)Installed;
}

void TimelineRowsChanged(TTimelineView *View) {
  if (!QAccessible::isActive())
    return;
  auto *Iface = dynamic_cast<TViewAccessible *>(QAccessible::queryAccessibleInterface(View));
  if (!Iface)
    return;
  Iface->Trim(Iface->RowCount());
  for (QAccessible::Id Id : Iface->Made()) {
    QAccessibleInterface *Row = QAccessible::accessibleInterface(Id);
    QAccessibleEvent Name(Row, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&Name);
    QAccessibleEvent Description(Row, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&Description);
  }
  QAccessibleEvent Reorder(View, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&Reorder);
}

void TimelineRowFocused(TTimelineView *View, int Row) {
  if (!QAccessible::isActive() || !View->hasFocus() || Row < 0)
    return;
  QAccessibleInterface *Iface = QAccessible::queryAccessibleInterface(View);
  if (QAccessibleInterface *Child = Iface ? Iface->child(Row) : nullptr) {
    QAccessibleEvent Focus(Child, QAccessible::Focus);
    QAccessible::updateAccessibility(&Focus);
  }
}
