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
#include <QSignalBlocker>
#include <QStringList>
#include <QTabBar>

#include <utility>

TEnemyPage::TEnemyPage(TDocSession &Session, TShownState &Shown, TPageServices &Services, QWidget *Parent)
    : QWidget(Parent), FSession(Session), FShown(Shown), FServices(Services) {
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
  Img_Enemy_View->Picture = QImage(ViewSize, ViewSize, QImage::Format_RGB32);
  Img_Enemy_View->Picture.fill(Qt::white);

  Tab_Enemy_PartsSelect =
      Tabs(this, "Tab_Enemy_PartsSelect", QRect(0, 318, 314, 20), {"パーツＡ", "パーツＢ", "パーツＣ", "パーツＤ"});
  QFrame *Parts = TabPage(this, QRect(0, 337, 314, 68));
  // Each label is its field's buddy: that is the name accessibility tools read.
  QLabel *DispLabel = Label(Parts, "表示イメージ", QRect(6, 8, 64, 16));
  Spn_Enemy_DispPartsNo = Spin(Parts, "Spn_Enemy_DispPartsNo", QRect(72, 5, 50, 21), 0, 0);
  DispLabel->setBuddy(Spn_Enemy_DispPartsNo);
  QLabel *CountLabel = Label(Parts, "イメージ総数", QRect(128, 8, 64, 16));
  TSpinEdit *Count = Spin(Parts, "Spn_Enemy_PartsCount", QRect(194, 5, 50, 21), 0, 255, false);
  CountLabel->setBuddy(Count);
  FFields.emplace_back(Count, TPartField::Count);
  Btn_Enemy_InfoPartsImage = Button(Parts, "Btn_Enemy_InfoPartsImage", "パーツ情報", QRect(248, 4, 62, 23));
  const char *RectLabels[4] = {"Ｘ", "Ｙ", "幅", "高"};
  const char *RectNames[4] = {"Spn_Enemy_PartsLeft", "Spn_Enemy_PartsTop", "Spn_Enemy_PartsWidth",
                              "Spn_Enemy_PartsHeight"};
  const TPartField RectFields[4] = {TPartField::Left, TPartField::Top, TPartField::Width, TPartField::Height};
  for (int I = 0; I < 4; ++I) {
    QLabel *RectLabel = Label(Parts, RectLabels[I], QRect(6 + 77 * I, 39, 14, 16));
    TSpinEdit *Rect = Spin(Parts, RectNames[I], QRect(22 + 77 * I, 36, 56, 21), 0, ViewSize, I < 2);
    RectLabel->setBuddy(Rect);
    FFields.emplace_back(Rect, RectFields[I]);
  }

  auto G = [this](auto Handler) { return [this, Handler] { FServices.Guard([this, Handler] { Handler(); }); }; };
  connect(Tab_Enemy_PartsSelect, &QTabBar::currentChanged, this,
          [this](int Index) { FServices.Guard([this, Index] { FShown.ShowPart(Index); }); });
  connect(Spn_Enemy_DispPartsNo, &TSpinEdit::Change, this, G([this] { Spn_Enemy_DispPartsNoChange(); }));
  for (const auto &[Spin, Field] : FFields)
    connect(Spin, &TSpinEdit::Change, this, G([this, Spin, Field] { SetField(Field, Spin); }));
  connect(Btn_Enemy_InfoPartsImage, &QPushButton::clicked, this, G([this] { Btn_Enemy_InfoPartsImageClick(); }));

  connect(&FSession, &TDocSession::PartChanged, this,
          [this](int E, int P) { FServices.Guard([=, this] { SessionPartChanged(E, P); }); });
  connect(&FSession, &TDocSession::SpeechChanged, this,
          [this](int E, int S, int What) { FServices.Guard([=, this] { SessionSpeechChanged(E, S, What); }); });
  connect(&FSession, &TDocSession::PaletteChanged, this, &TEnemyPage::SetDisplayPalette);
  connect(&FShown, &TShownState::PicturesChanged, this,
          [this](int E) { FServices.Guard([=, this] { OnPicturesChanged(E); }); });
  connect(&FShown, &TShownState::TabShown, this, [this](int Tab) {
    if (Tab < EnemyCount)
      FillEnemy();
  });
  connect(&FShown, &TShownState::DocumentShown, this, [this] {
    if (FShown.Tab() < EnemyCount)
      FillEnemy();
  });
  connect(&FShown, &TShownState::PartShown, this, &TEnemyPage::OnPartShown);
  connect(&FShown, &TShownState::SpeechShown, this, [this] {
    if (FShown.IsBalloonShown())
      DrawEnemyView();
  });
  connect(&FShown, &TShownState::BalloonShownChanged, this, &TEnemyPage::DrawEnemyView);
  connect(&FShown, &TShownState::FramesShown, this, &TEnemyPage::OnFramesShown);
  connect(&FShown, &TShownState::PlayFramesShown, this, &TEnemyPage::ShowPlayFrame);

  const QScreen *Screen = QGuiApplication::primaryScreen();
  IsPaletteDevice = Screen && IsPaletteDepth(Screen->depth());
  FukidashiBitmap = QImage(FukidashiWidth, FukidashiHeight, QImage::Format_RGB32);
  FukidashiBitmap.fill(Qt::white);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, FukidashiBitmap);
}

void TEnemyPage::FillEnemy() {
  FSession.BreakMerge();
  RefreshPartFields();
}

void TEnemyPage::SetDisplayPalette() {
  ::SetDisplayPalette(DisplayPalette, FSession.Doc().PaletteColors.data(), FSession.Doc().PaletteColorCount);
  ApplyDisplayPalette(DisplayPalette, IsPaletteDevice, Img_Enemy_View->Picture);
}

void TEnemyPage::DrawEnemyView() {
  const int E = FShown.Enemy();
  ComposeEnemyView(Img_Enemy_View->Picture, Enemy(), FShown.Pictures().Init[E], FShown.Pictures().Parts[E]);
  DrawFukidashi();
  PutFukidashi();
  Img_Enemy_View->update();
}

void TEnemyPage::DrawFukidashi() {
  ::DrawFukidashi(FukidashiBitmap, FukidashiToString(FShown.SpeechData().Fukidashi), FukidashiFont());
}

void TEnemyPage::PutFukidashi() {
  ::PutFukidashi(Img_Enemy_View->Picture, FukidashiBitmap, FShown.IsBalloonShown(), FShown.SpeechData().Fukidashi);
}

void TEnemyPage::OnFramesShown(int E) {
  if (E != FShown.Enemy())
    return;
  // The field shows the chosen part's frame, brought into its range.
  Spn_Enemy_DispPartsNo->SetValue(FShown.Frame(Part()));
  DrawEnemyView();
}

void TEnemyPage::ShowPlayFrame(const TRowFrames &Frames) {
  int8_t Frame[4];
  std::copy(Frames.begin(), Frames.end(), Frame);
  const int E = FShown.Enemy();
  DrawFukidashi();
  ComposePlayFrame(Img_Enemy_View->Picture, Enemy(), FShown.Pictures().Init[E], FShown.Pictures().Parts[E], Frame);
  PutFukidashi();
  Img_Enemy_View->repaint();
}

void TEnemyPage::OnPartShown(int Part) {
  if (Tab_Enemy_PartsSelect->currentIndex() != Part) {
    const QSignalBlocker Block(Tab_Enemy_PartsSelect);
    Tab_Enemy_PartsSelect->setCurrentIndex(Part);
  }
  RefreshPartFields();
}

void TEnemyPage::RefreshPartFields() {
  // Showing is no edit: the fields' change reports write nothing while they
  // are filled (a value out of a field's range is shown clamped, not stored).
  const bool WasShowing = std::exchange(FShowing, true);
  const TEnemyData &E = Enemy();
  const int P = Part();
  Spn_Enemy_DispPartsNo->SetMaxValue(E.PartsCount[P]);
  Spn_Enemy_DispPartsNo->SetValue(E.DispNo[P]);
  for (const auto &[Spin, Field] : FFields)
    Spin->SetValue(GetPartField(E, P, Field));
  FShowing = WasShowing;
  Spn_Enemy_DispPartsNoChange();
}

void TEnemyPage::Spn_Enemy_DispPartsNoChange() {
  TSpinEdit *S = Spn_Enemy_DispPartsNo;
  if (S->Value() < 0)
    S->SetValue(0);
  if (S->Value() > S->MaxValue())
    S->SetValue(S->MaxValue());
  FShown.ShowFrame(Part(), S->Value());
}

void TEnemyPage::SetField(TPartField Field, TSpinEdit *Spin) {
  if (!FShowing)
    FSession.SetPartField(FShown.Enemy(), Part(), Field, Spin->Value());
}

void TEnemyPage::SessionPartChanged(int E, int P) {
  if (E != FShown.Enemy())
    return;
  if (P == Part()) {
    // Only fields that differ: the one being typed in keeps its text and cursor.
    const bool WasShowing = std::exchange(FShowing, true);
    for (const auto &[Spin, Field] : FFields) {
      const int Value = GetPartField(Enemy(), P, Field);
      if (Spin->Value() != Value)
        Spin->SetValue(Value);
    }
    FShowing = WasShowing;
  }
  DrawEnemyView();
}

void TEnemyPage::OnPicturesChanged(int E) {
  if (E == FShown.Enemy())
    RefreshPartFields();
}

void TEnemyPage::SessionSpeechChanged(int E, int S, int What) {
  if (E == FShown.Enemy() && S == FShown.Speech() && (What & SpeechBalloon) && FShown.IsBalloonShown())
    DrawEnemyView();
}

void TEnemyPage::Btn_Enemy_InfoPartsImageClick() {
  const int E = FShown.Enemy(), P = Part();
  const TDataBlock &Block = Enemy().PartsImage[P];
  if (Block.Size > 0 && FServices.ShowPartsImageInfo(Block, FShown.Pictures().Parts[E][P]))
    FSession.DeletePartStrip(E, P);
}
