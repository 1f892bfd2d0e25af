#pragma once
// The opponent page's left half: the view of the opponent as the game shows
// it (with the picture cache it draws from and the speech balloon) and the
// panel of the chosen part.
#include "core/session/uDocSession.h"
#include "core/images/uDisplayPalette.h"

#include <QImage>
#include <QWidget>

class QPushButton;
class QTabBar;
class TImageView;
class TPageServices;
class TSpinEdit;

class TEnemyPage : public QWidget {
  Q_OBJECT
public:
  TEnemyPage(TDocSession &Session, TPageServices &Services, QWidget *Parent);

  // The view's bitmap, made when the window is first shown.
  void FirstShow();
  void ShowEnemy(int Enemy);
  void ShowPart(int Part);
  // The balloon of this speech goes on the view.
  void ShowSpeech(int Speech);
  void SetFukidashiShown(bool Shown);
  void SetDisplayPalette(const TRGBQuad *Colors, int Count);
  // Decodes every picture of the document; raises naming those that fail.
  void LoadEnemyImages();

  // What the speech page picks: the shown frame of one part, or of all four.
  void ShowFrame(int Part, int Frame);
  void ShowFrames(const TRowFrames &Frames);
  // One step of a test playback, drawn at once.
  void ShowPlayFrame(const TRowFrames &Frames);

  int PartsNo() const { return FPart; }
  const QImage (&PartsImages(int Enemy) const)[4] { return EnemyPartsImage[Enemy]; }

private:
  const TEnemyData &Enemy() const { return FSession.Doc().EnemyData[FEnemy]; }
  void DrawEnemyView();
  void SetShownFrame(int Part, int Frame);
  void DrawFukidashi();
  void PutFukidashi();
  void RefreshPartFields();
  void Tab_Enemy_PartsSelectChange();
  void Spn_Enemy_DispPartsNoChange();
  void SetField(TPartField Field, TSpinEdit *Spin);
  void SessionPartChanged(int E, int P);
  void SessionPicturesChanged(int E);
  void SessionSpeechChanged(int E, int S, int What);
  void Btn_Enemy_InfoPartsImageClick();

  TDocSession &FSession;
  TPageServices &FServices;
  int FEnemy = 0;
  int FPart = 0;
  int FSpeech = 0;
  bool FShowing = false; // fields are being filled from the document
  bool IsFukidashi = true;
  bool IsPaletteDevice = false;
  TDisplayPalette DisplayPalette;
  QImage EnemyDefImage[EnemyCount];
  QImage EnemyPartsImage[EnemyCount][4];
  QImage FukidashiBitmap;

  TImageView *Img_Enemy_View = nullptr;
  QTabBar *Tab_Enemy_PartsSelect = nullptr;
  TSpinEdit *Spn_Enemy_DispPartsNo = nullptr;
  TSpinEdit *Spn_Enemy_PartsCount = nullptr;
  TSpinEdit *Spn_Enemy_PartsLeft = nullptr;
  TSpinEdit *Spn_Enemy_PartsTop = nullptr;
  TSpinEdit *Spn_Enemy_PartsWidth = nullptr;
  TSpinEdit *Spn_Enemy_PartsHeight = nullptr;
  QPushButton *Btn_Enemy_InfoPartsImage = nullptr;
};
