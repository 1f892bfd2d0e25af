#pragma once
// What the main window asks of the user goes through these seams, so tests can
// answer message boxes and file dialogs from a script.
#include "core/model/Messenger.h"

#include <QString>

#include <functional>

class QWidget;

// Runs a user command; an error it raises is shown through Msg as the general
// error report, so no exception reaches the event loop.
void GuardCommand(TMessenger &Msg, const std::function<void()> &Command);

// Message boxes with the toolkit's captions for each kind.
class TGuiMessenger : public TMessenger {
public:
  explicit TGuiMessenger(QWidget *Parent) : FParent(Parent) {}
  TMsgAnswer Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) override;

private:
  QWidget *FParent;
};

// One file dialog's settings and memory (the last file name and folder).
struct TFileDialog {
  QString Title;
  QString Filter;     // "description(*.ext)"
  QString DefaultExt; // without the dot
  bool Save = false;
  QString FileName;
  QString InitialDir;
};

class TFileDialogs {
public:
  virtual ~TFileDialogs() = default;
  // Shows the dialog; on OK stores the chosen name in Dialog.FileName and returns true.
  virtual bool Execute(QWidget *Parent, TFileDialog &Dialog) = 0;
};

class TQtFileDialogs : public TFileDialogs {
public:
  bool Execute(QWidget *Parent, TFileDialog &Dialog) override;
};
