// Files dropped on the main window: a data file opens (after the unsaved
// document prompt), a WAV file on the speech page or on a player row is
// imported there as its "WAVの読込" button would. Anything else is refused.
#include "editor/app/fmain.h"

#include "editor/speech/fPlayerPage.h"
#include "editor/speech/fSpeechPage.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// Only one local file at a time: several files have no one obvious meaning.
QString OneLocalFile(const QMimeData *Data) {
  if (!Data || !Data->hasUrls())
    return {};
  const QList<QUrl> Urls = Data->urls();
  if (Urls.size() != 1 || !Urls.front().isLocalFile())
    return {};
  const QString Path = Urls.front().toLocalFile();
  return QFileInfo(Path).isFile() ? Path : QString();
}

} // namespace

TFormMain::TDropAction TFormMain::DropActionAt(const QMimeData *Data, QPoint Pos, QString *FileName,
                                               int *PlayerTag) const {
  const QString Path = OneLocalFile(Data);
  if (Path.isEmpty())
    return TDropAction::None;
  if (FileName)
    *FileName = Path;
  const QString Ext = QFileInfo(Path).suffix().toLower();
  if (Ext == QLatin1String("ncd"))
    return TDropAction::OpenDocument;
  if (Ext != QLatin1String("wav"))
    return TDropAction::None;
  if (FSpeechPage->isVisible() && FSpeechPage->rect().contains(FSpeechPage->mapFrom(this, Pos)))
    return TDropAction::EnemyWave;
  if (FPlayerPage->isVisible()) {
    const int Tag = FPlayerPage->RowAt(FPlayerPage->mapFrom(this, Pos));
    if (Tag >= 0) {
      if (PlayerTag)
        *PlayerTag = Tag;
      return TDropAction::PlayerWave;
    }
  }
  return TDropAction::None;
}

void TFormMain::dragEnterEvent(QDragEnterEvent *Event) {
  // Entering anywhere is fine as long as some place takes the file; the
  // move events say where.
  if (!OneLocalFile(Event->mimeData()).isEmpty())
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TFormMain::dragMoveEvent(QDragMoveEvent *Event) {
  if (DropActionAt(Event->mimeData(), Event->position().toPoint()) != TDropAction::None)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TFormMain::dropEvent(QDropEvent *Event) {
  QString FileName;
  int Tag = 0;
  const TDropAction Action = DropActionAt(Event->mimeData(), Event->position().toPoint(), &FileName, &Tag);
  if (Action == TDropAction::None) {
    Event->ignore();
    return;
  }
  Event->acceptProposedAction();
  // The drag source waits until the drop returns: prompts and messages come
  // after it, from the event loop.
  QTimer::singleShot(0, this, [this, Action, FileName, Tag] {
    switch (Action) {
    case TDropAction::OpenDocument: OpenFromCommandLine(FileName); break;
    case TDropAction::EnemyWave:
      RunCommand([&] { FSpeechPage->LoadWave(FileName); });
      break;
    case TDropAction::PlayerWave: RunCommand([&] { FPlayerPage->LoadWave(Tag, FileName); }); break;
    case TDropAction::None: break;
    }
  });
}
