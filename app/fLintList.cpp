/*
 * Turns lint findings into one-line Japanese texts and shows them in two widgets: a status-bar
 * label with the count, and a dialog that lists them. LintTextJa joins a location with the message
 * for the finding's code. The location is built only from those opponent, speech, row and part
 * indices that are non-negative. TLintList keeps its own copy of the findings in row order, so a
 * double-clicked row maps back to its finding by index and is emitted as ShowRequested. TLintCount
 * hides itself at zero and emits Clicked on a left-button release inside it.
 */
#include "app/fLintList.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A code outside the listed cases gets no message text, only its location.
const char *CodeText(TLintCode Code) {
  switch (Code) {
  case TLintCode::Incomplete:
    return "ゲームに必要なデータが足りません。";
  case TLintCode::RectOutside:
    return "パーツの範囲が 304×304 の絵からはみ出しています。";
  case TLintCode::RowsWithoutVoice:
    return "音声のないセリフにアニメーションの行があります。";
  case TLintCode::BalloonTooWide:
    return "吹き出しの文字が 296 ドットの幅に収まりません。";
  case TLintCode::RowTimeOrder:
    return "時間が前の行より後になっていません。";
  case TLintCode::RowAfterVoiceEnd:
    return "音声の終わりより後の行は表示されません。";
  case TLintCode::FramePastStrip:
    return "コマ番号がパーツのコマ数を超えています。";
  }
  return "";
}

QString LocationJa(const TLintFinding &F) {
  // This table is indexed directly by F.Opponent, so a non-negative value must be 0 or 1.
  static const char *const Opponent[2] = {"相手－左", "相手－右"};
  QStringList Parts;
  if (F.Opponent >= 0)
    Parts << QString::fromUtf8(Opponent[F.Opponent]);
  if (F.Speech >= 0)
    Parts << QStringLiteral("セリフ %1").arg(F.Speech);
  if (F.Row >= 0)
    Parts << QStringLiteral("行 %1").arg(F.Row);
  if (F.Part >= 0)
    Parts << QStringLiteral("パーツ %1").arg(QChar(u'A' + F.Part));
  // Present parts are joined with spaces; for example, Opponent 1 and Row 3 give "相手－右 行 3". With
  // every index negative, the finding concerns the whole data.
  return Parts.isEmpty() ? QStringLiteral("データ全体") : Parts.join(QLatin1Char(' '));
}

} // namespace

QString LintTextJa(const TLintFinding &F) {
  return QStringLiteral("%1: %2").arg(LocationJa(F), QString::fromUtf8(CodeText(F.Code)));
}

TLintCount::TLintCount(QWidget *Parent) : QLabel(Parent) {
  setObjectName(QStringLiteral("Pnl_LintCount"));
  setCursor(Qt::PointingHandCursor);
  hide();
}

// A count of zero or below empties and hides the label. A count of 3 shows "問題 3 件".
void TLintCount::SetCount(int Count) {
  setText(Count > 0 ? QStringLiteral("問題 %1 件").arg(Count) : QString());
  setVisible(Count > 0);
}

void TLintCount::mouseReleaseEvent(QMouseEvent *Event) {
  // A press that is dragged off the label and released outside emits nothing. The base handler
  // runs in every case.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
    emit Clicked();
  QLabel::mouseReleaseEvent(Event);
}

TLintList::TLintList(QWidget *Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Frm_LintList"));
  setWindowTitle(QStringLiteral("問題の一覧"));
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("Lst_LintFindings"));
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(FList);
  resize(480, 240);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *Item) {
    const int I = FList->row(Item);
    if (I >= 0 && I < int(FFindings.size()))
      emit ShowRequested(FFindings[size_t(I)]);
  });
}

void TLintList::SetFindings(std::vector<TLintFinding> Findings) {
  // Taken by value and moved in. The list is rebuilt from nothing, so its order always matches
  // FFindings.
  FFindings = std::move(Findings);
  FList->clear();
  for (const TLintFinding &F : FFindings)
    FList->addItem(LintTextJa(F));
}
