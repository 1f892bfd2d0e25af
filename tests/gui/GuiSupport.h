#pragma once
// Seams and fixtures for driving the main window in tests.
#include "editor/app/fmain.h"
#include "editor/controls/uImageView.h"
#include "editor/controls/uSpinEdit.h"
#include "editor/controls/uUiSeams.h"
#include "editor/images/fEnemyPage.h"
#include "editor/images/fPartsInfo.h"
#include "editor/speech/fSpeechPage.h"
#include "editor/speech/fWavInfo.h"
#include "core/speech/uSpeechTexts.h"
#include "editor/speech/uWaveView.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>

#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Answers file dialogs from a script: a name chooses it, an empty string cancels.
class TScriptedDialogs : public TFileDialogs {
public:
  std::deque<QString> Answers;
  std::vector<TFileDialog> Seen;
  bool Execute(QWidget *, TFileDialog &Dialog) override {
    Seen.push_back(Dialog);
    if (Answers.empty())
      return false;
    const QString A = Answers.front();
    Answers.pop_front();
    if (A.isEmpty())
      return false;
    Dialog.FileName = A;
    return true;
  }
};

// A main window with recorded messages, scripted dialogs and settings in a
// temporary file; shown, so its first-show steps have run.
struct TWindowRig {
  QTemporaryDir Dir;
  TRecordingMessenger Msg;
  TScriptedDialogs Dialogs;
  std::unique_ptr<QSettings> Settings;
  std::unique_ptr<TFormMain> Form;

  explicit TWindowRig(const QString &Stored = {}); // Stored: ini text to start from
  QString Path(const QString &Name) const { return Dir.filePath(Name); }
  void Reopen(); // closes (if open) and makes a fresh window on the same settings
};

// An 8-bit bitmap of Width x Height whose pixel (x, y) (y from the top) has
// index Pixel(x, y); colour i of the table is (red 3i, green 2i, blue i).
std::vector<uint8_t> MakeIndexedBmp(int Width, int Height, int Colors, const std::function<int(int, int)> &Pixel);
// Part P at (Left, Top), Count frames of Width x Height; frame n of part P is
// drawn in colour 10 * (P + 1) + n.
void SetPartStrip(TEnemyData &E, int P, int Left, int Top, int Width, int Height, int Count = 3);
inline QRgb TableColour(int I) { return qRgb(3 * I, 2 * I, I); }

// A widget or action of Window by object name; a test without it cannot go on.
template <class T> T *Child(const QObject &Window, const char *Name) {
  T *Found = Window.findChild<T *>(QString::fromLatin1(Name));
  if (!Found)
    qFatal("no %s named %s", T::staticMetaObject.className(), Name);
  return Found;
}

inline constexpr const char *ExportPartsName[4] = {"ExportPartsA", "ExportPartsB", "ExportPartsC", "ExportPartsD"};

// Runs the steps on the modal dialog named Name as soon as it is shown, then
// closes it if the steps have not, so a test never hangs on a modal loop.
struct TModalScript {
  std::vector<std::function<void(QDialog &)>> Steps;
  int Shown = 0;
  QTimer Poll;
  void Run(const char *Name);
};
void Click(QDialog &D, const char *Button);
