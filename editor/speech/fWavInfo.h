#pragma once
// The voice information dialog: length, sample rate and bit depth of one
// voice, its export, and the request to delete it (result mrRetry; the main
// window deletes).
#include "editor/controls/uBlockInfo.h"

#include <cstdint>

class QLabel;

constexpr int HelpContextWaveInfo = 12;

class TFrm_WaveInfo : public TBlockInfoDialog {
  Q_OBJECT
public:
  TFrm_WaveInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs);

  // The block shown; set before each showing, only read.
  const uint8_t *WaveData = nullptr;
  uint32_t WaveSize = 0;
  TFileDialog SaveDialog1;

  void FormShow() override;

private:
  const uint8_t *BlockData() const override { return WaveData; }
  uint32_t BlockSize() const override { return WaveSize; }

  QLabel *Lbl_TotalTime;
  QLabel *Lbl_SamplingRate;
  QLabel *Lbl_Bit;
};
