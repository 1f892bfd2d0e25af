#include "editor/app/uRecoveryCtl.h"

#include "core/session/uDocSession.h"
#include "core/session/uSnapshot.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <new>

#include <time.h>

namespace {

const char *const QuestionText = "保存されていない変更が見つかりました。復元しますか？";
const char *const DamagedText = "保存されていない変更が見つかりましたが、壊れているため復元できません。破棄しますか？";

QString SameFile(const QString &Path) { return QFileInfo(Path).absoluteFilePath(); }

qint64 ThreadCpuNs() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return qint64(T.tv_sec) * 1000000000 + T.tv_nsec;
}

} // namespace

TRecoveryCtl::TRecoveryCtl(TDocSession &Session, std::function<QString()> DocPath, QStatusBar *Status, QObject *Parent,
                           const QString &Root)
    : QObject(Parent), FSession(Session), FDocPath(std::move(DocPath)), FStatus(Status), FRoot(Root),
      FWriter(std::make_unique<TRecoveryWriter>(Root)) {
  FPool.setMaxThreadCount(1);
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TRecoveryCtl::WriteLater);
  connect(&Session, &TDocSession::ModifiedChanged, this, [this](bool Modified) {
    if (Modified)
      Changed();
    else
      Discard(); // saved, replaced, or undone back to what is on disk
  });
  connect(&Session.Stack(), &QUndoStack::indexChanged, this, &TRecoveryCtl::Changed);
  connect(&Session, &TDocSession::PartChanged, this, &TRecoveryCtl::Changed);
  connect(&Session, &TDocSession::SpeechChanged, this, &TRecoveryCtl::Changed);
  connect(&Session, &TDocSession::PlayerWaveChanged, this, &TRecoveryCtl::Changed);
  connect(&Session, &TDocSession::PicturesChanged, this, &TRecoveryCtl::Changed);
  connect(&Session, &TDocSession::PaletteChanged, this, &TRecoveryCtl::Changed);
}

TRecoveryCtl::~TRecoveryCtl() {
  FTimer.stop();
  FPool.waitForDone();
}

void TRecoveryCtl::SetDelays(int FirstMs, int IntervalMs) {
  FFirst = FirstMs;
  FInterval = IntervalMs;
}

void TRecoveryCtl::WaitForWriter() { FPool.waitForDone(); }

void TRecoveryCtl::Changed() {
  if (!FSession.IsModified())
    return;
  FDirty = true;
  Schedule();
}

void TRecoveryCtl::Schedule() {
  if (FBusy || FTimer.isActive())
    return;
  const int Delay = FSinceSnapshot.isValid() ? int(std::max<qint64>(0, FInterval - FSinceSnapshot.elapsed())) : FFirst;
  FTimer.start(Delay);
}

void TRecoveryCtl::WriteLater() {
  if (FBusy || !FDirty || !FSession.IsModified())
    return;
  // A command waiting on a modal box may have the document half changed.
  if (QApplication::activeModalWidget()) {
    FTimer.start(1000);
    return;
  }
  QElapsedTimer Hold;
  Hold.start();
  const qint64 Cpu = ThreadCpuNs();
  std::shared_ptr<TDocSnapshot> Snap;
  try {
    Snap = std::make_shared<TDocSnapshot>(TakeSnapshot(FSession.Doc(), FSession.BmpLists()));
  } catch (const std::bad_alloc &) {
    FSinceSnapshot.start();
    Finished(false, QStringLiteral("メモリが足りません。"), FEpoch);
    return;
  }
  FDirty = false;
  FBusy = true;
  FSinceSnapshot.start();
  const int Epoch = FEpoch;
  const QString Path = FDocPath();
  FPool.start([this, Snap, Path, Epoch] {
    QString Why;
    const bool Ok = WriteCopy(*Snap, Path, Why);
    QMetaObject::invokeMethod(
        this, [this, Ok, Why, Epoch] { Finished(Ok, Why, Epoch); }, Qt::QueuedConnection);
  });
  FLastHold = Hold.nsecsElapsed();
  FLastHoldCpu = ThreadCpuNs() - Cpu;
}

void TRecoveryCtl::Finished(bool Ok, const QString &Why, int Epoch) {
  if (Epoch != FEpoch)
    return; // discarded meanwhile
  FBusy = false;
  if (Ok) {
    if (FFailing && FStatus && FStatus->currentMessage() == FShown)
      FStatus->clearMessage();
    FFailing = false;
    emit CopyWritten();
  } else {
    // Tried again at the interval; said once, in the status bar, so typing
    // goes on undisturbed.
    FDirty = true;
    if (!FFailing) {
      FFailing = true;
      FShown = QStringLiteral("復元用のコピーを保存できません：%1").arg(Why);
      if (FStatus)
        FStatus->showMessage(FShown);
    }
    emit CopyFailed(Why);
  }
  if (FDirty && FSession.IsModified())
    Schedule();
}

void TRecoveryCtl::Discard() {
  ++FEpoch;
  FTimer.stop();
  FPool.waitForDone();
  FBusy = false;
  FDirty = false;
  FSinceSnapshot.invalidate();
  FWriter->Discard();
  if (FFailing && FStatus && FStatus->currentMessage() == FShown)
    FStatus->clearMessage();
  FFailing = false;
}

bool TRecoveryCtl::WriteNow(QString &Why) {
  FTimer.stop();
  FPool.waitForDone();
  ++FEpoch; // a result still queued is older than this copy
  FBusy = false;
  FDirty = false;
  FSinceSnapshot.start();
  try {
    const TDocSnapshot Snap = TakeSnapshot(FSession.Doc(), FSession.BmpLists());
    return WriteCopy(Snap, FDocPath(), Why);
  } catch (const std::bad_alloc &) {
    Why = QStringLiteral("メモリが足りません。");
    return false;
  }
}

bool TRecoveryCtl::WriteCopy(const TDocSnapshot &Snap, const QString &Path, QString &Why) {
  if (Fault && !(Why = Fault(TStep::Write)).isEmpty())
    return false;
  return FWriter->Write(Snap, Path, Why);
}

bool TRecoveryCtl::DeleteClaimed(TRecoveryClaim &Claim, QString &Why) {
  if (Fault && !(Why = Fault(TStep::Delete)).isEmpty())
    return false;
  return Claim.Delete(Why);
}

// --- restore ------------------------------------------------------------------

QString TRecoveryCtl::Describe(const TRecoveryCopy &Copy) {
  const QString Name = Copy.DocPath.isEmpty() ? QStringLiteral("新規ドキュメント") : QFileInfo(Copy.DocPath).fileName();
  QString When = QStringLiteral("不明");
  if (Copy.Time.isValid()) {
    const QDateTime Local = Copy.Time.toLocalTime();
    When = Local.toString(Local.date() == QDate::currentDate() ? QStringLiteral("HH:mm")
                                                               : QStringLiteral("yyyy/MM/dd HH:mm"));
  }
  return QStringLiteral("ドキュメント：%1\n時刻：%2").arg(Name, When);
}

TRecoveryAnswer TRecoveryCtl::Ask(QWidget *Parent, const TRecoveryCopy &Copy) {
  const bool Good = Copy.State == TCopyState::Good;
  QMessageBox Box(Parent);
  Box.setObjectName(QStringLiteral("RecoveryQuestion"));
  Box.setWindowTitle(QStringLiteral("確認"));
  Box.setIcon(Good ? QMessageBox::Question : QMessageBox::Warning);
  Box.setText(QString::fromUtf8(Good ? QuestionText : DamagedText));
  Box.setInformativeText(Describe(Copy));
  QPushButton *Restore = nullptr;
  if (Good) {
    Restore = Box.addButton(QStringLiteral("復元(&R)"), QMessageBox::AcceptRole);
    Restore->setObjectName(QStringLiteral("Btn_Restore"));
  }
  QPushButton *Drop = Box.addButton(QStringLiteral("破棄(&D)"), QMessageBox::DestructiveRole);
  Drop->setObjectName(QStringLiteral("Btn_Discard"));
  QPushButton *Later = Box.addButton(QStringLiteral("後で(&L)"), QMessageBox::RejectRole);
  Later->setObjectName(QStringLiteral("Btn_Later"));
  // Closing the box keeps the copy: nothing is lost by a slip.
  Box.setEscapeButton(Later);
  Box.setDefaultButton(Good ? Restore : Later);
  Box.exec();
  if (Restore && Box.clickedButton() == Restore)
    return TRecoveryAnswer::Restore;
  if (Box.clickedButton() == Drop)
    return TRecoveryAnswer::Discard;
  return TRecoveryAnswer::Later;
}

void TRecoveryCtl::OfferAtStart(const TRestoreHost &Host) {
  Offer([this](const TRecoveryCopy &Copy) { return !FOffered.contains(Copy.Id); }, false, Host);
}

bool TRecoveryCtl::OfferFor(const QString &FileName, const TRestoreHost &Host) {
  const QString Wanted = SameFile(FileName);
  return Offer([&](const TRecoveryCopy &Copy) { return !Copy.DocPath.isEmpty() && SameFile(Copy.DocPath) == Wanted; },
               true, Host);
}

bool TRecoveryCtl::Offer(const std::function<bool(const TRecoveryCopy &)> &Wanted, bool Asked,
                         const TRestoreHost &Host) {
  bool Restored = false;
  const QString Own = Folder();
  for (const TRecoveryCopy &Listed : ListRecoveryCopies(FRoot)) {
    if (Listed.State == TCopyState::Running || Listed.Folder == Own || !Wanted(Listed))
      continue;
    // Held while it is offered: an editor starting beside this one skips it.
    TRecoveryClaim Claim;
    TRecoveryCopy Copy;
    if (!Claim.Take(Listed.Folder, Copy))
      continue;
    FOffered.insert(Copy.Id);
    QString Why;
    switch (Ask(Host.Parent, Copy)) {
    case TRecoveryAnswer::Later:
      break;
    case TRecoveryAnswer::Discard:
      if (!DeleteClaimed(Claim, Why))
        Host.Msg->Show(TMsgKind::Error, QStringLiteral("復元用のコピーを削除できません。\n%1").arg(Why),
                       TMsgButtons::Ok);
      break;
    case TRecoveryAnswer::Restore: {
      if (!Asked && !Host.MayReplace())
        break; // kept for later
      auto Doc = std::make_unique<TDocument>();
      TEnemyBmpLists Lists = NewEnemyBmpLists();
      if (!Claim.Load(*Doc, Lists, Why)) {
        Host.Msg->Show(TMsgKind::Error, QStringLiteral("復元できません。\n%1").arg(Why), TMsgButtons::Ok);
        break;
      }
      Host.Install(std::move(Doc), std::move(Lists), Copy.DocPath);
      Restored = true;
      Asked = false; // the next one replaces the restored document: ask again
      // The old copy goes only once the work is in this editor's own.
      if (!WriteNow(Why)) {
        Changed(); // tried again at the interval
        Host.Msg->Show(TMsgKind::Error,
                       QStringLiteral("復元用のコピーを保存できません。元のコピーは残します。\n%1").arg(Why),
                       TMsgButtons::Ok);
        break;
      }
      if (!DeleteClaimed(Claim, Why))
        Host.Msg->Show(TMsgKind::Error, QStringLiteral("復元用のコピーを削除できません。\n%1").arg(Why),
                       TMsgButtons::Ok);
      break;
    }
    }
  }
  return Restored;
}
