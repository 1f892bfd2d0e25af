#pragma once
// The cell editor of the animation grid: every change of the editor's text is
// handed to the main window while typing goes on, and once more, with the
// editor mode off, when the editor closes. An editor closed without handing
// its text back (Esc) takes the edit back.
#include "model/uDocument.h"

#include <QStyledItemDelegate>

class TFormMain;

class TAniListDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TAniListDelegate(TFormMain *Form, QObject *Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
  QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
  void setModelData(QWidget *Editor, QAbstractItemModel *Model, const QModelIndex &Index) const override;
  void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override;

private:
  TFormMain *FForm;
  mutable bool FCommitted = false;
};
