#include "editor/speech/uAniListDelegate.h"

#include <QLineEdit>

QWidget *TAniListDelegate::createEditor(QWidget *Parent, const QStyleOptionViewItem &, const QModelIndex &Index) const {
  auto *Editor = new QLineEdit(Parent);
  Editor->setFrame(false);
  const int Col = Index.column(), Row = Index.row() + 1;
  FCommitted = false;
  FEditor = Editor;
  if (OnEditorOpen)
    OnEditorOpen(true);
  connect(Editor, &QLineEdit::textEdited, this, [this, Col, Row](const QString &Text) {
    if (!OnText)
      return;
    OnEditorOpen(true);
    OnText(Col, Row, Text, false);
  });
  return Editor;
}

void TAniListDelegate::setModelData(QWidget *Editor, QAbstractItemModel *, const QModelIndex &Index) const {
  // The handler writes the cell back from the document itself.
  const QString Text = static_cast<QLineEdit *>(Editor)->text();
  FCommitted = true;
  if (!OnText)
    return;
  OnEditorOpen(false);
  OnText(Index.column(), Index.row() + 1, Text, true);
}

void TAniListDelegate::destroyEditor(QWidget *Editor, const QModelIndex &Index) const {
  if (FEditor == Editor)
    FEditor = nullptr;
  if (OnCancel) {
    OnEditorOpen(false);
    // Typing has already changed the document: a cancelled edit must undo that,
    // or the grid would show the old value while the new one gets saved.
    if (!FCommitted)
      OnCancel();
  }
  QStyledItemDelegate::destroyEditor(Editor, Index);
}

void TAniListDelegate::Finish() {
  if (QWidget *Editor = FEditor) {
    emit commitData(Editor);
    emit closeEditor(Editor, NoHint);
  }
}

void TAniListDelegate::Revert() {
  if (QWidget *Editor = FEditor)
    emit closeEditor(Editor, RevertModelCache);
}

void TAniListDelegate::Disarm() {
  OnText = nullptr;
  OnCancel = nullptr;
  OnEditorOpen = nullptr;
}
