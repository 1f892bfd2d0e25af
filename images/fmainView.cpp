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
  PartsNo = Tab_Enemy_PartsSelect->currentIndex();
  FSession->BreakMerge();
  RefreshPartFields();
}

void TFormMain::RefreshPartFields() {
  // Showing is no edit: the fields' change reports write nothing while they
  // are filled (a value out of a field's range is shown clamped, not stored).
  const bool WasShowing = std::exchange(FShowing, true);
  const TEnemyData &E = Enemy();
  Spn_Enemy_DispPartsNo->SetMaxValue(E.PartsCount[PartsNo]);
  Spn_Enemy_DispPartsNo->SetValue(E.DispNo[PartsNo]);
  Spn_Enemy_PartsCount->SetValue(E.PartsCount[PartsNo]);
  Spn_Enemy_PartsLeft->SetValue(E.PartsLeft[PartsNo]);
  Spn_Enemy_PartsTop->SetValue(E.PartsTop[PartsNo]);
  Spn_Enemy_PartsWidth->SetValue(E.PartsWidth[PartsNo]);
  Spn_Enemy_PartsHeight->SetValue(E.PartsHeight[PartsNo]);
  FShowing = WasShowing;
  Spn_Enemy_DispPartsNoChange();
}

void TFormMain::Spn_Enemy_DispPartsNoChange() {
  TSpinEdit *S = Spn_Enemy_DispPartsNo;
  if (S->Value() < 0)
    S->SetValue(0);
  if (S->Value() > S->MaxValue())
    S->SetValue(S->MaxValue());
  // The shown frame is no part of the file: showing it is no edit.
  FSession->MutableDoc().EnemyData[EnemyNo].DispNo[PartsNo] = uint8_t(S->Value());
  DrawEnemyView();
}

void TFormMain::Spn_Enemy_PartsCountChange() {
  if (!FShowing)
    FSession->SetPartField(EnemyNo, PartsNo, TPartField::Count, Spn_Enemy_PartsCount->Value());
}

void TFormMain::Spn_Enemy_PartsLeftChange() {
  if (!FShowing)
    FSession->SetPartField(EnemyNo, PartsNo, TPartField::Left, Spn_Enemy_PartsLeft->Value());
}

void TFormMain::Spn_Enemy_PartsTopChange() {
  if (!FShowing)
    FSession->SetPartField(EnemyNo, PartsNo, TPartField::Top, Spn_Enemy_PartsTop->Value());
}

void TFormMain::Spn_Enemy_PartsWidthChange() {
  if (!FShowing)
    FSession->SetPartField(EnemyNo, PartsNo, TPartField::Width, Spn_Enemy_PartsWidth->Value());
}

void TFormMain::Spn_Enemy_PartsHeightChange() {
  if (!FShowing)
    FSession->SetPartField(EnemyNo, PartsNo, TPartField::Height, Spn_Enemy_PartsHeight->Value());
}

void TFormMain::PartChanged(int E, int P) {
  if (E != EnemyNo)
    return;
  if (P == PartsNo) {
    // Only fields that differ: the one being typed in keeps its text and cursor.
    const bool WasShowing = std::exchange(FShowing, true);
    const TEnemyData &D = Enemy();
    const std::pair<TSpinEdit *, int> Fields[] = {{Spn_Enemy_PartsCount, D.PartsCount[P]},
                                                  {Spn_Enemy_PartsLeft, D.PartsLeft[P]},
                                                  {Spn_Enemy_PartsTop, D.PartsTop[P]},
                                                  {Spn_Enemy_PartsWidth, D.PartsWidth[P]},
                                                  {Spn_Enemy_PartsHeight, D.PartsHeight[P]}};
    for (const auto &[Spin, Value] : Fields)
      if (Spin->Value() != Value)
        Spin->SetValue(Value);
    FShowing = WasShowing;
  }
  DrawEnemyView();
}

void TFormMain::PicturesChanged(int E) {
  // An empty block has no picture to keep.
  const TEnemyData &D = Doc().EnemyData[E];
  for (int P = 0; P < 4; ++P)
    EnemyPartsImage[E][P] = D.PartsImage[P].IsEmpty() ? QImage() : DecodePicture(D.PartsImage[P]);
  EnemyDefImage[E] = D.InitImage.IsEmpty() ? QImage() : DecodePicture(D.InitImage);
  if (E == EnemyNo)
    RefreshPartFields();
}

void TFormMain::DocumentReset() {
  LoadEnemyImages();
  Tab_PlayerChange();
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
  const TDataBlock &Block = Enemy().PartsImage[P];
  if (Block.Size == 0)
    return;
  Frm_PartsImageInfo->ImageData = Block.Data;
  Frm_PartsImageInfo->ImageSize = Block.Size;
  Frm_PartsImageInfo->DocumentFile = SaveDialog1.FileName;
  Frm_PartsImageInfo->SetPicture(EnemyPartsImage[EnemyNo][P]);
  if (Frm_PartsImageInfo->exec() != mrRetry)
    return;
  FSession->DeletePartStrip(EnemyNo, P);
}
