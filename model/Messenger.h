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
