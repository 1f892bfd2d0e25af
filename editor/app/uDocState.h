#pragma once
// The document's state in the status bar: which file is open (「新規ドキュメント」
// before the first save) and 「変更あり」 while it has unsaved changes.
#include <QLabel>

class TDocStatePanel : public QLabel {
  Q_OBJECT
public:
  explicit TDocStatePanel(QWidget *Parent = nullptr);
  // FileName empty: a new document. The panel shows the name without its
  // folder, shortened in the middle when it is long (the tool tip has it whole).
  void SetState(const QString &FileName, bool Modified);
  // The room a name gets, so the status bar keeps room for its messages.
  static constexpr int NameWidth = 180;
};
