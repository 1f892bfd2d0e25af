#include "editor/timeline/fTimeline.h"

#include "core/speech/uSpeechTexts.h"
#include "core/speech/uTimeScale.h"
#include "editor/controls/uPageServices.h"
#include "editor/speech/fMouthRows.h"
#include "editor/speech/uSound.h"
#include "editor/timeline/uTimelineTexts.h"
#include "editor/timeline/uTimelineView.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

const QString GeometryKey = QStringLiteral("Timeline/Geometry");

// The key hints, broken into lines between items only, as wide as the
// window lets it: no item is ever split or cut.
class TKeyHintRow : public QLabel {
public:
  explicit TKeyHintRow(QWidget *Parent) : QLabel(Parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    Break(1 << 20);
  }
  QSize minimumSizeHint() const override {
    int Widest = 0;
    for (const char *Item : TimelineKeys)
      Widest = std::max(Widest, fontMetrics().horizontalAdvance(QString::fromUtf8(Item)));
    return {Widest + Slack, sizeHint().height()};
  }

protected:
  void resizeEvent(QResizeEvent *Event) override {
    QLabel::resizeEvent(Event);
    Break(width());
  }

private:
  // Text measured one way and laid out another may differ by a pixel or two.
  static constexpr int Slack = 4;
  void Break(int Width) {
    const QString Gap = QStringLiteral("　");
    QStringList Lines;
    for (const char *Item : TimelineKeys) {
      const QString Text = QString::fromUtf8(Item);
      if (!Lines.isEmpty() && fontMetrics().horizontalAdvance(Lines.back() + Gap + Text) + Slack <= Width)
        Lines.back() += Gap + Text;
      else
        Lines << Text;
    }
    const QString Text = Lines.join(QLatin1Char('\n'));
    if (Text != text()) {
      setText(Text);
      updateGeometry();
    }
  }
};

} // namespace

// Each speech's zoom, while the editor runs: the window comes and goes, the
// zoom stays with the shown state; a new document starts every speech fitted.
class TTimelineZooms : public QObject {
  Q_OBJECT
public:
  explicit TTimelineZooms(TShownState &Shown) : QObject(&Shown) {
    connect(&Shown, &TShownState::DocumentShown, this, [this] { Clear(); });
  }
  static TTimelineZooms &Of(TShownState &Shown) {
    auto *Found = Shown.findChild<TTimelineZooms *>(QString(), Qt::FindDirectChildrenOnly);
    return Found ? *Found : *new TTimelineZooms(Shown);
  }
  void Clear() {
    for (auto &E : FZoom)
      for (TTimelineZoom &Z : E)
        Z = TTimelineZoom();
  }
  TTimelineZoom &At(int Enemy, int Speech) { return FZoom[size_t(Enemy)][size_t(Speech)]; }

private:
  std::array<std::array<TTimelineZoom, SpeechCount>, EnemyCount> FZoom;
};

TFrm_Timeline::TFrm_Timeline(TDocSession &Session, TShownState &Shown, TPageServices &Services,
                             QSettings &Settings, const QList<QAction *> &Actions,
                             std::function<void(int)> ShowHelp)
    : QWidget(nullptr, Qt::Window), FSession(Session), FShown(Shown), FServices(Services), FSettings(Settings) {
  setObjectName(QStringLiteral("Frm_Timeline"));
  setAttribute(Qt::WA_DeleteOnClose);
  Timeline = new TTimelineView(this);
  Chk_Timeline_ScaleWave = new QCheckBox(QString::fromUtf8(TimelineScaleWave), this);
  Chk_Timeline_ScaleWave->setObjectName(QStringLiteral("Chk_Timeline_ScaleWave"));
  Chk_Timeline_ScaleWave->setFocusPolicy(Qt::TabFocus);
  auto *Keys = new TKeyHintRow(this);
  Keys->setObjectName(QStringLiteral("Lbl_Timeline_Keys"));
  auto *Bottom = new QHBoxLayout;
  Bottom->addWidget(Chk_Timeline_ScaleWave);
  Bottom->addWidget(Keys, 1);
  auto *Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(Timeline, 1);
  Layout->addLayout(Bottom);
  setFocusProxy(Timeline);

  // The window's undo and redo, with their shortcuts and their rules.
  addActions(Actions);
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [ShowHelp] { ShowHelp(HelpContextTimeline); });

  const QRect Stored = FSettings.value(GeometryKey).toRect();
  bool OnScreen = false;
  for (const QScreen *S : QGuiApplication::screens())
    OnScreen = OnScreen || S->availableGeometry().intersects(Stored);
  if (Stored.isValid() && OnScreen)
    setGeometry(Stored);
  else
    resize(820, 380);

  auto G = [this](auto Handler) {
    return [this, Handler](auto... Args) { FServices.Guard([=, this] { (this->*Handler)(Args...); }); };
  };
  connect(Timeline, &TTimelineView::RowTimeMoved, this, G(&TFrm_Timeline::RowTimeMoved));
  connect(Timeline, &TTimelineView::FrameChanged, this, G(&TFrm_Timeline::FrameChanged));
  connect(Timeline, &TTimelineView::CursorMoved, this, G(&TFrm_Timeline::CursorMoved));
  connect(Timeline, &TTimelineView::RowSelected, this, G(&TFrm_Timeline::RowSelected));
  connect(Timeline, &TTimelineView::InsertRequested, this, G(&TFrm_Timeline::InsertRow));
  connect(Timeline, &TTimelineView::DeleteRequested, this, G(&TFrm_Timeline::DeleteRow));
  connect(Timeline, &TTimelineView::PlayRequested, this, G(&TFrm_Timeline::Play));
  connect(Timeline, &TTimelineView::ScrubRequested, this, G(&TFrm_Timeline::Scrub));
  connect(Timeline, &TTimelineView::StopRequested, &FShown, &TShownState::RequestStop);
  connect(Timeline, &TTimelineView::MouthRequested, this, [this] {
    FServices.Guard([this] {
      if (!FShown.IsPlaying())
        MouthRowsFromVoice(FSession, FServices, FShown.Enemy(), FShown.Speech());
    });
    Timeline->setFocus();
  });
  connect(Chk_Timeline_ScaleWave, &QCheckBox::toggled, Timeline, &TTimelineView::SetScaleToPeak);

  // What is shown, and what changed in it.
  connect(&FShown, &TShownState::SpeechShown, this, &TFrm_Timeline::ShowSpeech);
  connect(&FShown, &TShownState::TabShown, this, [this](int Tab) {
    if (Tab < EnemyCount)
      ShowSpeech();
  });
  connect(&FShown, &TShownState::DocumentShown, this, [this] {
    // The zooms of the document that went are no one's now.
    TTimelineZooms::Of(FShown).Clear();
    FZoomKey = -1;
    ShowSpeech();
  });
  connect(&FShown, &TShownState::PicturesChanged, this, [this](int E) {
    if (E == FShown.Enemy())
      ShowParts();
  });
  connect(&FShown, &TShownState::RowShown, this, [this](int Row) {
    if (Row != Timeline->SelectedRow()) {
      Timeline->SetSelectedRow(Row);
      FollowCursor();
    }
  });
  connect(&FShown, &TShownState::PlayingChanged, Timeline, &TTimelineView::SetPlaying);
  connect(&FShown, &TShownState::PlayPositionChanged, Timeline, &TTimelineView::SetPlayMs);
  connect(&FSession, &TDocSession::SpeechChanged, this, [this](int E, int S, int What) {
    if (E != FShown.Enemy() || S != FShown.Speech())
      return;
    if (What & SpeechVoice)
      ShowVoice();
    if (What & (SpeechVoice | SpeechRows))
      ShowRows();
  });
  connect(&FSession, &TDocSession::PartChanged, this, [this](int E, int) {
    if (E == FShown.Enemy())
      ShowParts();
  });
  ShowSpeech();
  Timeline->SetPlaying(FShown.IsPlaying());
}

TFrm_Timeline::~TFrm_Timeline() = default;

void TFrm_Timeline::closeEvent(QCloseEvent *Event) {
  KeepZoom();
  FShown.SetCursorMs(-1);
  FSettings.setValue(GeometryKey, geometry());
  QWidget::closeEvent(Event);
}

void TFrm_Timeline::keyPressEvent(QKeyEvent *Event) {
  // The view keeps Esc while it drags; otherwise Esc closes, as in a dialog.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TFrm_Timeline::KeepZoom() {
  if (FZoomKey >= 0)
    TTimelineZooms::Of(FShown).At(FZoomKey / SpeechCount, FZoomKey % SpeechCount) = Timeline->Zoom();
}

// --- following what is shown ------------------------------------------------------

void TFrm_Timeline::ShowSpeech() {
  KeepZoom();
  FZoomKey = FShown.Enemy() * SpeechCount + FShown.Speech();
  const TTimelineZoom Zoom = TTimelineZooms::Of(FShown).At(FShown.Enemy(), FShown.Speech());
  ShowTitle();
  ShowParts();
  ShowVoice();
  ShowRows();
  Timeline->SetZoom(Zoom);
  FollowCursor();
}

void TFrm_Timeline::ShowTitle() {
  setWindowTitle(QString::fromUtf8(TimelineTitle)
                     .arg(QString::fromUtf8(TimelineOpponentCaption[FShown.Enemy()]),
                          QString::fromUtf8(SpeechCaption[FShown.Speech()])));
}

void TFrm_Timeline::ShowVoice() {
  const TDataBlock &Wave = Speech().Wave;
  Timeline->SetVoice(Wave.IsEmpty() ? nullptr : std::make_shared<const TPeaks>(Wave));
}

void TFrm_Timeline::ShowRows() {
  Timeline->SetRows(RowsOf(Speech()));
  Timeline->SetSelectedRow(FShown.Row());
  FollowCursor();
}

// The opponent view shows the frames at the cursor, which moving to a row or
// a voice moves without saying so; a speech without a voice has no cursor.
void TFrm_Timeline::FollowCursor() {
  if (!FShown.IsPlaying())
    FShown.SetCursorMs(Speech().Wave.IsEmpty() ? -1 : Timeline->CursorMs());
}

void TFrm_Timeline::ShowParts() {
  const TEnemyData &E = FShown.EnemyData();
  std::array<TTimelinePart, 4> Parts;
  for (int P = 0; P < 4; ++P) {
    // A part without a strip shows numbers, whatever the cache still holds.
    const QImage Strip = E.PartsImage[P].IsEmpty() ? QImage() : FShown.Pictures().Parts[FShown.Enemy()][P];
    Parts[size_t(P)] = {Strip, E.PartsWidth[P], E.PartsHeight[P], E.PartsCount[P]};
  }
  Timeline->SetParts(Parts);
}

// --- what the user decided ------------------------------------------------------

void TFrm_Timeline::ShowPlain(const char *Text) {
  FServices.Msg().Show(TMsgKind::Plain, QString::fromUtf8(Text), TMsgButtons::Ok);
  Timeline->setFocus();
}

void TFrm_Timeline::RowTimeMoved(int Row, int Ms) {
  TAniRows Rows = RowsOf(Speech());
  if (FShown.IsPlaying() || Row < 0 || Row >= Rows.Count)
    return;
  Rows.List[size_t(Row)].Time = uint16_t(Ms);
  FSession.SetRows(FShown.Enemy(), FShown.Speech(), Rows, QString::fromUtf8(TimelineRowTimeText), Row);
  FShown.ShowRow(Row);
}

void TFrm_Timeline::FrameChanged(int Row, int Part, int Frame) {
  if (FShown.IsPlaying())
    return;
  FSession.SetRowFrame(FShown.Enemy(), FShown.Speech(), Row, Part, Frame);
  // The opponent view shows the row as it is now, as after a cell edit.
  FShown.ShowRow(Row);
}

void TFrm_Timeline::CursorMoved(int Ms) {
  if (!FShown.IsPlaying())
    FShown.SetCursorMs(Ms);
}

void TFrm_Timeline::RowSelected(int Row) {
  if (!FShown.IsPlaying())
    FShown.ShowRow(Row);
}

void TFrm_Timeline::InsertRow(int Ms) {
  const TSpeechData &S = Speech();
  if (FShown.IsPlaying())
    return;
  // The grid's rules and messages.
  if (S.AniCount == 0 && S.Wave.IsEmpty()) {
    ShowPlain(NoWaveText);
    return;
  }
  if (S.AniCount >= AniListMax) {
    ShowPlain(RowsFullText);
    return;
  }
  TAniRows Rows = RowsOf(S);
  const int Time = std::min(SnapRowTime(Ms), RowTimeMax);
  for (int I = 0; I < Rows.Count; ++I)
    if (Rows.List[size_t(I)].Time == Time) {
      ShowPlain(TimelineTimeTaken);
      return;
    }
  // The new row shows what was shown at its time, and goes in after that row.
  const int At = Timeline->RowAtMs(Time);
  const int Index = At >= 0 ? At + 1 : InsertIndexAt(Rows.List.data(), Rows.Count, Time);
  TAniFrame New = At >= 0 ? Rows.List[size_t(At)] : TAniFrame{};
  New.Time = uint16_t(Time);
  Rows.Insert(Index, New);
  FSession.SetRows(FShown.Enemy(), FShown.Speech(), Rows, QStringLiteral("行の追加"), Index);
  FShown.ShowRow(Index);
}

void TFrm_Timeline::DeleteRow(int Row) {
  const TSpeechData &S = Speech();
  if (FShown.IsPlaying())
    return;
  if (S.AniCount == 0 && S.Wave.IsEmpty()) {
    ShowPlain(NoWaveText);
    return;
  }
  if (Row < 0 || Row + 1 >= S.AniCount) {
    ShowPlain(LastRowText);
    return;
  }
  TAniRows Rows = RowsOf(S);
  Rows.Erase(Row);
  FSession.SetRows(FShown.Enemy(), FShown.Speech(), Rows, QStringLiteral("行の削除"), Row);
  FShown.ShowRow(Row);
}

void TFrm_Timeline::Play(int FromMs) {
  if (!FShown.IsPlaying() && !Speech().Wave.IsEmpty())
    FShown.RequestPlay(FromMs);
}

void TFrm_Timeline::Scrub(int Ms) {
  // A running playback keeps its voice.
  if (FShown.IsPlaying() || Speech().Wave.IsEmpty())
    return;
  FServices.Sound().PlayAsync(Speech().Wave, Ms, ScrubPieceMs);
}

#include "fTimeline.moc"
