#pragma once
// The lint's findings in the window: the count in the status bar and the list
// it opens. Showing a finding is the main window's job; the list only asks.
#include "core/session/uLint.h"

#include <QDialog>
#include <QLabel>

#include <vector>

class QListWidget;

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
  std::vector<TLintFinding> FFindings;
};

// The window's text for a finding: where it is and what is wrong.
QString LintTextJa(const TLintFinding &Finding);
