#pragma once
// The help window: our own HTML pages, one topic per context number.
#include <QDialog>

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

private:
  QTextBrowser *FBrowser;
};
