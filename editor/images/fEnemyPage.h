#pragma once
// The opponent page's left half: the view of the opponent as the game shows
// it (the shown frames, the speech balloon) and the panel of the chosen part.
#include "core/session/uShownState.h"
#include "core/images/uDisplayPalette.h"

#include <QImage>
#include <QWidget>

#include <utility>
#include <vector>

class QPushButton;
class QTabBar;
class TImageView;
class TPageServices;
class TSpinEdit;

class TEnemyPage : public QWidget {
  Q_OBJECT
public:
  TEnemyPage(TDocSession &Session, TShownState &Shown, TPageServices &Services, QWidget *Parent);

private:
  const TEnemyData &Enemy() const { return FShown.EnemyData(); }
  int Part() const { return FShown.Part(); }
  void FillEnemy();
  void SetDisplayPalette();
  void DrawEnemyView();
  void DrawFukidashi();
  void PutFukidashi();
  void OnFramesShown(int E);
  void ShowPlayFrame(const TRowFrames &Frames);
  void RefreshPartFields();
  void OnPartShown(int Part);
  void Spn_Enemy_DispPartsNoChange();
  void SetField(TPartField Field, TSpinEdit *Spin);
  void SessionPartChanged(int E, int P);
  void OnPicturesChanged(int E);
  void SessionSpeechChanged(int E, int S, int What);
  void Btn_Enemy_InfoPartsImageClick();

  TDocSession &FSession;
  TShownState &FShown;
  TPageServices &FServices;
  bool FShowing = false; // fields are being filled from the document
  bool IsPaletteDevice = false;
  TDisplayPalette DisplayPalette;
  QImage FukidashiBitmap;

  TImageView *Img_Enemy_View = nullptr;
  QTabBar *Tab_Enemy_PartsSelect = nullptr;
  TSpinEdit *Spn_Enemy_DispPartsNo = nullptr;
  // The fields a user types, with the part field each one shows.
  std::vector<std::pair<TSpinEdit *, TPartField>> FFields;
  QPushButton *Btn_Enemy_InfoPartsImage = nullptr;
};
