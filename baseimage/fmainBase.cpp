// The main window's base image command: the offer to rebuild base pictures,
// the base image dialog, and what follows a confirmed generation.
#include "app/fmain.h"

#include "baseimage/fBmpLoad.h"
#include "baseimage/fMsg.h"
#include "baseimage/uBaseTexts.h"
#include "baseimage/uGenerate.h"

#include <QApplication>

void TFormMain::LoadImgBaseClick() {
  const bool HasPictures = !Doc().EnemyData[0].InitImage.IsEmpty() || !Doc().EnemyData[1].InitImage.IsEmpty();
  if (HasPictures && EnemyBmpList[0]->Count() == 0 && EnemyBmpList[1]->Count() == 0) {
    const TMsgAnswer A = Msg().Show(TMsgKind::Information,
                                    QStringLiteral("基本イメージがありません。対戦相手データから基本イメージを生成しますか。"),
                                    TMsgButtons::YesNoCancel);
    if (A == TMsgAnswer::Cancel)
      return;
    if (A == TMsgAnswer::Yes && MakeBaseImages())
      return;
  }
  if (!FormMsg)
    FormMsg = new TFormMsg(this);
  TFormBmpLoad Dialog(Doc(), EnemyBmpList, OpenDialog1.FileName, Msg(), *FDialogs, *FormMsg, OpenDialog1.InitialDir,
                      this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Dialog.RestoreCursorOnShow = true;
  const int Result = Dialog.exec();
  if (Dialog.RestoreCursorOnShow)
    QApplication::restoreOverrideCursor();
  if (Result != QDialog::Accepted)
    return;
  SetDisplayPalette(Doc().PaletteColors.data(), Doc().PaletteColorCount);
  LoadEnemyImages();
  Tab_PlayerChange();
  IsModified = true;
}

bool TFormMain::MakeBaseImages() {
  // The pictures go beside the data file; a document never saved has no place.
  if (OpenDialog1.FileName.isEmpty()) {
    Msg().Show(TMsgKind::Error, QString::fromUtf8(BaseText::CannotWrite), TMsgButtons::Ok);
    return true;
  }
  if (::MakeBaseImages(Doc(), EnemyBmpList, OpenDialog1.FileName, Msg()))
    return true;
  IsModified = true;
  return false;
}
