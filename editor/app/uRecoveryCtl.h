#pragma once
// Keeps a recovery copy of the session's document while it has unsaved
// changes, and offers the copies of editors that died.
//
// A copy is taken a few seconds after the first unsaved change, then at most
// once per interval while changes go on. The snapshot is taken on the GUI
// thread (microseconds: blocks are shared, not copied) and written on a worker
// thread, one copy at a time.
#include "core/model/Messenger.h"
#include "core/session/uRecovery.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class QStatusBar;
class QWidget;
class TDocSession;

// What restoring a copy needs of the window.
struct TRestoreHost {
  QWidget *Parent = nullptr;
  TMessenger *Msg = nullptr;
  // Asks about unsaved changes as Open does; false keeps the document.
  std::function<bool()> MayReplace;
  // Makes the copy the window's document, carrying the name Path (empty: new).
  std::function<void(std::unique_ptr<TDocument>, TEnemyBmpLists, const QString &Path)> Install;
};

enum class TRecoveryAnswer { Restore, Discard, Later };

class TRecoveryCtl : public QObject {
  Q_OBJECT
public:
  // DocPath gives the file a Save writes to, empty for a new document.
  // Status shows a failed copy; it may be null.
  TRecoveryCtl(TDocSession &Session, std::function<QString()> DocPath, QStatusBar *Status, QObject *Parent = nullptr,
               const QString &Root = RecoveryRoot());
  // Waits for a copy being written; a normal end leaves no copy.
  ~TRecoveryCtl() override;

  static constexpr int FirstDelayMs = 3000;
  void SetDelays(int FirstMs, int IntervalMs);
  int IntervalMs() const { return FInterval; }

  // Removes this editor's copy (saved, replaced or dropped).
  void Discard();
  // Blocks until no copy is being written.
  void WaitForWriter();
  // This editor's folder; empty before its first copy.
  QString Folder() const { return FWriter->Folder(); }
  QString Root() const { return FRoot; }
  bool Failing() const { return FFailing; }
  // How long the last copy held the GUI thread, in nanoseconds of wall time
  // and of the thread's own CPU time (benchmark).
  qint64 LastHoldNs() const { return FLastHold; }
  qint64 LastHoldCpuNs() const { return FLastHoldCpu; }

  // On start: offers, one after another, the copies of dead editors not
  // offered yet in this run.
  void OfferAtStart(const TRestoreHost &Host);
  // On Open of FileName, after Open asked about unsaved changes: offers its
  // copies. True when one was restored in place of the file.
  bool OfferFor(const QString &FileName, const TRestoreHost &Host);

  // Shows the question for Copy; tests answer it by object name.
  static TRecoveryAnswer Ask(QWidget *Parent, const TRecoveryCopy &Copy);
  // The document and time a question names.
  static QString Describe(const TRecoveryCopy &Copy);

  // Test seam for faults the disk rarely makes: asked before each copy is
  // written (on the thread that writes it) and before a dead editor's copy
  // is deleted; a reason returned fails that step with it.
  enum class TStep { Write, Delete };
  std::function<QString(TStep)> Fault;

signals:
  void CopyWritten();
  void CopyFailed(const QString &Why);

private:
  void Changed();
  void Schedule();
  void WriteLater();
  void Finished(bool Ok, const QString &Why, int Epoch);
  // A copy written at once, on this thread.
  bool WriteNow(QString &Why);
  bool WriteCopy(const TDocSnapshot &Snap, const QString &Path, QString &Why);
  bool DeleteClaimed(TRecoveryClaim &Claim, QString &Why);
  bool Offer(const std::function<bool(const TRecoveryCopy &)> &Wanted, bool Asked, const TRestoreHost &Host);

  TDocSession &FSession;
  std::function<QString()> FDocPath;
  QStatusBar *FStatus;
  const QString FRoot;
  std::unique_ptr<TRecoveryWriter> FWriter;
  QThreadPool FPool; // one thread: never two copies at once
  QTimer FTimer;
  QElapsedTimer FSinceSnapshot; // invalid: no copy since the document was last clean
  int FFirst = FirstDelayMs;
  int FInterval = 60000;
  bool FDirty = false;   // changed since the last snapshot
  bool FBusy = false;    // a copy is being written
  bool FFailing = false; // the last copy failed (shown once)
  QString FShown;        // the status text of the failure
  int FEpoch = 0;        // counts discards: a copy begun before one is stale
  qint64 FLastHold = 0;
  qint64 FLastHoldCpu = 0;
  QSet<QString> FOffered;
};
