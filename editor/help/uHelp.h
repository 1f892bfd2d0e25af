#pragma once
// The help window: our own HTML pages, one topic per context number.
#include <QDialog>
#include <QPointer>

class QTextBrowser;

constexpr int HelpContextTopics = 0;

class THelpWindow : public QDialog {
  Q_OBJECT
public:
  explicit THelpWindow(QWidget *Parent = nullptr);
  // Shows the page of a context number; an unknown number shows the topics.
  void ShowTopic(int Context);
  static QString TopicUrl(int Context);
  QTextBrowser *Browser() const { return FBrowser; }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  // Moves the window under Parent, where it stays where it was on the screen.
  void MoveUnder(QWidget *Parent);

  QTextBrowser *FBrowser;
  QPointer<QWidget> FOwner;      // the parent it was made for
  QPointer<QWidget> FBorrowedBy; // the modal dialog it was asked from
};
