#pragma once
// The lint's findings in the window: the count in the status bar and the list
// it opens. Showing a finding is the main window's job; the list only asks.
#include "core/session/uLint.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <vector>

class QListWidget;
class TDocSession;

// 「問題 N 件」, hidden when there is nothing to report; a click asks for the list.
class TLintCount : public QLabel {
  Q_OBJECT
public:
  explicit TLintCount(QWidget *Parent = nullptr);
  void SetCount(int Count);

signals:
  void Clicked();

protected:
  void mouseReleaseEvent(QMouseEvent *Event) override;
};

// One line a finding, in Japanese; a double-click asks to show where it is.
class TLintList : public QDialog {
  Q_OBJECT
public:
  explicit TLintList(QWidget *Parent = nullptr);
  void SetFindings(std::vector<TLintFinding> Findings);
  const std::vector<TLintFinding> &Findings() const { return FFindings; }

signals:
  void ShowRequested(const TLintFinding &Finding);

private:
  QListWidget *FList = nullptr;
  QLabel *FNone = nullptr; // 「問題はありません。」 in place of an empty list
  std::vector<TLintFinding> FFindings;
};

// Counts again after the document changed: the session's change signals are
// gathered for a moment, so a burst of typing costs one lint.
class TLintFollower : public QObject {
  Q_OBJECT
public:
  static constexpr int GatherMs = 500;
  TLintFollower(TDocSession &Session, TLintCount &Count, TLintList &List, QObject *Parent = nullptr);
  // At once, as after Open or a save.
  void Recount();
  // Nothing to report, as for a new document.
  void Clear();

private:
  void Changed();
  void Show(std::vector<TLintFinding> Findings);

  TDocSession &FSession;
  TLintCount &FCount;
  TLintList &FList;
  QTimer FTimer;
};

// The window's text for a finding: where it is and what is wrong.
QString LintTextJa(const TLintFinding &Finding);
