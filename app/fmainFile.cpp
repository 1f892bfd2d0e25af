// Document commands: New, Open, Save, Save As, Exit and the close prompt.
#include "app/fmain.h"

#include "app/fLintList.h"
#include "app/uMainTexts.h"
#include "app/uRecoveryCtl.h"
#include "model/uDocFiles.h"

#include <QFileInfo>
#include <QTabBar>
#include <QTableWidget>

namespace {

// Tells whether the reader said anything: it refuses a file without the
// data file's signature silently, and reports another version itself.
class TCountingMessenger : public TMessenger {
public:
  explicit TCountingMessenger(TMessenger &Inner) : FInner(Inner) {}
  TMsgAnswer Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) override {
    ++Count;
    return FInner.Show(Kind, Text, Buttons);
  }
  int Count = 0;

private:
  TMessenger &FInner;
};

TRestoreHost RestoreHost(TFormMain &Form) {
  TRestoreHost Host;
  Host.Parent = &Form;
  Host.Msg = &Form.Msg();
  Host.MayReplace = [&Form] {
    bool CanClose = true;
    Form.FormCloseQuery(CanClose);
    return CanClose;
  };
  Host.Install = [&Form](std::unique_ptr<TDocument> Doc, TEnemyBmpLists Lists, const QString &Path) {
    Form.InstallRecovered(std::move(Doc), std::move(Lists), Path);
  };
  return Host;
}

} // namespace

void TFormMain::File1Click() {
  Save1->setEnabled(FSession->IsModified());
  SaveAs1->setEnabled(Doc().EnemyData[0].InitImage.Size != 0 || Doc().EnemyData[1].InitImage.Size != 0);
}

void TFormMain::New1Click() {
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (!CanClose)
    return;
  OpenDialog1.FileName.clear();
  SaveDialog1.FileName.clear();
  SaveDialog1.InitialDir = OpenDialog1.InitialDir;
  ClearAllData(FSession->MutableDoc());
  FSession->BmpLists() = NewEnemyBmpLists();
  FSession->Reset();
  Tab_PlayerChange();
  UpdateLint(true);
}

void TFormMain::Open1Click() {
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (!CanClose)
    return;
  if (!FDialogs->Execute(this, OpenDialog1))
    return;
  OpenDocument(OpenDialog1.FileName);
}

bool TFormMain::OpenDocument(const QString &FileName) {
  if (FRecovery->OfferFor(FileName, RestoreHost(*this)))
    return true; // the copy came in place of the file
  if (!LoadDocument(FileName))
    return false; // the previous document, its name and IsModified stay
  OpenDialog1.FileName = FileName;
  OpenDialog1.InitialDir = QFileInfo(FileName).absolutePath();
  // The document is loaded: from here on a save must never go to the
  // previous document's file, even when a picture cannot be decoded.
  SaveDialog1.FileName = FileName;
  SaveDialog1.InitialDir = OpenDialog1.InitialDir;
  FSession->Reset();
  try {
    LoadEnemyImages();
  } catch (...) {
    Tab_PlayerChange();
    UpdateLint();
    throw;
  }
  Tab_PlayerChange();
  UpdateLint();
  return true;
}

void TFormMain::OpenFromCommandLine(const QString &FileName) {
  Guard([&] {
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (CanClose)
      OpenDocument(QFileInfo(FileName).absoluteFilePath());
  });
}

void TFormMain::Save1Click() {
  // Without a name there is nowhere to save but through the dialog.
  if (SaveDialog1.FileName.isEmpty()) {
    SaveAs1Click();
    return;
  }
  if (SaveDocument(SaveDialog1.FileName)) {
    FSession->MarkSaved();
    UpdateLint();
  }
}

void TFormMain::SaveAs1Click() {
  if (!FDialogs->Execute(this, SaveDialog1))
    return;
  if (SaveDocument(SaveDialog1.FileName)) {
    OpenDialog1.FileName = SaveDialog1.FileName;
    SaveDialog1.InitialDir = QFileInfo(SaveDialog1.FileName).absolutePath();
    OpenDialog1.InitialDir = SaveDialog1.InitialDir;
    FSession->MarkSaved();
    UpdateLint();
  }
}

void TFormMain::Exit1Click() { close(); }

void TFormMain::FormCloseQuery(bool &CanClose) {
  if (!FSession->IsModified())
    return;
  switch (Msg().Show(TMsgKind::Warning, QString::fromUtf8(SaveQuestionText), TMsgButtons::YesNoCancel)) {
  case TMsgAnswer::Yes:
    CanClose = false; // stays so when the save raises
    Save1Click();
    CanClose = !FSession->IsModified();
    break;
  case TMsgAnswer::No:
    break;
  default:
    CanClose = false;
    break;
  }
}

bool TFormMain::LoadDocument(const QString &FileName) {
  TCountingMessenger Counted(Msg());
  if (::LoadDocument(FSession->MutableDoc(), FSession->BmpLists(), FileName, Counted,
                     [this](const TRGBQuad *Colors, int Count) { SetDisplayPalette(Colors, Count); }))
    return true;
  if (Counted.Count == 0)
    Msg().Show(TMsgKind::Plain, QString::fromUtf8(NotDataFileText).arg(FileName), TMsgButtons::Ok);
  return false;
}

bool TFormMain::SaveDocument(const QString &FileName) {
  return ::SaveDocument(Doc(), FSession->BmpLists(), FileName, IsBackUp, Msg());
}

void TFormMain::UpdateLint(bool Clear) {
  FLintList->SetFindings(Clear ? std::vector<TLintFinding>() : LintDocument(Doc()));
  FLintCount->SetCount(int(FLintList->Findings().size()));
}

// Selects tabs and a grid row only: nothing here is an edit.
void TFormMain::ShowFinding(const TLintFinding &F) {
  if (F.Opponent >= 0)
    Tab_Player->setCurrentIndex(F.Opponent);
  if (F.Part >= 0)
    Tab_Enemy_PartsSelect->setCurrentIndex(F.Part);
  if (F.Speech >= 0)
    Tab_Enemy_SpeechSelect->setCurrentIndex(F.Speech);
  if (F.Row >= 0 && F.Row < Grd_Enemy_AniList->rowCount())
    Grd_Enemy_AniList->setCurrentCell(F.Row, 0);
  activateWindow();
}

void TFormMain::OfferRecoveryCopies() {
  Guard([this] { FRecovery->OfferAtStart(RestoreHost(*this)); });
}

void TFormMain::InstallRecovered(std::unique_ptr<TDocument> Restored, TEnemyBmpLists Lists, const QString &Path) {
  FSession->MutableDoc() = std::move(*Restored);
  FSession->BmpLists() = std::move(Lists);
  // A Save goes where the document came from, through the save transaction.
  OpenDialog1.FileName = Path;
  SaveDialog1.FileName = Path;
  if (!Path.isEmpty()) {
    OpenDialog1.InitialDir = QFileInfo(Path).absolutePath();
    SaveDialog1.InitialDir = OpenDialog1.InitialDir;
  }
  FSession->Reset();
  SetDisplayPalette(Doc().PaletteColors.data(), Doc().PaletteColorCount);
  FSession->MarkUnrecordedChange();
  try {
    LoadEnemyImages();
  } catch (...) {
    Tab_PlayerChange();
    UpdateLint();
    throw;
  }
  Tab_PlayerChange();
  UpdateLint();
}
