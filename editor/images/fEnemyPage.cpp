#include "editor/images/fEnemyPage.h"

#include "editor/controls/uControls.h"
#include "editor/controls/uImageView.h"
#include "editor/controls/uPageServices.h"
#include "editor/controls/uSpinEdit.h"
#include "core/images/uEnemyView.h"
#include "core/model/NcError.h"
#include "core/model/uSjis.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTabBar>

#include <utility>

TEnemyPage::TEnemyPage(TDocSession &Session, TPageServices &Services, QWidget *Parent)
    : QWidget(Parent), FSession(Session), FServices(Services) {
  setObjectName(QStringLiteral("EnemyPage"));
  setGeometry(0, 0, 314, 405);
  auto *ViewPanel = new QFrame(this);
  ViewPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ViewPanel->setGeometry(0, 0, 314, 314);
  Img_Enemy_View = Named(new TImageView(ViewPanel), "Img_Enemy_View");
  Img_Enemy_View->setGeometry(5, 5, ViewSize, ViewSize);
  // A picture says nothing to a screen reader by itself.
  Img_Enemy_View->setAccessibleName(QStringLiteral("対戦相手の表示"));
  Img_Enemy_View->setAccessibleDescription(QStringLiteral("初期イメージに各パーツの表示イメージとセリフを重ねた絵"));

  Tab_Enemy_PartsSelect =
      Tabs(this, "Tab_Enemy_PartsSelect", QRect(0, 318, 314, 20), {"パーツＡ", "パーツＢ", "パーツＣ", "パーツＤ"});
  QFrame *Parts = TabPage(this, QRect(0, 337, 314, 68));
  // Each label is its field's buddy: that is the name accessibility tools read.
  QLabel *DispLabel = Label(Parts, "表示イメージ", QRect(6, 8, 64, 16));
  Spn_Enemy_DispPartsNo = Spin(Parts, "Spn_Enemy_DispPartsNo", QRect(72, 5, 50, 21), 0, 0);
  DispLabel->setBuddy(Spn_Enemy_DispPartsNo);
  QLabel *CountLabel = Label(Parts, "イメージ総数", QRect(128, 8, 64, 16));
  Spn_Enemy_PartsCount = Spin(Parts, "Spn_Enemy_PartsCount", QRect(194, 5, 50, 21), 0, 255, false);
  CountLabel->setBuddy(Spn_Enemy_PartsCount);
  Btn_Enemy_InfoPartsImage = Button(Parts, "Btn_Enemy_InfoPartsImage", "パーツ情報", QRect(248, 4, 62, 23));
  const char *RectLabels[4] = {"Ｘ", "Ｙ", "幅", "高"};
  const char *RectNames[4] = {"Spn_Enemy_PartsLeft", "Spn_Enemy_PartsTop", "Spn_Enemy_PartsWidth",
                              "Spn_Enemy_PartsHeight"};
  TSpinEdit *Rect[4];
  for (int I = 0; I < 4; ++I) {
    QLabel *RectLabel = Label(Parts, RectLabels[I], QRect(6 + 77 * I, 39, 14, 16));
    Rect[I] = Spin(Parts, RectNames[I], QRect(22 + 77 * I, 36, 56, 21), 0, ViewSize, I < 2);
    RectLabel->setBuddy(Rect[I]);
  }
  Spn_Enemy_PartsLeft = Rect[0];
  Spn_Enemy_PartsTop = Rect[1];
  Spn_Enemy_PartsWidth = Rect[2];
  Spn_Enemy_PartsHeight = Rect[3];

  auto G = [this](auto Handler) { return [this, Handler] { FServices.Guard([this, Handler] { Handler(); }); }; };
  connect(Tab_Enemy_PartsSelect, &QTabBar::currentChanged, this, G([this] { Tab_Enemy_PartsSelectChange(); }));
  connect(Spn_Enemy_DispPartsNo, &TSpinEdit::Change, this, G([this] { Spn_Enemy_DispPartsNoChange(); }));
  const std::pair<TSpinEdit *, TPartField> Fields[] = {{Spn_Enemy_PartsCount, TPartField::Count},
                                                       {Spn_Enemy_PartsLeft, TPartField::Left},
                                                       {Spn_Enemy_PartsTop, TPartField::Top},
                                                       {Spn_Enemy_PartsWidth, TPartField::Width},
                                                       {Spn_Enemy_PartsHeight, TPartField::Height}};
  for (const auto &[Spin, Field] : Fields)
    connect(Spin, &TSpinEdit::Change, this, G([this, Spin, Field] { SetField(Field, Spin); }));
  connect(Btn_Enemy_InfoPartsImage, &QPushButton::clicked, this, G([this] { Btn_Enemy_InfoPartsImageClick(); }));

  connect(&FSession, &TDocSession::PartChanged, this,
          [this](int E, int P) { FServices.Guard([=, this] { SessionPartChanged(E, P); }); });
  connect(&FSession, &TDocSession::PicturesChanged, this,
          [this](int E) { FServices.Guard([=, this] { SessionPicturesChanged(E); }); });
  connect(&FSession, &TDocSession::SpeechChanged, this,
          [this](int E, int S, int What) { FServices.Guard([=, this] { SessionSpeechChanged(E, S, What); }); });
  connect(&FSession, &TDocSession::PaletteChanged, this,
          [this] { SetDisplayPalette(FSession.Doc().PaletteColors.data(), FSession.Doc().PaletteColorCount); });

  const QScreen *Screen = QGuiApplication::primaryScreen();
  IsPaletteDevice = Screen && IsPaletteDepth(Screen->depth());
  FukidashiBitmap = QImage(FukidashiWidth, FukidashiHeight, QImage::Format_RGB32);
  FukidashiBitmap.fill(Qt::white);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, FukidashiBitmap);
}

void TEnemyPage::FirstShow() {
  Img_Enemy_View->Picture = QImage(ViewSize, ViewSize, QImage::Format_RGB32);
  Img_Enemy_View->Picture.fill(Qt::white);
}

void TEnemyPage::ShowEnemy(int Enemy) {
  FEnemy = Enemy;
  Tab_Enemy_PartsSelectChange();
}

void TEnemyPage::ShowPart(int Part) { Tab_Enemy_PartsSelect->setCurrentIndex(Part); }

void TEnemyPage::ShowSpeech(int Speech) {
  FSpeech = Speech;
  if (IsFukidashi)
    DrawEnemyView();
}

void TEnemyPage::SetFukidashiShown(bool Shown) {
  IsFukidashi = Shown;
  DrawEnemyView();
}

void TEnemyPage::SetDisplayPalette(const TRGBQuad *Colors, int Count) {
  ::SetDisplayPalette(DisplayPalette, Colors, Count);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, Img_Enemy_View->Picture);
}

void TEnemyPage::LoadEnemyImages() {
  // Decoded straight from memory: no temporary file to create or clean up.
  static const char *const Side[EnemyCount] = {"左", "右"};
  QStringList Failed;
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = FSession.Doc().EnemyData[E];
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
    throw ENcError(QStringLiteral("次のイメージはビットマップとして読み込めませんでした。\n") +
                   Failed.join(QLatin1Char('\n')));
}

void TEnemyPage::DrawEnemyView() {
  QImage &View = Img_Enemy_View->Picture;
  if (View.isNull())
    return; // not shown yet
  ComposeEnemyView(View, Enemy(), EnemyDefImage[FEnemy], EnemyPartsImage[FEnemy]);
  DrawFukidashi();
  PutFukidashi();
  Img_Enemy_View->update();
}

void TEnemyPage::DrawFukidashi() {
  ::DrawFukidashi(FukidashiBitmap, FukidashiToString(Enemy().Speech[FSpeech].Fukidashi), FukidashiFont());
}

void TEnemyPage::PutFukidashi() {
  ::PutFukidashi(Img_Enemy_View->Picture, FukidashiBitmap, IsFukidashi, Enemy().Speech[FSpeech].Fukidashi);
}

void TEnemyPage::SetShownFrame(int Part, int Frame) {
  // The shown frame is no part of the file: showing it is no edit.
  FSession.MutableDoc().EnemyData[FEnemy].DispNo[Part] = uint8_t(Frame);
  if (FPart == Part)
    Spn_Enemy_DispPartsNo->SetValue(Frame);
}

void TEnemyPage::ShowFrame(int Part, int Frame) {
  SetShownFrame(Part, Frame);
  DrawEnemyView();
}

void TEnemyPage::ShowFrames(const TRowFrames &Frames) {
  for (int P = 0; P < 4; ++P)
    SetShownFrame(P, Frames[size_t(P)]);
  DrawEnemyView();
}

void TEnemyPage::ShowPlayFrame(const TRowFrames &Frames) {
  int8_t Frame[4];
  std::copy(Frames.begin(), Frames.end(), Frame);
  DrawFukidashi();
  ComposePlayFrame(Img_Enemy_View->Picture, Enemy(), EnemyDefImage[FEnemy], EnemyPartsImage[FEnemy], Frame);
  PutFukidashi();
  Img_Enemy_View->repaint();
}

void TEnemyPage::Tab_Enemy_PartsSelectChange() {
  FPart = Tab_Enemy_PartsSelect->currentIndex();
  FSession.BreakMerge();
  RefreshPartFields();
}

void TEnemyPage::RefreshPartFields() {
  // Showing is no edit: the fields' change reports write nothing while they
  // are filled (a value out of a field's range is shown clamped, not stored).
  const bool WasShowing = std::exchange(FShowing, true);
  const TEnemyData &E = Enemy();
  Spn_Enemy_DispPartsNo->SetMaxValue(E.PartsCount[FPart]);
  Spn_Enemy_DispPartsNo->SetValue(E.DispNo[FPart]);
  Spn_Enemy_PartsCount->SetValue(E.PartsCount[FPart]);
  Spn_Enemy_PartsLeft->SetValue(E.PartsLeft[FPart]);
  Spn_Enemy_PartsTop->SetValue(E.PartsTop[FPart]);
  Spn_Enemy_PartsWidth->SetValue(E.PartsWidth[FPart]);
  Spn_Enemy_PartsHeight->SetValue(E.PartsHeight[FPart]);
  FShowing = WasShowing;
  Spn_Enemy_DispPartsNoChange();
}

void TEnemyPage::Spn_Enemy_DispPartsNoChange() {
  TSpinEdit *S = Spn_Enemy_DispPartsNo;
  if (S->Value() < 0)
    S->SetValue(0);
  if (S->Value() > S->MaxValue())
    S->SetValue(S->MaxValue());
  // The shown frame is no part of the file: showing it is no edit.
  FSession.MutableDoc().EnemyData[FEnemy].DispNo[FPart] = uint8_t(S->Value());
  DrawEnemyView();
}

void TEnemyPage::SetField(TPartField Field, TSpinEdit *Spin) {
  if (!FShowing)
    FSession.SetPartField(FEnemy, FPart, Field, Spin->Value());
}

void TEnemyPage::SessionPartChanged(int E, int P) {
  if (E != FEnemy)
    return;
  if (P == FPart) {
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

void TEnemyPage::SessionPicturesChanged(int E) {
  // An empty block has no picture to keep.
  const TEnemyData &D = FSession.Doc().EnemyData[E];
  for (int P = 0; P < 4; ++P)
    EnemyPartsImage[E][P] = D.PartsImage[P].IsEmpty() ? QImage() : DecodePicture(D.PartsImage[P]);
  EnemyDefImage[E] = D.InitImage.IsEmpty() ? QImage() : DecodePicture(D.InitImage);
  if (E == FEnemy)
    RefreshPartFields();
}

void TEnemyPage::SessionSpeechChanged(int E, int S, int What) {
  if (E == FEnemy && S == FSpeech && (What & SpeechBalloon) && IsFukidashi)
    DrawEnemyView();
}

void TEnemyPage::Btn_Enemy_InfoPartsImageClick() {
  const int P = FPart;
  const TDataBlock &Block = Enemy().PartsImage[P];
  if (Block.Size > 0 && FServices.ShowPartsImageInfo(Block, EnemyPartsImage[FEnemy][P]))
    FSession.DeletePartStrip(FEnemy, P);
}
