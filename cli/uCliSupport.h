#pragma once
// What every ncdtool command shares: output, the messenger, arguments, the
// command table entry and the loading of a data file with its error report.
#include "core/baseimage/uPackBmp.h"
#include "core/model/Messenger.h"
#include "core/model/uDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1; // refused or failed
constexpr int ExitUsage = 2;

// UTF-8, whatever the locale says.
void PrintOut(const QString &Text);
// One line on stderr: "ncdtool: [SUBJECT: ]error: TEXT" (or "warning:"),
// SUBJECT being the file the message is about. Further lines of a text that
// has several are indented by two spaces.
void PrintError(const QString &Subject, const QString &Text);
void PrintWarning(const QString &Subject, const QString &Text);

// Prints each core message on stderr and answers with the choice that
// changes nothing: a batch tool has nobody to ask.
class TCliMessenger : public TMessenger {
public:
  QString Subject; // file the messages are about, printed before them
  int ShownCount = 0;
  int ErrorCount = 0;
  TMsgAnswer Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) override;
};

struct TArgs {
  QString Command;
  QStringList Files;                       // positional arguments, in order
  QList<QPair<QString, QString>> Options;  // name (with dashes), value (empty for flags)
  bool Has(const QString &Name) const;
  QString Value(const QString &Name) const;
};

struct TCommand {
  const char *Name;
  const char *Synopsis; // what follows the command name
  const char *Summary;  // one line for the command list
  const char *Details;  // the rest of its help, lines ending in \n
  // Accepted besides --help; a name ending in '=' takes a value.
  QStringList Options;
  int MinFiles;
  int MaxFiles;
  std::function<int(const TArgs &)> Run;
};

// Runs Load (LoadDataFile or LoadDocumentPair) and reports any failure on stderr:
// an unreadable or damaged file, a file of another version, or a file that
// is no game data file at all.
bool LoadOrReport(const QString &FileName, TCliMessenger &Msg, const std::function<bool()> &Load);
bool LoadDataOrReport(TDocument &Doc, const QString &FileName);
// LoadDocumentPair with the same reports; also fails, before anything is
// written, when the companion file exists but cannot be read.
bool LoadDocumentOrReport(TDocument &Doc, TEnemyBmpLists &Lists, const QString &FileName, TCliMessenger &Msg);
// False (after a message) for a name the save sequence cannot write to.
bool CheckSaveTarget(const QString &FileName);

// A document with its base image lists, loaded by a command that saves it.
struct TCliDocument {
  std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>();
  TEnemyBmpLists Lists = NewEnemyBmpLists();
  TCliMessenger Msg;
  // Checks SaveTo first, so that nothing is read for a save that cannot be made.
  bool Load(const QString &FileName, const QString &SaveTo);
  // Saves through the editor's sequence, with backups unless --no-backup.
  bool Save(const QString &FileName, const TArgs &Args);
};

// Thrown by a command whose arguments parse but do not fit together; the
// tool prints Problem with the usage hint and exits with ExitUsage.
struct ECliUsage {
  QString Problem;
};

// Names on stderr the files a save that did not finish left beside FileName.
void ReportLeftOvers(const QString &FileName);
// False (after a message) when Out is one of Inputs, or the companion, work
// or backup file of one, by any spelling: a link, another case, ./ ...
bool CheckNotInput(const QString &Out, const QStringList &Inputs);

// Creates Folder with its parents when missing; false after a message.
bool MakeFolder(const QString &Folder);

bool ReadInputFile(const QString &FileName, QByteArray &Bytes);
// Replaces FileName only once every byte is written.
bool WriteOutputFile(const QString &FileName, const char *Data, qint64 Size);
