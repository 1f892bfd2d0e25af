#pragma once
// The player page: the player's four voices, each with its length, import,
// information (and delete) and test playback.
#include "core/session/uShownState.h"

#include <QFrame>

class QLabel;
class QPushButton;
class TPageServices;

class TPlayerPage : public QFrame {
  Q_OBJECT
public:
  TPlayerPage(TDocSession &Session, TShownState &Shown, TPageServices &Services, QWidget *Parent);
  // The voice whose row is at Pos (page coordinates), or -1.
  int RowAt(QPoint Pos) const;
  // The import of a row's "WAVの読込" button, for a file already chosen.
  void LoadWave(int Tag, const QString &FileName);

private:
  void FillAll();
  void ShowWaveTime(int Index);
  void LoadWaveClick(int Tag);
  void InfoWaveClick(int Tag);
  void TestClick(int Tag);

  TDocSession &FSession;
  TPageServices &FServices;
  QLabel *Pnl_Player_TotalTime[PlayerWaveCount] = {};
};
