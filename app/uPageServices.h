#pragma once
// What the main window lends its pages: the error report around a command,
// messages, the voice file dialog, the voice information dialog and sound.
#include "model/Messenger.h"

#include <QString>

#include <functional>

struct TDataBlock;
class TSound;

class TPageServices {
public:
  virtual ~TPageServices() = default;
  // Runs a user command; an error it raises is shown as the general error
  // report.
  virtual void Guard(const std::function<void()> &Command) = 0;
  virtual TMessenger &Msg() = 0;
  // The voice file dialog; false when cancelled.
  virtual bool ChooseWaveFile(QString &FileName) = 0;
  // Shows the voice dialog; true when it asks for the voice to be deleted.
  virtual bool ShowWaveInfo(const TDataBlock &Wave) = 0;
  virtual TSound &Sound() = 0;
};
