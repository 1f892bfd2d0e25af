// Document commands: New, Open, Save, Save As, Exit and the close prompt.
#include "editor/app/fmain.h"

#include "core/model/NcError.h"
#include "core/session/uDocFiles.h"
#include "editor/app/fLintList.h"
#include "editor/app/uDocState.h"
#include "editor/app/uMainTexts.h"
#include "editor/app/uRecoveryCtl.h"

#include <QFileInfo>
#include <QTabBar>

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
  FSession->NewDocument();
  UpdateLint(true);
  UpdateDocState();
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
  if (FRecovery->OfferFor(FileName, RestoreHost()))
    return true; // the copy came in place of the file
  if (!LoadDocument(FileName))
    return false; // the previous document, its name and IsModified stay
  // The document is loaded: from here on a save must never go to the
  // previous document's file, even when a picture cannot be decoded.
  SetDocumentName(FileName);
  DocumentInPlace();
  return true;
}

void TFormMain::SetDocumentName(const QString &FileName) {
  OpenDialog1.FileName = FileName;
  SaveDialog1.FileName = FileName;
  if (!FileName.isEmpty()) {
    OpenDialog1.InitialDir = QFileInfo(FileName).absolutePath();
    SaveDialog1.InitialDir = OpenDialog1.InitialDir;
  }
  UpdateDocState();
}

void TFormMain::DocumentInPlace() {
  UpdateLint();
  const QStringList &Failed = FShown->PictureFailures();
  if (!Failed.isEmpty())
    throw ENcError(QStringLiteral("次のイメージはビットマップとして読み込めませんでした。\n") +
                   Failed.join(QLatin1Char('\n')));
}

void TFormMain::OpenFromCommandLine(const QString &FileName) {
  RunCommand([&] {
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
    UpdateDocState();
  }
}

void TFormMain::Exit1Click() { close(); }

void TFormMain::FormCloseQuery(bool &CanClose) {
  // What is being typed in a cell is part of the document asked about.
  FSession->EndOpenStep(true);
  if (!FSession->IsModified())
    return;
  switch (Messages().Show(TMsgKind::Warning, QString::fromUtf8(SaveQuestionText), TMsgButtons::YesNoCancel)) {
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
  TCountingMessenger Counted(Messages());
  if (FSession->Load(FileName, Counted))
    return true;
  if (Counted.Count == 0)
    Messages().Show(TMsgKind::Plain, QString::fromUtf8(NotDataFileText).arg(FileName), TMsgButtons::Ok);
  return false;
}

bool TFormMain::SaveDocument(const QString &FileName) {
  return ::SaveDocumentPair(Doc(), FSession->BmpLists(), FileName, FIsBackUp, Messages());
}

void TFormMain::UpdateLint(bool Clear) {
  if (Clear)
    FLint->Clear();
  else
    FLint->Recount();
}

void TFormMain::UpdateDocState() { FDocState->SetState(SaveDialog1.FileName, FSession->IsModified()); }

// Selects tabs and a grid row only: nothing here is an edit.
void TFormMain::ShowFinding(const TLintFinding &F) {
  if (F.Opponent >= 0)
    FShown->ShowTab(F.Opponent);
  if (F.Part >= 0)
    FShown->ShowPart(F.Part);
  if (F.Speech >= 0)
    FShown->ShowSpeech(F.Speech);
  if (F.Row >= 0)
    FShown->ShowRow(F.Row);
  activateWindow();
}

TRestoreHost TFormMain::RestoreHost() {
  TRestoreHost Host;
  Host.Parent = this;
  Host.Msg = &Messages();
  Host.MayReplace = [this] {
    bool CanClose = true;
    FormCloseQuery(CanClose);
    return CanClose;
  };
  Host.Install = [this](std::unique_ptr<TDocument> Doc, TEnemyBmpLists Lists, const QString &Path) {
    // A Save goes where the document came from, through the save transaction.
    SetDocumentName(Path);
    FSession->InstallRecovered(std::move(*Doc), std::move(Lists));
    DocumentInPlace();
  };
  return Host;
}

void TFormMain::OfferRecoveryCopies() {
  RunCommand([this] { FRecovery->OfferAtStart(RestoreHost()); });
}
