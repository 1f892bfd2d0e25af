#pragma once
// The parts image dialog: the whole frame strip of one part, its export as
// stored, and the request to delete the part (result mrRetry; the main window
// deletes).
#include "editor/controls/uBlockInfo.h"

#include <QImage>

#include <cstdint>

class QScrollArea;
class TImageView;

constexpr int HelpContextPartsImage = 19;

class TFrm_PartsImageInfo : public TBlockInfoDialog {
  Q_OBJECT
public:
  // SavePicture is the main window's picture save dialog, shared with the
  // export menu so both remember one file name and folder.
  TFrm_PartsImageInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs, TFileDialog &SavePicture);

  // The strip block shown; set before each showing, only read.
  const uint8_t *ImageData = nullptr;
  uint32_t ImageSize = 0;
  // The decoded strip, shown as it is (the dialog does not decode the block).
  void SetPicture(const QImage &Picture);

  void FormShow() override;

private:
  const uint8_t *BlockData() const override { return ImageData; }
  uint32_t BlockSize() const override { return ImageSize; }

  QScrollArea *ScrollBox1;
  TImageView *Img_View;
};
