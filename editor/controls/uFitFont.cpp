#include "editor/controls/uFitFont.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

constexpr int MinStretch = 80;

// How much wider the text is than its room; 0 or less when it fits.
int Overflow(const QWidget *W) {
  if (const auto *L = qobject_cast<const QLabel *>(W))
    return L->wordWrap() || L->text().isEmpty() ? 0 : L->sizeHint().width() - L->width();
  const auto *B = qobject_cast<const QAbstractButton *>(W);
  if (!B || B->text().isEmpty())
    return 0;
  const int Need = B->fontMetrics().size(Qt::TextShowMnemonic, B->text()).width();
  QStyleOptionButton Opt;
  Opt.initFrom(B);
  Opt.text = B->text();
  int Room;
  if (qobject_cast<const QCheckBox *>(B))
    Room = B->style()->subElementRect(QStyle::SE_CheckBoxContents, &Opt, B).width();
  else // a push button's text keeps off its bevel
    Room = B->width() - 2 * B->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Opt, B);
  return Need - Room;
}

} // namespace

void FitFont(QWidget *W) {
  QFont F = W->font();
  if (F.stretch() != QFont::AnyStretch) {
    F.setStretch(QFont::AnyStretch);
    W->setFont(F);
  }
  for (int Stretch = 98; Overflow(W) > 0 && Stretch >= MinStretch; Stretch -= 2) {
    F.setStretch(Stretch);
    W->setFont(F);
  }
}

void FitFonts(QWidget *Window) {
  for (QWidget *W : Window->findChildren<QWidget *>())
    if (qobject_cast<QLabel *>(W) || qobject_cast<QAbstractButton *>(W))
      FitFont(W);
}

void SetFittedText(QLabel *L, const QString &Text) {
  L->setText(Text);
  FitFont(L);
}

