#pragma once
// The parts image dialog: the whole frame strip of one part, its export as
// stored, and the request to delete the part (result mrRetry; the main window
// deletes).
#include "editor/controls/uUiSeams.h"

#include <QDialog>
#include <QImage>

#include <cstdint>

class QPushButton;
class QScrollArea;
class TImageView;

constexpr int HelpContextPartsImage = 19;

class TFrm_PartsImageInfo : public QDialog {
  Q_OBJECT
public:
  // SavePicture is the main window's picture save dialog, shared with the
  // export menu so both remember one file name and folder.
  TFrm_PartsImageInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs, TFileDialog &SavePicture);

  // The strip block shown; set before each showing, only read.
  const uint8_t *ImageData = nullptr;
  uint32_t ImageSize = 0;
  QString DocumentFile; // the open data file, which an export must not replace
  int HelpContext = 0;
  // The decoded strip, shown as it is (the dialog does not decode the block).
  void SetPicture(const QImage &Picture);

  void FormShow();
  void Btn_DeleteClick();
  void Btn_ExportClick();

signals:
  void HelpRequested(int Context);

protected:
  void showEvent(QShowEvent *Event) override;

private:
  TMessenger &FMsg;
  TFileDialogs &FDialogs;
  TFileDialog &FSavePicture;
  QScrollArea *ScrollBox1;
  TImageView *Img_View;
  QPushButton *Btn_Delete;
  QPushButton *Btn_Export;
  QPushButton *Btn_Close;
};
