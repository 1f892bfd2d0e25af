// Opponent view, part panel, display palette and picture export of the main window.
#include "app/fmain.h"

#include "app/uExportFile.h"
#include "app/uImageView.h"
#include "app/uModalResult.h"
#include "app/uSpinEdit.h"
#include "images/fPartsInfo.h"
#include "images/uEnemyView.h"
#include "model/NcError.h"
#include "model/uSjis.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTabBar>

void TFormMain::SetDisplayPalette(const TRGBQuad *Colors, int Count) {
  ::SetDisplayPalette(DisplayPalette, Colors, Count);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, Img_Enemy_View->Picture);
}

void TFormMain::LoadEnemyImages() {
  // Decoded straight from memory: no temporary file to create or clean up.
  static const char *const Side[EnemyCount] = {"左", "右"};
  QStringList Failed;
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = Doc().EnemyData[E];
    auto Decode = [&](const TDataBlock &Block, QImage &Cache, const QString &What) {
      if (Block.Size == 0)
        return; // an empty block leaves the cache as it was
      Cache = DecodePicture(Block);
      if (Cache.isNull())
        Failed << QStringLiteral("対戦相手－%1の%2").arg(QString::fromUtf8(Side[E]), What);
    };
    for (int P = 0; P < 4; ++P)
      Decode(Enemy.PartsImage[P], EnemyPartsImage[E][P], QStringLiteral("パーツイメージ") + QChar(0xFF21 + P));
    Decode(Enemy.InitImage, EnemyDefImage[E], QStringLiteral("初期イメージ"));
  }
  if (!Failed.isEmpty())
    throw ENcError(QStringLiteral("次のイメージはビットマップとして読み込めませんでした。\n") + Failed.join(QLatin1Char('\n')));
}

void TFormMain::DrawEnemyView() {
  QImage &View = Img_Enemy_View->Picture;
  if (View.isNull())
    return; // not shown yet
  ComposeEnemyView(View, Enemy(), EnemyDefImage[EnemyNo], EnemyPartsImage[EnemyNo]);
  DrawFukidashi();
  PutFukidashi();
  Img_Enemy_View->update();
}

void TFormMain::DrawFukidashi() {
  ::DrawFukidashi(FukidashiBitmap, FukidashiToString(Speech().Fukidashi), FukidashiFont());
}

void TFormMain::PutFukidashi() {
  ::PutFukidashi(Img_Enemy_View->Picture, FukidashiBitmap, IsFukidashi, Speech().Fukidashi);
}

void TFormMain::Tab_Enemy_PartsSelectChange() {
  const bool WasModified = IsModified;
  PartsNo = Tab_Enemy_PartsSelect->currentIndex();
  const TEnemyData &E = Enemy();
  Spn_Enemy_DispPartsNo->SetMaxValue(E.PartsCount[PartsNo]);
  Spn_Enemy_DispPartsNo->SetValue(E.DispNo[PartsNo]);
  Spn_Enemy_PartsCount->SetValue(E.PartsCount[PartsNo]);
  Spn_Enemy_PartsLeft->SetValue(E.PartsLeft[PartsNo]);
  Spn_Enemy_PartsTop->SetValue(E.PartsTop[PartsNo]);
  Spn_Enemy_PartsWidth->SetValue(E.PartsWidth[PartsNo]);
  Spn_Enemy_PartsHeight->SetValue(E.PartsHeight[PartsNo]);
  Spn_Enemy_DispPartsNoChange();
  IsModified = WasModified;
}

void TFormMain::Spn_Enemy_DispPartsNoChange() {
  TSpinEdit *S = Spn_Enemy_DispPartsNo;
  if (S->Value() < 0)
    S->SetValue(0);
  if (S->Value() > S->MaxValue())
    S->SetValue(S->MaxValue());
  Enemy().DispNo[PartsNo] = uint8_t(S->Value());
  DrawEnemyView();
}

void TFormMain::Spn_Enemy_PartsCountChange() {
  Enemy().PartsCount[PartsNo] = uint8_t(Spn_Enemy_PartsCount->Value());
  IsModified = true;
}

void TFormMain::Spn_Enemy_PartsLeftChange() {
  Enemy().PartsLeft[PartsNo] = Spn_Enemy_PartsLeft->Value();
  DrawEnemyView();
  IsModified = true;
}

void TFormMain::Spn_Enemy_PartsTopChange() {
  Enemy().PartsTop[PartsNo] = Spn_Enemy_PartsTop->Value();
  DrawEnemyView();
  IsModified = true;
}

void TFormMain::Spn_Enemy_PartsWidthChange() {
  Enemy().PartsWidth[PartsNo] = Spn_Enemy_PartsWidth->Value();
  IsModified = true;
}

void TFormMain::Spn_Enemy_PartsHeightChange() {
  Enemy().PartsHeight[PartsNo] = Spn_Enemy_PartsHeight->Value();
  IsModified = true;
}

void TFormMain::MN_ExportClick() {
  ExportInitImage->setEnabled(Enemy().InitImage.Size > 0);
  for (int P = 0; P < 4; ++P)
    ExportParts[P]->setEnabled(Enemy().PartsImage[P].Size > 0);
}

void TFormMain::ExportInitImageClick() {
  if (FDialogs->Execute(this, SavePictureDialog1))
    WriteBlockToFile(Enemy().InitImage, SavePictureDialog1.FileName);
}

void TFormMain::ExportPartsDClick(int Tag) {
  if (FDialogs->Execute(this, SavePictureDialog1))
    WriteBlockToFile(Enemy().PartsImage[Tag], SavePictureDialog1.FileName);
}

void TFormMain::WriteBlockToFile(const TDataBlock &Block, const QString &FileName) {
  WriteBytesToFile(Block.Data, Block.Size, FileName, SaveDialog1.FileName);
}

void TFormMain::Btn_Enemy_InfoPartsImageClick() {
  const int P = PartsNo;
  TEnemyData &E = Enemy();
  TDataBlock &Block = E.PartsImage[P];
  if (Block.Size == 0)
    return;
  Frm_PartsImageInfo->ImageData = Block.Data;
  Frm_PartsImageInfo->ImageSize = Block.Size;
  Frm_PartsImageInfo->DocumentFile = SaveDialog1.FileName;
  Frm_PartsImageInfo->SetPicture(EnemyPartsImage[EnemyNo][P]);
  if (Frm_PartsImageInfo->exec() != mrRetry)
    return;
  E.DispNo[P] = 0;
  E.PartsCount[P] = 0;
  E.PartsLeft[P] = 0;
  E.PartsTop[P] = 0;
  E.PartsWidth[P] = 0;
  E.PartsHeight[P] = 0;
  FreeBlock(Block);
  EnemyPartsImage[EnemyNo][P] = QImage();
  DrawEnemyView();
  Tab_Enemy_PartsSelectChange();
  IsModified = true;
}
