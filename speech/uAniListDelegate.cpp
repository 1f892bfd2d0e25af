#include "speech/uAniListDelegate.h"

#include "app/fmain.h"

#include <QLineEdit>

QWidget *TAniListDelegate::createEditor(QWidget *Parent, const QStyleOptionViewItem &, const QModelIndex &Index) const {
  auto *Editor = new QLineEdit(Parent);
  Editor->setFrame(false);
  const int Col = Index.column(), Row = Index.row() + 1;
  FCommitted = false;
  FForm->AniListEditorMode = true;
  connect(Editor, &QLineEdit::textEdited, FForm, [this, Col, Row](const QString &Text) {
    FForm->AniListEditorMode = true;
    FForm->Guard([&] { FForm->Grd_Enemy_AniListSetEditText(Col, Row, Text); });
  });
  return Editor;
}

void TAniListDelegate::setModelData(QWidget *Editor, QAbstractItemModel *, const QModelIndex &Index) const {
  // The handler writes the cell back from the document itself.
  const QString Text = static_cast<QLineEdit *>(Editor)->text();
  FCommitted = true;
  FForm->AniListEditorMode = false;
  FForm->Guard([&] { FForm->Grd_Enemy_AniListSetEditText(Index.column(), Index.row() + 1, Text); });
}

void TAniListDelegate::destroyEditor(QWidget *Editor, const QModelIndex &Index) const {
  FForm->AniListEditorMode = false;
  // Typing has already changed the document: a cancelled edit must undo that,
  // or the grid would show the old value while the new one gets saved.
  if (!FCommitted)
    FForm->Guard([&] { FForm->Grd_Enemy_AniListCancelEdit(); });
  QStyledItemDelegate::destroyEditor(Editor, Index);
}
