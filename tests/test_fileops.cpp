// The file layer both platforms implement (uFileOps_posix.cpp, uFileOps_win.cpp):
// the same cases run on Linux and, cross-built, under Wine.
#include "core/session/uDocFiles.h"
#include "core/shell/uFileOps.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace FileOps;

QByteArray ReadAll(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

class FileOpsTest : public ::testing::Test {
protected:
  QTemporaryDir Tmp;
  // A Japanese folder and file name: the wide-character paths must carry them.
  QString Dir() const { return Tmp.path() + QStringLiteral("/ぬぽちゃむ"); }
  QString At(const QString &Name) const { return Dir() + QLatin1Char('/') + Name; }
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    ASSERT_TRUE(QDir().mkpath(Dir()));
  }
  void Make(const QString &Name, const QByteArray &Bytes) {
    QString Why;
    ASSERT_TRUE(WriteNewFile(At(Name), Bytes, Why)) << Why.toStdString();
  }
};

TEST_F(FileOpsTest, KindsOfNames) {
  Make(QStringLiteral("データ.NCD"), "x");
  EXPECT_EQ(KindOf(At(QStringLiteral("データ.NCD"))), TKind::File);
  EXPECT_EQ(KindOf(At(QStringLiteral("ない.NCD"))), TKind::Missing);
  EXPECT_EQ(KindOf(Dir()), TKind::Other);
}

TEST_F(FileOpsTest, NewFilesAreWrittenWholeAndNeverOverAnOldOne) {
  const QString Name = At(QStringLiteral("新しい.NCW"));
  Make(QStringLiteral("新しい.NCW"), QByteArray("\x00\x01\x82\xa0", 4));
  EXPECT_EQ(ReadAll(Name), QByteArray("\x00\x01\x82\xa0", 4));
  QString Why;
  EXPECT_FALSE(WriteNewFile(Name, "other", Why));
  EXPECT_FALSE(Why.isEmpty());
  EXPECT_EQ(ReadAll(Name), QByteArray("\x00\x01\x82\xa0", 4));
  EXPECT_TRUE(SyncPath(Name, false, Why)) << Why.toStdString();
  EXPECT_TRUE(SyncPath(Dir(), true, Why)) << Why.toStdString();
  EXPECT_FALSE(SyncPath(At(QStringLiteral("ない")), false, Why));
}

TEST_F(FileOpsTest, OutFileEmptiesWhatItReplaces) {
  Make(QStringLiteral("a.WRK"), "a long old content");
  TOutFile Out;
  QString Why;
  ASSERT_TRUE(Out.Create(At(QStringLiteral("a.WRK")), false, Why)) << Why.toStdString();
  ASSERT_TRUE(Out.Write("new", 3, Why));
  ASSERT_TRUE(Out.Sync(Why));
  ASSERT_TRUE(Out.Close(Why));
  EXPECT_EQ(ReadAll(At(QStringLiteral("a.WRK"))), "new");
}

TEST_F(FileOpsTest, RenameReplacesTheTargetWhole) {
  Make(QStringLiteral("対戦.WRK"), "new");
  Make(QStringLiteral("対戦.NCD"), "old");
  QString Why;
  ASSERT_TRUE(Rename(At(QStringLiteral("対戦.WRK")), At(QStringLiteral("対戦.NCD")), Why)) << Why.toStdString();
  EXPECT_EQ(ReadAll(At(QStringLiteral("対戦.NCD"))), "new");
  EXPECT_EQ(KindOf(At(QStringLiteral("対戦.WRK"))), TKind::Missing);
  EXPECT_FALSE(Rename(At(QStringLiteral("対戦.WRK")), At(QStringLiteral("x")), Why));
  EXPECT_FALSE(Why.isEmpty());
}

TEST_F(FileOpsTest, HardLinksAreOneFile) {
  Make(QStringLiteral("元.NCD"), "data");
  Make(QStringLiteral("別.NCD"), "data");
  QString Why;
  const TLinked Linked = HardLink(At(QStringLiteral("元.NCD")), At(QStringLiteral("元.NC~")), Why);
  ASSERT_NE(Linked, TLinked::Failed) << Why.toStdString();
  if (Linked == TLinked::Done) {
    EXPECT_TRUE(FileOps::SameFile(At(QStringLiteral("元.NCD")), At(QStringLiteral("元.NC~"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("元.NC~"))), "data");
  }
  EXPECT_FALSE(FileOps::SameFile(At(QStringLiteral("元.NCD")), At(QStringLiteral("別.NCD"))));
  EXPECT_FALSE(FileOps::SameFile(At(QStringLiteral("元.NCD")), At(QStringLiteral("ない"))));
  EXPECT_TRUE(Remove(At(QStringLiteral("別.NCD")), Why));
  EXPECT_EQ(KindOf(At(QStringLiteral("別.NCD"))), TKind::Missing);
  EXPECT_FALSE(Remove(At(QStringLiteral("別.NCD")), Why));
}

TEST_F(FileOpsTest, ReadsAtAnyOffsetAndNeverPastTheEnd) {
  Make(QStringLiteral("読む.NCD"), "0123456789");
  TInFile In;
  QString Why;
  ASSERT_TRUE(In.Open(At(QStringLiteral("読む.NCD")), Why)) << Why.toStdString();
  EXPECT_EQ(In.Size(), 10u);
  char Buf[4] = {};
  ASSERT_TRUE(In.ReadAt(6, 4, Buf, Why));
  EXPECT_EQ(QByteArray(Buf, 4), "6789");
  ASSERT_TRUE(In.ReadAt(0, 2, Buf, Why));
  EXPECT_EQ(QByteArray(Buf, 2), "01");
  EXPECT_FALSE(In.ReadAt(8, 4, Buf, Why));
  EXPECT_FALSE(Why.isEmpty());
  TInFile Missing;
  EXPECT_FALSE(Missing.Open(At(QStringLiteral("ない.NCD")), Why));
  TInFile Folder;
  EXPECT_FALSE(Folder.Open(Dir(), Why));
}

TEST_F(FileOpsTest, LocksExcludeOtherHolders) {
  const QString Lock = At(QStringLiteral("lock"));
  TFileLock Probe;
  EXPECT_EQ(Probe.Take(Lock, false, false), TFileLock::Missing);
  TFileLock Writer;
  ASSERT_EQ(Writer.Take(Lock, true, true), TFileLock::Taken);
  EXPECT_EQ(KindOf(Lock), TKind::File);
  EXPECT_EQ(Probe.Take(Lock, false, false), TFileLock::Held);
  EXPECT_EQ(Probe.Take(Lock, true, false), TFileLock::Held);
  EXPECT_FALSE(Probe.IsTaken());
  Writer.Release();
  EXPECT_EQ(Probe.Take(Lock, false, false), TFileLock::Taken);
  TFileLock Second;
  EXPECT_EQ(Second.Take(Lock, false, false), TFileLock::Taken) << "shared locks go together";
  EXPECT_EQ(Writer.Take(Lock, true, false), TFileLock::Held);
}

TEST_F(FileOpsTest, PrivateFoldersAreMadeOnce) {
  bool Exists = true;
  QString Why;
  ASSERT_TRUE(MakePrivateDir(At(QStringLiteral("写し")), Exists, Why)) << Why.toStdString();
  EXPECT_FALSE(Exists);
  EXPECT_FALSE(MakePrivateDir(At(QStringLiteral("写し")), Exists, Why));
  EXPECT_TRUE(Exists);
  EXPECT_TRUE(RemoveDir(At(QStringLiteral("写し"))));
  EXPECT_FALSE(RemoveDir(At(QStringLiteral("写し"))));
}

// Windows will not replace a file another program holds open (Qt, like most
// programs, opens without delete sharing); Linux replaces it. Either way the
// pair is whole, and a refused save says so and keeps the old one.
TEST_F(FileOpsTest, ASaveOverADataFileHeldOpenIsWholeEitherWay) {
  auto Doc = std::make_unique<TDocument>();
  MakeCompleteDocument(*Doc);
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  TRecordingMessenger Msg;
  const QString Name = At(QStringLiteral("対戦相手.NCD"));
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, Name, true, Msg));
  const QByteArray Old = ReadAll(Name);
  Doc->EnemyData[0].PartsLeft[0] += 2;
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, At(QStringLiteral("new.NCD")), false, Msg));
  const QByteArray New = ReadAll(At(QStringLiteral("new.NCD")));
  ASSERT_NE(Old, New);

  QFile Held(Name);
  ASSERT_TRUE(Held.open(QIODevice::ReadOnly));
  Msg.Shown.clear();
  const bool Saved = SaveDocumentPair(*Doc, Lists, Name, true, Msg);
  Held.close();
  std::printf("  a data file held open: %s\n", Saved ? "replaced" : "refused, old file kept");
  if (Saved) {
    EXPECT_EQ(ReadAll(Name), New);
    return;
  }
  EXPECT_EQ(ReadAll(Name), Old);
  ASSERT_FALSE(Msg.Shown.empty());
  EXPECT_EQ(Msg.Shown.back().Kind, TMsgKind::Error);
  // Let go of, the file takes the same save.
  EXPECT_TRUE(SaveDocumentPair(*Doc, Lists, Name, true, Msg));
  EXPECT_EQ(ReadAll(Name), New);
  EXPECT_EQ(ReadAll(At(QStringLiteral("対戦相手.BAK"))), Old);
}

} // namespace
