#include "editor/app/fLintList.h"

#include "core/session/uDocSession.h"
#include "core/speech/uSpeechTexts.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Named as the window names them: the opponent tab, the speech tab's caption,
// rows counted from 1 as a person counts the grid's lines.
QString LocationJa(const TLintFinding &F) {
  static const char *const Opponent[2] = {"相手－左", "相手－右"};
  QStringList Parts;
  if (F.Opponent >= 0)
    Parts << QString::fromUtf8(Opponent[F.Opponent]);
  if (F.Speech >= 0 && F.Speech < SpeechCount)
    Parts << QString::fromUtf8(SpeechCaption[F.Speech]);
  if (F.Row >= 0)
    Parts << QStringLiteral("%1 行目").arg(F.Row + 1);
  if (F.Part >= 0)
    Parts << QStringLiteral("パーツ%1").arg(QChar(char16_t(u'Ａ' + F.Part)));
  return Parts.isEmpty() ? QStringLiteral("データ全体") : Parts.join(QLatin1Char(' '));
}

} // namespace

QString LintTextJa(const TLintFinding &F) { return QStringLiteral("%1: %2").arg(LocationJa(F), F.MessageJa); }

TLintCount::TLintCount(QWidget *Parent) : QLabel(Parent) {
  setObjectName(QStringLiteral("Pnl_LintCount"));
  setCursor(Qt::PointingHandCursor);
  hide();
}

void TLintCount::SetCount(int Count) {
  setText(Count > 0 ? QStringLiteral("問題 %1 件").arg(Count) : QString());
  setVisible(Count > 0);
}

void TLintCount::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit Clicked();
  QLabel::mouseReleaseEvent(Event);
}

TLintList::TLintList(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Frm_LintList"));
  setWindowTitle(QStringLiteral("問題の一覧"));
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("Lst_LintFindings"));
  FNone = new QLabel(QStringLiteral("問題はありません。"), this);
  FNone->setObjectName(QStringLiteral("Lbl_LintNone"));
  FNone->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FNone->setMargin(4);
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(FList);
  Layout->addWidget(FNone);
  FList->hide();
  FList->setWordWrap(true);
  resize(640, 240);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *Item) {
    const int I = FList->row(Item);
    if (I >= 0 && I < int(FFindings.size()))
      emit ShowRequested(FFindings[size_t(I)]);
  });
}

void TLintList::SetFindings(std::vector<TLintFinding> Findings) {
  FFindings = std::move(Findings);
  FList->clear();
  for (const TLintFinding &F : FFindings)
    FList->addItem(LintTextJa(F));
  FList->setVisible(!FFindings.empty());
  FNone->setVisible(FFindings.empty());
}

TLintFollower::TLintFollower(TDocSession &Session, TLintCount &Count, TLintList &List, QObject *Parent)
    : QObject(Parent), FSession(Session), FCount(Count), FList(List) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(GatherMs);
  connect(&FTimer, &QTimer::timeout, this, &TLintFollower::Recount);
  // Undo and redo say what they changed through the same signals. A whole
  // new document is counted by whoever installed it.
  connect(&Session, &TDocSession::PartChanged, this, &TLintFollower::Changed);
  connect(&Session, &TDocSession::SpeechChanged, this, &TLintFollower::Changed);
  connect(&Session, &TDocSession::PlayerWaveChanged, this, &TLintFollower::Changed);
  connect(&Session, &TDocSession::PicturesChanged, this, &TLintFollower::Changed);
}

void TLintFollower::Changed() {
  // Not restarted by each change: typing on and on still sees its count.
  if (!FTimer.isActive())
    FTimer.start();
}

void TLintFollower::Recount() {
  FTimer.stop();
  Show(LintDocument(FSession.Doc()));
}

void TLintFollower::Clear() {
  FTimer.stop();
  Show({});
}

void TLintFollower::Show(std::vector<TLintFinding> Findings) {
  FList.SetFindings(std::move(Findings));
  FCount.SetCount(int(FList.Findings().size()));
}
