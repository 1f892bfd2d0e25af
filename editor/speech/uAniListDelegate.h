#pragma once
// The cell editor of the animation grid: every change of the editor's text is
// handed on while typing goes on, and once more, as final, when the editor
// closes. An editor closed without handing its text back (Esc) reports that,
// so the edit can be taken back.
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class TAniListDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TAniListDelegate(QObject *Parent) : QStyledItemDelegate(Parent) {}
  // Row is the grid row: 1 .. row count. Final is false while typing goes on.
  std::function<void(int Col, int Row, const QString &Text, bool Final)> OnText;
  std::function<void()> OnCancel;
  std::function<void(bool Open)> OnEditorOpen;

  QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
  void setModelData(QWidget *Editor, QAbstractItemModel *Model, const QModelIndex &Index) const override;
  void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override;

  // Ends an open edit as leaving the cell does: the text is handed back.
  void Finish();
  // Ends an open edit as Esc does: the text is not handed back.
  void Revert();
  // No more reports: for when their receiver goes away before the editor.
  void Disarm();

private:
  mutable bool FCommitted = false;
  mutable QPointer<QWidget> FEditor;
};
