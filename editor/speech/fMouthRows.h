#pragma once
// The dialog that suggests a speech's mouth rows from its voice: the part,
// the frame each mouth state shows, the largest number of rows and a preview
// of the segments over the waveform. It changes nothing itself; the caller
// reads Mapping() and Suggestion() after OK.
#include "core/speech/uMouth.h"
#include "core/speech/uWave.h"

#include <QDialog>
#include <QImage>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class TSpinEdit;
class TMouthPreview;

class TFrm_MouthRows : public QDialog {
  Q_OBJECT
public:
  // Strips: the decoded frame strips of the opponent's parts A..D.
  TFrm_MouthRows(QWidget *Parent, const TDataBlock &Voice, TVoicePcm Pcm, const TEnemyData &Enemy,
                 const QImage (&Strips)[4], const TMouthMapping &Start, int MaxRows);

  TMouthMapping Mapping() const;
  int MaxRows() const;
  const TMouthSuggestion &Suggestion() const { return FSuggestion; }

private:
  void PartChanged();
  void FrameChanged(int Mouth);
  void Suggest();

  TVoicePcm FPcm;
  uint8_t FCounts[4] = {};
  std::vector<QImage> FFrames[4]; // frame n of part p at [p][n - 1]
  TMouthSuggestion FSuggestion;
  QComboBox *Cmb_Part;
  TSpinEdit *Spn_Frame[MouthCount];
  QLabel *Img_Frame[MouthCount];
  TSpinEdit *Spn_MaxRows;
  TMouthPreview *Img_Preview;
  QPushButton *Btn_OK;
  QPushButton *Btn_Cancel;
};

// The last mapping and row limit used for an opponent (0 = left, 1 = right);
// part A with frames 1, 2, 3, ... and 100 rows when none was kept.
void ReadMouthSettings(QSettings &Store, int Enemy, TMouthMapping &Mapping, int &MaxRows);
void WriteMouthSettings(QSettings &Store, int Enemy, const TMouthMapping &Mapping, int MaxRows);
