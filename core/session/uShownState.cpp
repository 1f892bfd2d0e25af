#include "core/session/uShownState.h"

#include "core/images/uEnemyView.h"

TShownState::TShownState(TDocSession &Session, QObject *Parent) : QObject(Parent), FSession(Session) {
  connect(&FSession, &TDocSession::DocumentReset, this, [this] {
    FRow = -1;
    DecodeAll();
    emit DocumentShown();
  });
  connect(&FSession, &TDocSession::PicturesChanged, this, [this](int E) {
    DecodeEnemy(E);
    emit PicturesChanged(E);
  });
  connect(&FSession, &TDocSession::PlaceTouched, this, &TShownState::ShowPlace);
}

void TShownState::ShowTab(int Tab) {
  // What is being typed belongs to the page shown until now.
  FSession.EndOpenStep(true);
  FTab = Tab;
  if (Tab < EnemyCount)
    FEnemy = Tab;
  emit TabShown(Tab);
}

void TShownState::ShowSpeech(int Speech) {
  FSession.EndOpenStep(true);
  FSpeech = Speech;
  FSession.BreakMerge();
  emit SpeechShown(FEnemy, Speech);
}

void TShownState::ShowPart(int Part) {
  FPart = Part;
  FSession.BreakMerge();
  emit PartShown(Part);
}

void TShownState::ShowRow(int Row) {
  FRow = Row;
  emit RowShown(Row);
}

void TShownState::ShowPlace(const TEditPlace &Place) {
  if (Place.Tab < 0)
    return; // a step over both opponents: the page shown stays
  if (Place.Tab != FTab)
    ShowTab(Place.Tab);
  if (Place.Speech >= 0 && Place.Speech != FSpeech)
    ShowSpeech(Place.Speech);
  if (Place.Part >= 0 && Place.Part != FPart)
    ShowPart(Place.Part);
  if (Place.Row >= 0 && Place.Row < SpeechData().AniCount)
    ShowRow(Place.Row);
}

void TShownState::SetFrame(int Part, int Frame) {
  // The shown frame is no part of the file: showing it is no edit.
  FSession.MutableDoc().EnemyData[FEnemy].DispNo[Part] = uint8_t(Frame);
}

void TShownState::ShowFrame(int Part, int Frame) {
  SetFrame(Part, Frame);
  emit FramesShown(FEnemy);
}

void TShownState::ShowFrames(const TRowFrames &Frames) {
  for (int P = 0; P < 4; ++P)
    SetFrame(P, Frames[size_t(P)]);
  emit FramesShown(FEnemy);
}

void TShownState::SetBalloonShown(bool Shown) {
  FBalloonShown = Shown;
  emit BalloonShownChanged(Shown);
}

void TShownState::SetPlaying(bool Playing) {
  if (!Playing)
    FPlayMs = -1;
  FPlaying = Playing;
  emit PlayingChanged(Playing);
}

void TShownState::SetPlayPosition(int Ms) {
  FPlayMs = Ms;
  emit PlayPositionChanged(Ms);
}

void TShownState::DecodeAll() {
  // An empty block leaves its cached picture: nothing draws it.
  static const char *const Side[EnemyCount] = {"左", "右"};
  FFailures.clear();
  for (int E = 0; E < EnemyCount; ++E) {
    const TEnemyData &Enemy = FSession.Doc().EnemyData[E];
    auto Decode = [&](const TDataBlock &Block, QImage &Cache, const QString &What) {
      if (Block.Size == 0)
        return;
      Cache = DecodePicture(Block);
      if (Cache.isNull())
        FFailures << QStringLiteral("対戦相手－%1の%2").arg(QString::fromUtf8(Side[E]), What);
    };
    for (int P = 0; P < 4; ++P)
      Decode(Enemy.PartsImage[P], FPictures.Parts[E][P], QStringLiteral("パーツイメージ") + QChar(0xFF21 + P));
    Decode(Enemy.InitImage, FPictures.Init[E], QStringLiteral("初期イメージ"));
  }
}

void TShownState::DecodeEnemy(int E) {
  const TEnemyData &D = FSession.Doc().EnemyData[E];
  for (int P = 0; P < 4; ++P)
    FPictures.Parts[E][P] = D.PartsImage[P].IsEmpty() ? QImage() : DecodePicture(D.PartsImage[P]);
  FPictures.Init[E] = D.InitImage.IsEmpty() ? QImage() : DecodePicture(D.InitImage);
}
