#pragma once
// The document's state in the status bar: which file is open (「新規ドキュメント」
// before the first save) and 「変更あり」 while it has unsaved changes.
#include <QLabel>

class TDocStatePanel : public QLabel {
  Q_OBJECT
public:
  explicit TDocStatePanel(QWidget *Parent = nullptr);
  // FileName empty: a new document. The panel shows the name without its folder.
  void SetState(const QString &FileName, bool Modified);
  static QString Text(const QString &FileName, bool Modified);
};
