#pragma once
// The seam through which core code talks to the user: the editor shows a
// message box, ncdtool prints to stderr, tests answer from a script.
#include <QString>

enum class TMsgKind { Plain, Warning, Error, Information, Confirmation };
enum class TMsgButtons { Ok, YesNo, YesNoCancel };
enum class TMsgAnswer { Ok, Yes, No, Cancel };

class TMessenger {
public:
  virtual ~TMessenger() = default;
  virtual TMsgAnswer Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) = 0;
};

// For batch work that has no one to tell: every message is answered with OK
// (or the safe No/Cancel where there is a choice).
class TSilentMessenger : public TMessenger {
public:
  TMsgAnswer Show(TMsgKind, const QString &, TMsgButtons Buttons) override {
    return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Cancel;
  }
};
