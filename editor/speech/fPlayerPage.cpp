#include "editor/speech/fPlayerPage.h"

#include "editor/controls/uControls.h"
#include "editor/controls/uPageServices.h"
#include "editor/speech/uSound.h"
#include "core/speech/uWave.h"

#include <QLabel>
#include <QPushButton>

TPlayerPage::TPlayerPage(TDocSession &Session, TShownState &Shown, TPageServices &Services, QWidget *Parent)
    : QFrame(Parent), FSession(Session), FServices(Services) {
  setObjectName(QStringLiteral("Pnl_PlayerBase"));
  struct TRow {
    int Index;
    const char *Label, *Panel, *Load, *Info, *Test;
  };
  const TRow Rows[] = {
      {1, "「ぬぽ」", "Pnl_Player_NupoTotalTime", "Btn_Player_NupoLoadWave",
       "Btn_Player_NupoInfoWave", "Btn_Player_NupoTest"},
      {2, "「ちゃむ」", "Pnl_Player_ChamuTotalTime", "Btn_Player_ChamuLoadWave",
       "Btn_Player_ChamuInfoWave", "Btn_Player_ChamuTest"},
      {0, "「イェ～イ」", "Pnl_Player_YeahTotalTime", "Btn_Player_YeahLoadWave",
       "Btn_Player_YeahInfoWave", "Btn_Player_YeahTest"},
      {3, "ミス時", "Pnl_Player_MissTotalTime", "Btn_Player_MissLoadWave",
       "Btn_Player_MissInfoWave", "Btn_Player_MissTest"},
  };
  int Y = 8;
  for (const TRow &R : Rows) {
    const QString RowName = QString::fromUtf8(R.Label);
    (new QLabel(RowName, this))->setGeometry(12, Y + 3, 96, 16);
    const int Tag = R.Index;
    QLabel *Time = Pnl_Player_TotalTime[Tag] =
        ::Panel(this, R.Panel, QRect(112, Y, 81, 21));
    Time->setText(QStringLiteral("NoWave"));
    QPushButton *Load = Button(this, R.Load, "WAVの読込", QRect(200, Y, 89, 21));
    QPushButton *Info = Button(this, R.Info, "WAVの情報", QRect(293, Y, 89, 21));
    QPushButton *Test =
        Button(this, R.Test, "テスト再生", QRect(386, Y, 73, 21), true);
    // Four rows of like controls: the row's label tells them apart.
    for (QWidget *W : std::initializer_list<QWidget *>{Time, Load, Info, Test})
      W->setAccessibleDescription(RowName);
    for (QPushButton *B : {Load, Info, Test})
      B->setProperty("Tag", Tag);
    connect(Load, &QPushButton::clicked, this, [this, Tag] {
      FServices.Guard([this, Tag] { LoadWaveClick(Tag); });
    });
    connect(Info, &QPushButton::clicked, this, [this, Tag] {
      FServices.Guard([this, Tag] { InfoWaveClick(Tag); });
    });
    connect(Test, &QPushButton::clicked, this,
            [this, Tag] { FServices.Guard([this, Tag] { TestClick(Tag); }); });
    Y += 28;
  }
  QLabel *Note = ::Panel(this, "Panel3", QRect(12, Y + 4, 305, 29));
  Note->setText(
      QStringLiteral("プレーヤーは音声のみで、アニメーションはありません。"));
  QPalette Red = Note->palette();
  Red.setColor(QPalette::WindowText, Qt::red);
  Note->setPalette(Red);

  connect(&FSession, &TDocSession::PlayerWaveChanged, this, &TPlayerPage::ShowWaveTime);
  connect(&Shown, &TShownState::TabShown, this, [this](int Tab) {
    if (Tab == EnemyCount)
      FillAll();
  });
  connect(&Shown, &TShownState::DocumentShown, this, &TPlayerPage::FillAll);
}

void TPlayerPage::FillAll() {
  for (int I = 0; I < PlayerWaveCount; ++I)
    ShowWaveTime(I);
}

int TPlayerPage::RowAt(QPoint Pos) const {
  for (int Tag = 0; Tag < PlayerWaveCount; ++Tag) {
    // A row runs the page's width, from its label to its last button.
    const QRect Panel = Pnl_Player_TotalTime[Tag]->geometry();
    if (QRect(0, Panel.top() - 3, width(), 28).contains(Pos))
      return Tag;
  }
  return -1;
}

void TPlayerPage::ShowWaveTime(int Index) {
  const TDataBlock &Wave = FSession.Doc().PlayerWave[Index];
  Pnl_Player_TotalTime[Index]->setText(
      Wave.Size > 0 ? QStringLiteral("Total %1").arg(GetWaveTotalTime(Wave))
                    : QStringLiteral("NoWave"));
}

void TPlayerPage::LoadWaveClick(int Tag) {
  QString FileName;
  if (FServices.ChooseWaveFile(FileName))
    LoadWave(Tag, FileName);
}

void TPlayerPage::LoadWave(int Tag, const QString &FileName) {
  TDataBlock New;
  if (ReadPlayerWave(FSession.Doc(), Tag, FileName, FServices.Msg(), New))
    FSession.SetPlayerWave(Tag, std::move(New), QStringLiteral("WAVの読込"));
}

void TPlayerPage::InfoWaveClick(int Tag) {
  const TDataBlock &Wave = FSession.Doc().PlayerWave[Tag];
  if (Wave.Size > 0 && FServices.ShowWaveInfo(Wave))
    FSession.SetPlayerWave(Tag, TDataBlock(), QStringLiteral("WAVの削除"));
}

void TPlayerPage::TestClick(int Tag) {
  const TDataBlock &Wave = FSession.Doc().PlayerWave[Tag];
  if (Wave.Size > 0)
    FServices.Sound().PlaySync(Wave);
}
