#include "core/model/NcError.h"
#include "core/session/uDocFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(DocNames, ReplacesOnlyTheNamesExtension) {
  EXPECT_EQ(ChangeFileExt("/a/stage1.NCD", ".WRK"), QString("/a/stage1.WRK"));
  EXPECT_EQ(ChangeFileExt("/a.b/stage1", ".NCE"), QString("/a.b/stage1.NCE"));
  EXPECT_EQ(ChangeFileExt("x.tar.ncd", ".BAK"), QString("x.tar.BAK"));
}

TEST_F(DocFiles, FirstSaveWithBackupsMakesNoBackup) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_EQ(Files(), QStringList{"stage1.NCD"});
}

TEST_F(DocFiles, SaveWithBackupsKeepsThePreviousFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "first.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.NCD"), true, Msg));
  const auto FirstData = ReadFileBytes(P("stage1.NCD"));
  const QByteArray FirstText = Text("stage1.NCE");
  Doc->EnemyData[0].PartsLeft[0] = 12;
  Lists[1]->DefImageNo = 3;
  AddBase(1, "second.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_EQ(Files(), (QStringList{"stage1.BAK", "stage1.BKE", "stage1.NCD", "stage1.NCE"}));
  EXPECT_EQ(ReadFileBytes(P("stage1.BAK")), FirstData);
  EXPECT_EQ(Text("stage1.BKE"), FirstText);
  EXPECT_NE(ReadFileBytes(P("stage1.NCD")), FirstData);
  EXPECT_TRUE(Text("stage1.NCE").contains("second.bmp"));

  // A third save replaces the older backups.
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.NCD"), true, Msg));
  EXPECT_NE(ReadFileBytes(P("stage1.BAK")), FirstData);
}

TEST_F(DocFiles, SaveWithoutBackupsReplacesTheFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), false, Msg));
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), false, Msg));
  EXPECT_EQ(Files(), (QStringList{"s.NCD", "s.NCE"}));
}

TEST_F(DocFiles, DocumentWithoutBaseImagesLeavesAnOldCompanionFile) {
  MakeCompleteDocument(*Doc);
  AddBase(1, "keep.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  Lists = NewEnemyBmpLists();
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_EQ(Files(), (QStringList{"s.BAK", "s.NCD", "s.NCE"}));

  TEnemyBmpLists Loaded = NewEnemyBmpLists();
  auto Back = std::make_unique<TDocument>();
  ASSERT_TRUE(LoadDocumentPair(*Back, Loaded, P("s.NCD"), Msg));
  ASSERT_EQ(Loaded[1]->Count(), 1);
  EXPECT_EQ(Loaded[1]->Items[0]->BmpFileName, QByteArray("keep.bmp"));
}

TEST_F(DocFiles, OpeningReplacesTheBaseImageLists) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("with.NCD"), true, Msg));
  Lists = NewEnemyBmpLists();
  AddBase(0, "b.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("with2.NCD"), true, Msg));
  ASSERT_TRUE(SaveDataFile(*Doc, P("without.NCD"), Msg));

  TEnemyBmpLists Open = NewEnemyBmpLists();
  ASSERT_TRUE(LoadDocumentPair(*Doc, Open, P("with.NCD"), Msg));
  ASSERT_TRUE(LoadDocumentPair(*Doc, Open, P("with2.NCD"), Msg));
  ASSERT_EQ(Open[0]->Count(), 1);
  EXPECT_EQ(Open[0]->Items[0]->BmpFileName, QByteArray("b.bmp"));
  ASSERT_TRUE(LoadDocumentPair(*Doc, Open, P("without.NCD"), Msg));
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
  ASSERT_TRUE(LoadDocumentPair(*Back, Open, P("b.NCD"), Msg));
  EXPECT_EQ(Msg.Texts(), QStringList{QStringLiteral("ファイルを読み込めませんでした。")});
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Open[0]->Count(), 1); // what was read stays
  EXPECT_NE(Back->EnemyData[0].InitImage.Size, 0);
}

TEST_F(DocFiles, FailedSaveLeavesThePreviousFilesAndNoWorkFiles) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  const auto Before = ReadFileBytes(P("s.NCD"));
  // A directory where the companion work file must go makes writing it fail.
  ASSERT_TRUE(QDir(Dir.path()).mkdir("s.NCW"));
  Doc->EnemyData[0].PartsLeft[1] = 5;
  EXPECT_FALSE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_TRUE(Msg.Texts().last().startsWith(QStringLiteral("ファイルに保存できませんでした。")));
  EXPECT_TRUE(Msg.Texts().last().contains(QStringLiteral("s.NCW")));
  EXPECT_EQ(ReadFileBytes(P("s.NCD")), Before);
  EXPECT_FALSE(Exists("s.WRK"));
  EXPECT_FALSE(Exists("s.BAK"));

  QDir(Dir.path()).rmdir("s.NCW");
  ASSERT_TRUE(QDir(Dir.path()).mkdir("s.WRK")); // the data work file cannot be written
  EXPECT_FALSE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_EQ(ReadFileBytes(P("s.NCD")), Before);
  EXPECT_FALSE(Exists("s.NCW"));
}

TEST_F(DocFiles, EmptyNameWritesNothing) {
  EXPECT_FALSE(SaveDocumentPair(*Doc, Lists, QString(), true, Msg));
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(".WRK"));
}

TEST_F(DocFiles, DamagedDataFileLeavesDocumentAndListsAlone) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "mine.bmp");
  WriteFileBytes(P("bad.NCD"), Bytes({'S', 'W', 'N', 'C', 4, 0}));
  EXPECT_THROW(LoadDocumentPair(*Doc, Lists, P("bad.NCD"), Msg), ENcError);
  EXPECT_NE(Doc->EnemyData[0].InitImage.Size, 0);
  ASSERT_EQ(Lists[0]->Count(), 1);
}

TEST_F(DocFiles, NamesThatClashWithTheSaveSequenceAreRefused) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(QDir(Dir.path()).mkdir("folder.NCD"));
  for (const char *Name : {"x.WRK", "x.NCW", "x.BAK", "x.BKE", "x.NCE", "x.nce", "x.Bak", "folder.NCD"}) {
    SCOPED_TRACE(Name);
    Msg.Shown.clear();
    EXPECT_FALSE(SaveDocumentPair(*Doc, Lists, P(Name), true, Msg));
    ASSERT_EQ(Msg.Shown.size(), 1u);
    EXPECT_TRUE(Msg.Texts()[0].startsWith(QStringLiteral("ファイルに保存できませんでした。\n")));
    EXPECT_TRUE(Msg.Texts()[0].contains(QString::fromUtf8(Name)));
  }
  EXPECT_EQ(Files(), QStringList{});
  EXPECT_TRUE(QFileInfo(P("folder.NCD")).isDir());
}

// Files copied from another system keep lower-case extensions; the document
// must open with its companion file and a save must replace that file, not
// add an upper-case twin beside it.
TEST_F(DocFiles, CompanionFileInAnyCaseIsReadAndReplacedUnderItsName) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "face.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.NCD"), false, Msg));
  ASSERT_TRUE(QFile::rename(P("stage1.NCD"), P("stage1.ncd")));
  ASSERT_TRUE(QFile::rename(P("stage1.NCE"), P("stage1.nce")));

  TEnemyBmpLists Open = NewEnemyBmpLists();
  auto Back = std::make_unique<TDocument>();
  ASSERT_TRUE(LoadDocumentPair(*Back, Open, P("stage1.ncd"), Msg));
  ASSERT_EQ(Open[0]->Count(), 1);
  EXPECT_EQ(Open[0]->Items[0]->BmpFileName, QByteArray("face.bmp"));

  AddBase(1, "hand.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("stage1.ncd"), true, Msg));
  EXPECT_EQ(Files(), (QStringList{"stage1.BAK", "stage1.BKE", "stage1.ncd", "stage1.nce"}));
  EXPECT_TRUE(Text("stage1.nce").contains("hand.bmp"));
  EXPECT_TRUE(Msg.Shown.empty());
}

// Anything but a regular file under a name the save must replace is refused
// before any file is touched, naming it; a name the save leaves alone is no
// obstacle.
TEST_F(DocFiles, ObstaclesAreRefusedBeforeAnythingIsTouched) {
  struct TCase {
    const char *Folder;
    bool IsBackUp;
    bool Refused;
  };
  for (const TCase &C : {TCase{"s.BAK", true, true}, TCase{"s.BKE", true, true}, TCase{"s.NCE", true, true},
                         TCase{"s.WRK", false, true}, TCase{"s.BAK", false, false}}) {
    SCOPED_TRACE(std::string(C.Folder) + (C.IsBackUp ? " with backups" : " without backups"));
    QTemporaryDir Here;
    const QString N = Here.filePath("s.NCD");
    MakeCompleteDocument(*Doc);
    Lists = NewEnemyBmpLists();
    AddBase(0, "a.bmp");
    WriteFileBytes(N, {1, 2, 3});
    ASSERT_TRUE(QDir(Here.path()).mkdir(C.Folder));
    Msg.Shown.clear();
    EXPECT_EQ(SaveDocumentPair(*Doc, Lists, N, C.IsBackUp, Msg), !C.Refused);
    const QStringList Left = QDir(Here.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    if (C.Refused) {
      ASSERT_EQ(Msg.Shown.size(), 1u);
      EXPECT_TRUE(Msg.Texts()[0].contains(QString::fromUtf8(C.Folder)));
      EXPECT_EQ(ReadFileBytes(N), (std::vector<uint8_t>{1, 2, 3}));
      QStringList Want{QString::fromUtf8(C.Folder), "s.NCD"};
      Want.sort();
      EXPECT_EQ(Left, Want);
    } else {
      EXPECT_EQ(Left, (QStringList{"s.BAK", "s.NCD", "s.NCE"}));
      EXPECT_TRUE(QFileInfo(Here.filePath("s.BAK")).isDir());
    }
  }
}

// An old file kept aside by a save that stopped half way may be the only
// copy of something: never replaced, always named.
TEST_F(DocFiles, SaveWithAStaleAsideFileIsRefusedAndKeepsIt) {
  MakeCompleteDocument(*Doc);
  AddBase(0, "a.bmp");
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  const auto Data = ReadFileBytes(P("s.NCD"));
  WriteFileBytes(P("s.NCD~"), {9, 9});
  Doc->EnemyData[0].PartsLeft[1] = 5;
  EXPECT_FALSE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  ASSERT_FALSE(Msg.Shown.empty());
  EXPECT_TRUE(Msg.Texts().last().contains(QStringLiteral("s.NCD~")));
  EXPECT_EQ(ReadFileBytes(P("s.NCD~")), (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(ReadFileBytes(P("s.NCD")), Data);

  // One that is only a second name of the data file is harmless and goes.
  ASSERT_TRUE(QFile::remove(P("s.NCD~")));
  ASSERT_TRUE(::link(QFile::encodeName(P("s.NCD")).constData(), QFile::encodeName(P("s.NCD~")).constData()) == 0);
  Msg.Shown.clear();
  EXPECT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_TRUE(Msg.Shown.empty());
  EXPECT_EQ(ReadFileBytes(P("s.BAK")), Data);
  EXPECT_FALSE(Exists("s.NCD~"));
}

// Saving through a link replaces the file it points to and leaves the link.
TEST_F(DocFiles, SaveFollowsALinkedDataFile) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(QDir(Dir.path()).mkdir("real"));
  WriteFileBytes(P("real/s.NCD"), {1});
  ASSERT_TRUE(QFile::link(P("real/s.NCD"), P("s.NCD")));
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  EXPECT_TRUE(QFileInfo(P("s.NCD")).isSymLink());
  EXPECT_EQ(ReadFileBytes(P("real/s.BAK")), (std::vector<uint8_t>{1}));
  EXPECT_GT(ReadFileBytes(P("real/s.NCD")).size(), 2162u);
}

TEST_F(DocFiles, LeftOversOfAnUnfinishedSaveAreNamedWhenOpening) {
  MakeCompleteDocument(*Doc);
  ASSERT_TRUE(SaveDocumentPair(*Doc, Lists, P("s.NCD"), true, Msg));
  // An older work file is what a finished save of long ago may leave: quiet.
  WriteFileBytes(P("s.WRK"), {1});
  struct timespec Old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P("s.WRK")).constData(), Old, 0), 0);
  TEnemyBmpLists Open = NewEnemyBmpLists();
  ASSERT_TRUE(LoadDocumentPair(*Doc, Open, P("s.NCD"), Msg));
  EXPECT_TRUE(Msg.Shown.empty());

  // A companion work file newer than the data file: both times set, as one
  // clock tick can hold both writes.
  WriteFileBytes(P("s.NCW"), {1});
  WriteFileBytes(P("s.NCD~"), {2});
  struct timespec Data[2] = {{2000, 0}, {2000, 0}}, Newer[2] = {{2001, 0}, {2001, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P("s.NCD")).constData(), Data, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P("s.NCW")).constData(), Newer, 0), 0);
  const auto Before = ReadFileBytes(P("s.NCD"));
  ASSERT_TRUE(LoadDocumentPair(*Doc, Open, P("s.NCD"), Msg));
  ASSERT_EQ(Msg.Shown.size(), 1u);
  EXPECT_EQ(Msg.Shown[0].Kind, TMsgKind::Warning);
  EXPECT_TRUE(Msg.Texts()[0].contains("s.NCW"));
  EXPECT_TRUE(Msg.Texts()[0].contains("s.NCD~"));
  EXPECT_FALSE(Msg.Texts()[0].contains("s.WRK"));
  EXPECT_TRUE(Exists("s.NCW") && Exists("s.NCD~") && Exists("s.WRK"));
}

// An output is the input by any spelling: another case of its extension, ./,
// a symbolic link, a hard link; or one of the input's own files.
TEST_F(DocFiles, DocumentFilesAreKnownByIdentityNotSpelling) {
  WriteFileBytes(P("x.NCD"), {1});
  WriteFileBytes(P("x.nce"), {2});
  WriteFileBytes(P("other.NCD"), {3});
  ASSERT_TRUE(QFile::link(P("x.NCD"), P("soft.NCD")));
  ASSERT_EQ(::link(QFile::encodeName(P("x.NCD")).constData(), QFile::encodeName(P("hard.bin")).constData()), 0);
  ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
  const QString In = P("x.NCD");
  for (const QString &Out : {P("x.NCD"), Dir.path() + "/sub/../x.NCD", P("soft.NCD"), P("hard.bin"), P("X.NCD"),
                             P("x.NCE"), P("x.nce"), P("x.WRK"), P("x.ncw"), P("x.BAK"), P("x.BKE"), P("x.NCD~")})
    EXPECT_TRUE(IsDocumentFile(In, Out)) << Out.toStdString();
  for (const QString &Out : {P("other.NCD"), P("x.wav"), P("sub/x.NCD"), P("x.NCD.wav")})
    EXPECT_FALSE(IsDocumentFile(In, Out)) << Out.toStdString();
}
