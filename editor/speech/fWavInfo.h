#pragma once
// The voice information dialog: length, sample rate and bit depth of one
// voice, its export, and the request to delete it (result mrRetry; the main
// window deletes).
#include "editor/controls/uUiSeams.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;

constexpr int HelpContextWaveInfo = 12;

class TFrm_WaveInfo : public QDialog {
  Q_OBJECT
public:
  TFrm_WaveInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs);

  // The block shown; set before each showing, only read.
  const uint8_t *WaveData = nullptr;
  uint32_t WaveSize = 0;
  QString DocumentFile; // the open data file, which an export must not replace
  TFileDialog SaveDialog1;
  int HelpContext = 0;

  void FormShow();
  void Btn_DeleteWaveClick();
  void Btn_ExportClick();

signals:
  void HelpRequested(int Context);

protected:
  void showEvent(QShowEvent *Event) override;

private:
  TMessenger &FMsg;
  TFileDialogs &FDialogs;
  QLabel *Lbl_TotalTime;
  QLabel *Lbl_SamplingRate;
  QLabel *Lbl_Bit;
  QPushButton *Btn_DeleteWave;
  QPushButton *Btn_Export;
  QPushButton *Btn_Close;
};
