#include "model/NcError.h"
#include "model/uDocFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct DocFiles : ::testing::Test {
  QTemporaryDir Dir;
  TRecordingMessenger Msg;
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();

  QString P(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  bool Exists(const char *Name) const { return QFileInfo::exists(P(Name)); }
  QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }
  void AddBase(int List, const char *Name) {
    auto E = std::make_unique<TBmpData>();
    E->BmpFileName = Name;
    Lists[size_t(List)]->Items.push_back(std::move(E));
  }
  QByteArray Text(const char *Name) const {
    QFile F(P(Name));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
  }
};

} // namespace

TEST(ChangeFileExt, ReplacesOnlyTheNamesExtension) {
  EXPECT_EQ(ChangeFileExt("/a/stage1.NCD", ".WRK"), QString("/a/stage1.WRK"));
  EXPECT_EQ(ChangeFileExt("/a.b/stage1", ".NCE"), QString("/a.b/stage1.NCE"));
  EXPECT_EQ(ChangeFileExt("x.tar.ncd", ".BAK"), QString("x.tar.BAK"));
}

TEST_F(DocFiles, FirstSaveWithBackupsMakesNoBackup) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_EQ(Files(), QStringList{"stage1.NCD"});
}

TEST_F(DocFiles, SaveWithBackupsKeepsThePreviousFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "first.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("stage1.NCD"), true, Msg));
  const auto FirstData = ReadFileBytes(P("stage1.NCD"));
  const QByteArray FirstText = Text("stage1.NCE");
  Doc->EnemyData[0].PartsLeft[0] = 12;
  Lists[1]->DefImageNo = 3;
  AddBase(1, "second.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_EQ(Files(), (QStringList{"stage1.BAK", "stage1.BKE", "stage1.NCD", "stage1.NCE"}));
  EXPECT_EQ(ReadFileBytes(P("stage1.BAK")), FirstData);
  EXPECT_EQ(Text("stage1.BKE"), FirstText);
  EXPECT_NE(ReadFileBytes(P("stage1.NCD")), FirstData);
  EXPECT_TRUE(Text("stage1.NCE").contains("second.bmp"));

  // A third save replaces the older backups.
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_NE(ReadFileBytes(P("stage1.BAK")), FirstData);
}

TEST_F(DocFiles, SaveWithoutBackupsReplacesTheFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("s.NCD"), false, Msg));
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("s.NCD"), false, Msg));
  EXPECT_EQ(Files(), (QStringList{"s.NCD", "s.NCE"}));
}

TEST_F(DocFiles, DocumentWithoutBaseImagesLeavesAnOldCompanionFile) {
  MakeCompleteDocument(*Doc);
  AddBase(1, "keep.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("s.NCD"), true, Msg));
  Lists = NewEnemyBmpLists();
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_EQ(Files(), (QStringList{"s.BAK", "s.NCD", "s.NCE"}));

  TEnemyBmpLists Loaded = NewEnemyBmpLists();
  auto Back = std::make_unique<TDocument>();
  ASSERT_TRUE(LoadDocument(*Back, Loaded, P("s.NCD"), Msg));
  ASSERT_EQ(Loaded[1]->Count(), 1);
  EXPECT_EQ(Loaded[1]->Items[0]->BmpFileName, QByteArray("keep.bmp"));
}

TEST_F(DocFiles, OpeningReplacesTheBaseImageLists) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("with.NCD"), true, Msg));
  Lists = NewEnemyBmpLists();
  AddBase(0, "b.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("with2.NCD"), true, Msg));
  ASSERT_TRUE(SaveDataFile(*Doc, P("without.NCD"), Msg));

  TEnemyBmpLists Open = NewEnemyBmpLists();
  ASSERT_TRUE(LoadDocument(*Doc, Open, P("with.NCD"), Msg));
  ASSERT_TRUE(LoadDocument(*Doc, Open, P("with2.NCD"), Msg));
  ASSERT_EQ(Open[0]->Count(), 1);
  EXPECT_EQ(Open[0]->Items[0]->BmpFileName, QByteArray("b.bmp"));
  ASSERT_TRUE(LoadDocument(*Doc, Open, P("without.NCD"), Msg));
  EXPECT_EQ(Open[0]->Count(), 0);
  EXPECT_TRUE(Msg.Shown.empty());
}

TEST_F(DocFiles, BrokenCompanionFileIsReportedButTheDocumentOpens) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDataFile(*Doc, P("b.NCD"), Msg));
  {
    QFile F(P("b.NCE"));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("1 0\r\n0 0 0 0\r\n0 0 0 0\r\n0 0 0 0\r\n0 0 0 0\r\nx.bmp\r\n-1 0 0 0\r\nbad 0\r\n");
  }
  auto Back = std::make_unique<TDocument>();
  TEnemyBmpLists Open = NewEnemyBmpLists();
  ASSERT_TRUE(LoadDocument(*Back, Open, P("b.NCD"), Msg));
  EXPECT_EQ(Msg.Texts(), QStringList{QStringLiteral("ファイルを読み込めませんでした。")});
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Open[0]->Count(), 1); // what was read stays
  EXPECT_NE(Back->EnemyData[0].InitImage.Size, 0);
}

TEST_F(DocFiles, FailedSaveLeavesThePreviousFilesAndNoWorkFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocument(*Doc, Lists, P("s.NCD"), true, Msg));
  const auto Before = ReadFileBytes(P("s.NCD"));
  // A directory where the companion work file must go makes writing it fail.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("s.NCW"));
  Doc->EnemyData[0].PartsLeft[1] = 5;
  EXPECT_FALSE(SaveDocument(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_EQ(Msg.Texts().last(), QStringLiteral("ファイルに保存できませんでした。"));
  EXPECT_EQ(ReadFileBytes(P("s.NCD")), Before);
  EXPECT_FALSE(Exists("s.WRK"));
  EXPECT_FALSE(Exists("s.BAK"));

  QDir(Dir.path()).rmdir("s.NCW");
  ASSERT_TRUE(QDir(Dir.path()).mkdir("s.WRK")); // the data work file cannot be written
  EXPECT_FALSE(SaveDocument(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_EQ(ReadFileBytes(P("s.NCD")), Before);
  EXPECT_FALSE(Exists("s.NCW"));
}

TEST_F(DocFiles, EmptyNameWritesNothing) {
  EXPECT_FALSE(SaveDocument(*Doc, Lists, QString(), true, Msg));
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(".WRK"));
}

TEST_F(DocFiles, DamagedDataFileLeavesDocumentAndListsAlone) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "mine.bmp");
  WriteFileBytes(P("bad.NCD"), Bytes({'S', 'W', 'N', 'C', 4, 0}));
  EXPECT_THROW(LoadDocument(*Doc, Lists, P("bad.NCD"), Msg), ENcError);
  EXPECT_NE(Doc->EnemyData[0].InitImage.Size, 0);
  ASSERT_EQ(Lists[0]->Count(), 1);
}

TEST_F(DocFiles, NamesThatClashWithTheSaveSequenceAreRefused) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.NCD"));
  for (const char *Name : {"x.WRK", "x.NCW", "x.BAK", "x.BKE", "x.NCE", "folder.NCD"}) {
    SCOPED_TRACE(Name);
    Msg.Shown.clear();
    EXPECT_FALSE(SaveDocument(*Doc, Lists, P(Name), true, Msg));
    EXPECT_EQ(Msg.Texts(), QStringList{QStringLiteral("ファイルに保存できませんでした。")});
  }
  EXPECT_EQ(Files(), QStringList{});
  EXPECT_TRUE(QFileInfo(P("folder.NCD")).isDir());
}
