// The main window's base image command: the offer to rebuild base pictures,
// the base image dialog, and what follows a confirmed generation.
#include "editor/app/fmain.h"

#include "editor/baseimage/fBmpLoad.h"
#include "editor/baseimage/fMsg.h"
#include "core/baseimage/uBaseTexts.h"
#include "core/baseimage/uGenerate.h"

#include <QApplication>

void TFormMain::LoadImgBaseClick() {
  const bool HasPictures = !Doc().EnemyData[0].InitImage.IsEmpty() || !Doc().EnemyData[1].InitImage.IsEmpty();
  const TEnemyBmpLists &Lists = FSession->BmpLists();
  if (HasPictures && Lists[0]->Count() == 0 && Lists[1]->Count() == 0) {
    const TMsgAnswer A =
        Messages().Show(TMsgKind::Information,
                   QStringLiteral("基本イメージがありません。対戦相手データから基本イメージを生成しますか。"),
                   TMsgButtons::YesNoCancel);
    if (A == TMsgAnswer::Cancel)
      return;
    if (A == TMsgAnswer::Yes && MakeBaseImages())
      return;
  }
  if (!FormMsg)
    FormMsg = new TFormMsg(this);
  // Generation builds into a work document; the result then goes in as one step.
  TDocument Built;
  Built.PaletteColorCount = Doc().PaletteColorCount;
  Built.PaletteColors = Doc().PaletteColors;
  TEnemyBmpLists BuiltLists = NewEnemyBmpLists();
  for (int I = 0; I < EnemyCount; ++I)
    BuiltLists[size_t(I)]->CopyFrom(*Lists[size_t(I)]);
  TFormBmpLoad Dialog(Built, BuiltLists, OpenDialog1.FileName, Messages(), *FDialogs, *FormMsg, OpenDialog1.InitialDir,
                      this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Dialog.RestoreCursorOnShow = true;
  const int Result = Dialog.exec();
  if (Dialog.RestoreCursorOnShow)
    QApplication::restoreOverrideCursor();
  if (Result != QDialog::Accepted)
    return;
  FSession->ApplyPictures(std::move(Built), std::move(BuiltLists), QStringLiteral("基本イメージから生成"));
}

bool TFormMain::MakeBaseImages() {
  // The pictures go beside the data file; a document never saved has no place.
  if (OpenDialog1.FileName.isEmpty()) {
    Messages().Show(TMsgKind::Error, QString::fromUtf8(BaseText::CannotWrite), TMsgButtons::Ok);
    return true;
  }
  // Built on new lists: a rebuild that fails half way leaves the lists as they were.
  TEnemyBmpLists Made = NewEnemyBmpLists();
  if (::MakeBaseImages(Doc(), Made, OpenDialog1.FileName, Messages()))
    return true;
  FSession->SetRebuiltLists(std::move(Made));
  return false;
}
