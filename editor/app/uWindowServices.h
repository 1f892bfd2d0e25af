#pragma once
// The services the main window lends its pages, kept apart from the window:
// the seams (messages, file dialogs, settings, sound), the voice and parts
// image dialogs and the mouth rows dialog.
#include "editor/controls/uPageServices.h"
#include "editor/controls/uUiSeams.h"

#include <functional>
#include <memory>

class QSettings;
class QStatusBar;
class QWidget;
class TFrm_PartsImageInfo;
class TFrm_WaveInfo;
class TShownState;

class TWindowServices : public TPageServices {
public:
  // DocumentFile names the file a save goes to: exports default beside it.
  TWindowServices(QWidget *Window, TMessenger &Msg, TFileDialogs &Dialogs, QSettings &Settings,
                  const TShownState &Shown, std::function<QString()> DocumentFile);
  ~TWindowServices() override;

  void Guard(const std::function<void()> &Command) override;
  TMessenger &Msg() override { return FMsg; }
  bool ChooseWaveFile(QString &FileName) override;
  bool ShowWaveInfo(const TDataBlock &Wave) override;
  bool ShowPartsImageInfo(const TDataBlock &Strip, const QImage &Picture) override;
  bool ChooseMouthRows(int Enemy, const TDataBlock &Voice, TVoicePcm Pcm, TMouthChoice &Choice) override;
  TSound &Sound() override;
  void ShowStatus(const QString &Text) override;

  // Replaces the sound output (nullptr = an own one); for tests.
  void SetSound(TSound *Sound);
  // The voice and parts image dialogs, children of the window made after its
  // pages (tests and accessibility tools find the pages' controls first);
  // they ask for help through ShowHelp.
  void CreateDialogs(std::function<void(int Context)> ShowHelp);
  // The picture export dialog, shared with the window's export commands.
  TFileDialog &PictureDialog() { return FPictureDialog; }

private:
  QWidget *FWindow;
  TMessenger &FMsg;
  TFileDialogs &FDialogs;
  QSettings &FSettings;
  const TShownState &FShown;
  std::function<QString()> FDocumentFile;
  TFileDialog FWaveDialog, FPictureDialog;
  TFrm_WaveInfo *FWaveInfo = nullptr;
  TFrm_PartsImageInfo *FPartsInfo = nullptr;
  std::unique_ptr<TSound> FOwnSound;
  TSound *FSound = nullptr;
};
