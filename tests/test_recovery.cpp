// Snapshots of a document and the recovery copies written from them.
#include "core/session/uDocFiles.h"
#include "core/model/uFileInf.h"
#include "core/session/uRecovery.h"
#include "core/session/uSnapshot.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A document with something in every kind of field, and base image lists.
struct TFilledDocument {
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();

  TFilledDocument() {
    MakeCompleteDocument(*Doc);
    TEnemyData &E = Doc->EnemyData[1];
    FillBlock(E.PartsImage[2], MakeBmp(30, 10, 16, 3));
    E.PartsCount[2] = 3;
    E.PartsLeft[2] = -5;
    E.PartsWidth[2] = 10;
    E.PartsHeight[2] = 10;
    E.Speech[4].AniCount = 2;
    E.Speech[4].AniList[1] = {40, {1, -1, 2, 0}};
    SetBalloon(0, "start");
    auto Entry = std::make_unique<TBmpData>();
    Entry->BmpFileName = "C:\\faces\\left.bmp";
    Entry->UseParts[1] = true;
    Lists[0]->Items.push_back(std::move(Entry));
    Lists[0]->PartsRect[1] = {10, 20, 30, 40};
  }
  void SetBalloon(int Enemy, const char *Text) {
    TFukidashi &F = Doc->EnemyData[Enemy].Speech[0].Fukidashi;
    F.Len = uint8_t(std::strlen(Text));
    std::memcpy(F.Text, Text, F.Len);
  }
};

// What Save writes for a document: the data file and the companion text.
struct TSaved {
  std::vector<uint8_t> Data;
  QByteArray Companion;
  bool operator==(const TSaved &) const = default;
};

TSaved Saved(const TDocument &Doc, const TEnemyBmpLists &Lists) {
  QTemporaryDir Dir;
  TRecordingMessenger Msg;
  const QString File = Dir.filePath(QStringLiteral("x.NCD"));
  EXPECT_TRUE(SaveDataFile(Doc, File, Msg));
  QBuffer Text;
  Text.open(QIODevice::WriteOnly);
  EXPECT_FALSE(Lists[0]->WriteToText(Text) || Lists[1]->WriteToText(Text));
  return {ReadFileBytes(File), Text.data()};
}

TEST(Snapshot, WritesWhatTheDocumentWritesAndSharesItsBlocks) {
  TFilledDocument F;
  const TDocSnapshot Snap = TakeSnapshot(*F.Doc, F.Lists);
  EXPECT_EQ(Saved(*Snap.Doc, Snap.Lists), Saved(*F.Doc, F.Lists));
  EXPECT_EQ(Snap.Doc->EnemyData[0].InitImage.Data, F.Doc->EnemyData[0].InitImage.Data);
  EXPECT_EQ(Snap.Doc->PlayerWave[2].Data, F.Doc->PlayerWave[2].Data);
  EXPECT_EQ(Snap.Doc->EnemyData[1].PartsImage[2].Data, F.Doc->EnemyData[1].PartsImage[2].Data);
  EXPECT_TRUE(Snap.Doc->EnemyData[0].PartsImage[0].IsEmpty());
}

// Every way the editor changes a document after a snapshot was taken: the
// snapshot must still write what the document held when it was taken.
TEST(Snapshot, KeepsItsContentWhateverTheDocumentDoesAfterwards) {
  const std::pair<const char *, std::function<void(TFilledDocument &)>> Edits[] = {
      {"a voice replaced",
       [](TFilledDocument &F) {
         TDataBlock New;
         FillBlock(New, MakeWav8(22050, std::vector<uint8_t>(500, 7)));
         F.Doc->EnemyData[0].Speech[6].Wave = std::move(New);
       }},
      {"a picture deleted", [](TFilledDocument &F) { FreeBlock(F.Doc->EnemyData[1].PartsImage[2]); }},
      {"a block reallocated", [](TFilledDocument &F) { ASSERT_FALSE(ReallocBlock(F.Doc->PlayerWave[0], 100000)); }},
      {"a block allocated anew", [](TFilledDocument &F) { ASSERT_FALSE(AllocBlock(F.Doc->PlayerWave[1], 10)); }},
      {"fields, rows and balloon",
       [](TFilledDocument &F) {
         F.Doc->EnemyData[1].PartsLeft[2] = 99;
         F.Doc->EnemyData[1].Speech[4].AniList[1].Time = 60;
         F.Doc->EnemyData[1].Speech[4].AniCount = 1;
         F.SetBalloon(0, "changed");
         F.Lists[0]->Items[0]->BmpFileName = "other.bmp";
         F.Lists[1]->Items.push_back(std::make_unique<TBmpData>());
       }},
      {"the document emptied", [](TFilledDocument &F) { ClearAllData(*F.Doc); }},
      {"the document destroyed", [](TFilledDocument &F) { F.Doc.reset(); }},
  };
  for (const auto &[What, Edit] : Edits) {
    SCOPED_TRACE(What);
    TFilledDocument F;
    const TSaved Before = Saved(*F.Doc, F.Lists);
    const TDocSnapshot Snap = TakeSnapshot(*F.Doc, F.Lists);
    Edit(F);
    EXPECT_EQ(Saved(*Snap.Doc, Snap.Lists), Before);
    if (F.Doc) { // and a new snapshot has the change
      const TDocSnapshot After = TakeSnapshot(*F.Doc, F.Lists);
      EXPECT_EQ(Saved(*After.Doc, After.Lists), Saved(*F.Doc, F.Lists));
    }
  }
}

// --- Recovery copies ------------------------------------------------------------

class Recovery : public ::testing::Test {
protected:
  QTemporaryDir Temp;
  QString Root = Temp.filePath(QStringLiteral("state/ncedit/recovery"));
  QString DocPath = Temp.filePath(QStringLiteral("work/stage1.NCD"));

  // Writes copies of versions 1..Count of F in a child process that then
  // ends without cleaning up, as a killed editor. Returns its pid.
  pid_t DeadWriter(const TFilledDocument &F, int Count, const QString &Path) {
    const pid_t Child = fork();
    if (Child == 0) {
      TRecoveryWriter Writer(Root);
      for (int K = 1; K <= Count; ++K) {
        TDocSnapshot Snap = TakeSnapshot(*F.Doc, F.Lists);
        Snap.Doc->EnemyData[0].Speech[0].AniCount = uint16_t(K);
        QString Error;
        if (!Writer.Write(Snap, Path, Error))
          _exit(1);
      }
      _exit(0);
    }
    int Status = 0;
    EXPECT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    return Child;
  }

  QList<TRecoveryCopy> OneCopy() {
    const QList<TRecoveryCopy> Copies = ListRecoveryCopies(Root);
    EXPECT_EQ(Copies.size(), 1);
    return Copies;
  }
};

QStringList FilesIn(const QString &Folder) { return QDir(Folder).entryList(QDir::Files, QDir::Name); }

TEST_F(Recovery, AKilledEditorsCopyIsListedWholeAndReadsBackAsSaveWroteIt) {
  TFilledDocument F;
  const qint64 Before = QDateTime::currentSecsSinceEpoch();
  const pid_t Pid = DeadWriter(F, 3, DocPath);
  const QList<TRecoveryCopy> Copies = OneCopy();
  ASSERT_EQ(Copies.size(), 1);
  const TRecoveryCopy &C = Copies[0];
  EXPECT_EQ(C.State, TCopyState::Good) << C.Problem.toStdString();
  EXPECT_TRUE(C.Problem.isEmpty());
  EXPECT_EQ(C.DocPath, DocPath);
  EXPECT_EQ(C.Pid, Pid);
  EXPECT_GE(C.Time.toSecsSinceEpoch(), Before);
  EXPECT_LE(C.Time.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
  EXPECT_EQ(QFileInfo(C.Folder).path(), QDir(Root).absolutePath());
  // The last copy only.
  EXPECT_EQ(FilesIn(C.Folder), (QStringList{"copy-3.NCD", "copy-3.NCE", "lock", "recovery.json"}));

  F.Doc->EnemyData[0].Speech[0].AniCount = 3;
  const QString Normal = Temp.filePath(QStringLiteral("normal.NCD"));
  TRecordingMessenger Msg;
  ASSERT_TRUE(SaveDocumentPair(*F.Doc, F.Lists, Normal, false, Msg));
  EXPECT_EQ(ReadFileBytes(C.DataFile), ReadFileBytes(Normal));
  EXPECT_EQ(ReadFileBytes(C.CompanionFile), ReadFileBytes(ChangeFileExt(Normal, QStringLiteral(".NCE"))));

  auto Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  QString Error;
  ASSERT_TRUE(LoadRecoveryCopy(C, *Doc, Lists, Error)) << Error.toStdString();
  EXPECT_EQ(Saved(*Doc, Lists), Saved(*F.Doc, F.Lists));
}

TEST_F(Recovery, ACopyOfANewDocumentHasNoPathAndNoCompanionWithoutBaseImages) {
  TFilledDocument F;
  F.Lists = NewEnemyBmpLists();
  DeadWriter(F, 1, QString());
  const QList<TRecoveryCopy> Copies = OneCopy();
  ASSERT_EQ(Copies.size(), 1);
  EXPECT_EQ(Copies[0].State, TCopyState::Good);
  EXPECT_TRUE(Copies[0].DocPath.isEmpty());
  EXPECT_TRUE(Copies[0].CompanionFile.isEmpty());
  EXPECT_EQ(FilesIn(Copies[0].Folder), (QStringList{"copy-1.NCD", "lock", "recovery.json"}));
  QFile Json(Copies[0].Folder + QStringLiteral("/recovery.json"));
  ASSERT_TRUE(Json.open(QIODevice::ReadOnly));
  const QByteArray Text = Json.readAll();
  EXPECT_TRUE(Text.contains("\"document\": null")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("\"companion\": null")) << Text.toStdString();
}

// Two editors at once, in one process as in two: each sees the other's copy
// as running and can neither delete it nor discard it with its own.
TEST_F(Recovery, ARunningEditorsCopyIsNeverTouched) {
  TFilledDocument F;
  auto First = std::make_unique<TRecoveryWriter>(Root);
  TRecoveryWriter Second(Root);
  QString Error;
  ASSERT_TRUE(First->Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error)) << Error.toStdString();
  ASSERT_TRUE(Second.Write(TakeSnapshot(*F.Doc, F.Lists), QString(), Error)) << Error.toStdString();
  ASSERT_NE(First->Folder(), Second.Folder());

  const QList<TRecoveryCopy> Copies = ListRecoveryCopies(Root);
  ASSERT_EQ(Copies.size(), 2);
  for (const TRecoveryCopy &C : Copies) {
    EXPECT_EQ(C.State, TCopyState::Running);
    EXPECT_FALSE(DeleteRecoveryCopy(C, Error));
    EXPECT_TRUE(Error.contains(QStringLiteral("still running"))) << Error.toStdString();
    EXPECT_EQ(FilesIn(C.Folder).size(), 4);
  }

  const QString FirstFolder = First->Folder(), SecondFolder = Second.Folder();
  const QStringList SecondFiles = FilesIn(SecondFolder);
  First->Discard();
  EXPECT_EQ(FilesIn(FirstFolder), QStringList{"lock"}); // no copy, the folder kept for the next
  First.reset();                                        // a normal end
  EXPECT_FALSE(QFileInfo::exists(FirstFolder));
  EXPECT_EQ(FilesIn(SecondFolder), SecondFiles);
  const QList<TRecoveryCopy> Left = ListRecoveryCopies(Root);
  ASSERT_EQ(Left.size(), 1);
  EXPECT_EQ(Left[0].Folder, SecondFolder);
}

// While one editor offers a dead editor's copy it holds it: another editor
// sees the copy as running and can neither claim nor delete it. Let go, the
// copy is a dead editor's again; a running editor's copy is never claimed.
TEST_F(Recovery, AClaimedCopyIsHeldUntilDeletedOrLetGo) {
  TFilledDocument F;
  DeadWriter(F, 2, DocPath);
  const TRecoveryCopy Listed = OneCopy().value(0);
  QString Error;
  {
    TRecoveryClaim Claim;
    TRecoveryCopy Copy;
    ASSERT_TRUE(Claim.Take(Listed.Folder, Copy));
    EXPECT_EQ(Copy.State, TCopyState::Good) << Copy.Problem.toStdString();
    EXPECT_EQ(Copy.DataFile, Listed.DataFile);
    EXPECT_EQ(Copy.DocPath, DocPath);
    TRecoveryClaim Other;
    TRecoveryCopy Seen;
    EXPECT_FALSE(Other.Take(Listed.Folder, Seen));
    EXPECT_EQ(OneCopy().value(0).State, TCopyState::Running);
    EXPECT_FALSE(DeleteRecoveryCopy(Listed, Error));
    auto Doc = std::make_unique<TDocument>();
    TEnemyBmpLists Lists = NewEnemyBmpLists();
    ASSERT_TRUE(Claim.Load(*Doc, Lists, Error)) << Error.toStdString();
    F.Doc->EnemyData[0].Speech[0].AniCount = 2;
    EXPECT_EQ(Saved(*Doc, Lists), Saved(*F.Doc, F.Lists));
  }
  EXPECT_EQ(OneCopy().value(0).State, TCopyState::Good);
  TRecoveryClaim Claim;
  TRecoveryCopy Copy;
  ASSERT_TRUE(Claim.Take(Listed.Folder, Copy));
  ASSERT_TRUE(Claim.Delete(Error)) << Error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(Listed.Folder));
  EXPECT_FALSE(Claim.Take(Listed.Folder, Copy)); // gone: nothing to claim

  TRecoveryWriter Running(Root);
  ASSERT_TRUE(Running.Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error)) << Error.toStdString();
  TRecoveryClaim Refused;
  EXPECT_FALSE(Refused.Take(Running.Folder(), Copy));
  EXPECT_EQ(OneCopy().value(0).State, TCopyState::Running);
}

TEST_F(Recovery, AClaimedDamagedCopyIsNamedAndNeverRead) {
  TFilledDocument F;
  DeadWriter(F, 1, DocPath);
  const TRecoveryCopy Listed = OneCopy().value(0);
  std::vector<uint8_t> Bytes = ReadFileBytes(Listed.DataFile);
  Bytes[Bytes.size() / 2] ^= 0x40;
  WriteFileBytes(Listed.DataFile, Bytes);
  TRecoveryClaim Claim;
  TRecoveryCopy Copy;
  ASSERT_TRUE(Claim.Take(Listed.Folder, Copy));
  EXPECT_EQ(Copy.State, TCopyState::Damaged);
  EXPECT_TRUE(Copy.Problem.contains(QStringLiteral("does not match"))) << Copy.Problem.toStdString();
  auto Doc = std::make_unique<TDocument>();
  Doc->PaletteColorCount = 7; // untouched by a refused read
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  QString Error;
  EXPECT_FALSE(Claim.Load(*Doc, Lists, Error));
  EXPECT_TRUE(Error.contains(QStringLiteral("damaged"))) << Error.toStdString();
  EXPECT_EQ(Doc->PaletteColorCount, 7);
  ASSERT_TRUE(Claim.Delete(Error)) << Error.toStdString();
  EXPECT_TRUE(ListRecoveryCopies(Root).isEmpty());
}

TEST_F(Recovery, ANormalEndLeavesNothing) {
  TFilledDocument F;
  QString Folder;
  {
    TRecoveryWriter Writer(Root);
    QString Error;
    ASSERT_TRUE(Writer.Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error));
    ASSERT_TRUE(Writer.Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error));
    Folder = Writer.Folder();
    EXPECT_TRUE(QFileInfo(Folder).isDir());
  }
  EXPECT_FALSE(QFileInfo::exists(Folder));
  EXPECT_TRUE(QDir(Root).isEmpty());
}

// Something in the way of a step of the next copy: the copy fails with a
// reason and the one before stays whole.
TEST_F(Recovery, AFailedCopyLeavesThePreviousOneWhole) {
  for (const char *Obstacle : {"copy-2.NCD", "copy-2.WRK", "copy-2.NCW", "recovery.json.new"}) {
    SCOPED_TRACE(Obstacle);
    QDir(Root).removeRecursively();
    TFilledDocument F;
    TRecoveryWriter Writer(Root);
    QString Error;
    F.SetBalloon(0, "first");
    ASSERT_TRUE(Writer.Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error));
    const TSaved First = Saved(*F.Doc, F.Lists);
    // A folder under the name the step needs.
    ASSERT_TRUE(QDir(Writer.Folder()).mkpath(QString::fromLatin1(Obstacle)));
    F.SetBalloon(0, "second");
    EXPECT_FALSE(Writer.Write(TakeSnapshot(*F.Doc, F.Lists), DocPath, Error));
    EXPECT_FALSE(Error.isEmpty());

    const QList<TRecoveryCopy> Copies = ListRecoveryCopies(Root);
    ASSERT_EQ(Copies.size(), 1);
    auto Doc = std::make_unique<TDocument>();
    TEnemyBmpLists Lists = NewEnemyBmpLists();
    QString LoadError;
    ASSERT_TRUE(LoadRecoveryCopy(Copies[0], *Doc, Lists, LoadError)) << LoadError.toStdString();
    EXPECT_EQ(Saved(*Doc, Lists), First);
    // Nothing of the failed copy is left but the obstacle.
    EXPECT_EQ(FilesIn(Writer.Folder()), (QStringList{"copy-1.NCD", "copy-1.NCE", "lock", "recovery.json"}));
  }
}

// A copy damaged after it was written is named as such, never read, and can
// be deleted.
TEST_F(Recovery, ADamagedCopyIsNamedAndNeverRead) {
  const auto Rewrite = [](const QString &File, const QByteArray &From, const QByteArray &To) {
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    QByteArray Text = F.readAll();
    F.close();
    ASSERT_TRUE(Text.contains(From));
    Text.replace(From, To);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text);
  };
  struct TCase {
    const char *What;
    std::function<void(const TRecoveryCopy &)> Damage;
    const char *Problem;
  };
  const TCase Cases[] = {
      {"a byte of the data file",
       [](const TRecoveryCopy &C) {
         std::vector<uint8_t> Bytes = ReadFileBytes(C.DataFile);
         Bytes[3000] ^= 1;
         WriteFileBytes(C.DataFile, Bytes);
       },
       "copy-1.NCD does not match its SHA-256"},
      {"the data file cut short", [](const TRecoveryCopy &C) { ASSERT_TRUE(QFile::resize(C.DataFile, 2162)); },
       "copy-1.NCD does not match its SHA-256"},
      {"the companion file gone", [](const TRecoveryCopy &C) { ASSERT_TRUE(QFile::remove(C.CompanionFile)); },
       "copy-1.NCE is missing"},
      {"recovery.json cut short",
       [](const TRecoveryCopy &C) { ASSERT_TRUE(QFile::resize(C.Folder + "/recovery.json", 20)); },
       "recovery.json cannot be read"},
      {"a file outside the folder",
       [&](const TRecoveryCopy &C) { Rewrite(C.Folder + "/recovery.json", "\"copy-1.NCD\"", "\"../copy-1.NCD\""); },
       "recovery.json does not name the data file"},
  };
  for (const TCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    QDir(Root).removeRecursively();
    TFilledDocument F;
    DeadWriter(F, 1, DocPath);
    QList<TRecoveryCopy> Copies = OneCopy();
    ASSERT_EQ(Copies.size(), 1);
    ASSERT_EQ(Copies[0].State, TCopyState::Good);
    Case.Damage(Copies[0]);

    Copies = OneCopy();
    ASSERT_EQ(Copies.size(), 1);
    const TRecoveryCopy &C = Copies[0];
    EXPECT_EQ(C.State, TCopyState::Damaged);
    EXPECT_EQ(C.Problem, QString::fromLatin1(Case.Problem));

    TFilledDocument Untouched;
    const TSaved Before = Saved(*Untouched.Doc, Untouched.Lists);
    QString Error;
    EXPECT_FALSE(LoadRecoveryCopy(C, *Untouched.Doc, Untouched.Lists, Error));
    EXPECT_TRUE(Error.contains(QStringLiteral("damaged"))) << Error.toStdString();
    EXPECT_EQ(Saved(*Untouched.Doc, Untouched.Lists), Before);

    EXPECT_TRUE(DeleteRecoveryCopy(C, Error)) << Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(C.Folder));
  }
}

TEST_F(Recovery, FoldersWithoutACopyAreNotListed) {
  ASSERT_TRUE(QDir().mkpath(Root + "/empty"));
  ASSERT_TRUE(QDir().mkpath(Root + "/lockonly"));
  WriteFileBytes(Root + "/lockonly/lock", {});
  WriteFileBytes(Root + "/lockonly/copy-1.NCD", {1, 2, 3}); // a copy whose recovery.json never came
  WriteFileBytes(Root + "/stray.txt", {1});
  EXPECT_TRUE(ListRecoveryCopies(Root).isEmpty());
  EXPECT_TRUE(ListRecoveryCopies(Temp.filePath(QStringLiteral("nowhere"))).isEmpty());
  const TRecoveryCopy Missing = FindRecoveryCopy(Root, QStringLiteral("lockonly"));
  EXPECT_TRUE(Missing.DataFile.isEmpty());
  EXPECT_EQ(FindRecoveryCopy(Root, QStringLiteral("..")).Problem, QStringLiteral("there is no recovery copy .."));
}

TEST(RecoveryRoot, FollowsXdgStateHome) {
  const QByteArray Saved = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", "/tmp/st");
  EXPECT_EQ(RecoveryRoot(), QStringLiteral("/tmp/st/ncedit/recovery"));
  qputenv("XDG_STATE_HOME", "relative/st"); // ignored, as unset
  EXPECT_EQ(RecoveryRoot(), QDir::homePath() + QStringLiteral("/.local/state/ncedit/recovery"));
  qunsetenv("XDG_STATE_HOME");
  EXPECT_EQ(RecoveryRoot(), QDir::homePath() + QStringLiteral("/.local/state/ncedit/recovery"));
  if (!Saved.isNull())
    qputenv("XDG_STATE_HOME", Saved);
}

} // namespace
