#include "editor/timeline/uTimelineView.h"

#include "editor/timeline/uTimelineAccess.h"
#include "editor/timeline/uTimelineTexts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int RulerHeight = 22;
constexpr int MinWaveHeight = 40;
constexpr int MaxLaneHeight = 44;
constexpr int MinLaneHeight = 18;
// How near a row's left edge the pointer must be to take it.
constexpr int EdgeReach = 4;
// Keeps the cursor and a row this far from the edges when scrolling to them.
constexpr int ViewMargin = 24;
constexpr int WheelStep = 120;
// A scrub plays a piece each time the pointer moves this far in the voice.
constexpr int ScrubStepMs = 20;

const QColor GutterColour(236, 236, 236);
const QColor RulerColour(228, 228, 228);
const QColor PastEndColour(214, 214, 214);
const QColor WaveColour(40, 64, 112);
const QColor AxisColour(190, 190, 190);
const QColor RowColour[2] = {QColor(255, 255, 255), QColor(243, 243, 243)};
const QColor SelectedColour(204, 224, 255);
const QColor EdgeColour(128, 128, 128);
const QColor DragColour(0, 90, 220);
const QColor CursorColour(0, 80, 255);
const QColor PlayColour(220, 0, 0);
const QColor NumberColour(40, 40, 40);
const QColor ShortColour(150, 150, 150); // a frame in a column too narrow for its number

QString Ms(int Value) { return QString::number(Value); }

// Ruler steps: the first that leaves at least MinGap pixels between labels.
int RulerStep(double MsPerPixel, int MinGap) {
  static const int Steps[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 60000};
  for (int S : Steps)
    if (S / MsPerPixel >= MinGap)
      return S;
  return 60000;
}

} // namespace

TTimelineView::TTimelineView(QWidget *Parent) : QWidget(Parent) {
  InstallTimelineAccessibility();
  setObjectName(QStringLiteral("Timeline"));
  setAccessibleName(QString::fromUtf8(TimelineViewName));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, RulerHeight + MinWaveHeight + 4 * MinLaneHeight + 20);
  FScroll = new QScrollBar(Qt::Horizontal, this);
  FScroll->setObjectName(QStringLiteral("Scr_Timeline"));
  FScroll->setFocusPolicy(Qt::NoFocus);
  connect(FScroll, &QScrollBar::valueChanged, this, [this](int Value) {
    if (Value == int(std::lround(FScale.FirstMs)))
      return;
    FScale.FirstMs = Value;
    ScaleChanged();
  });
  FMenu = new QMenu(this);
  FMenu->setObjectName(QStringLiteral("PopupMenu_Timeline"));
  FMenuInsert = FMenu->addAction(QString::fromUtf8(TimelineMenuInsert));
  FMenuInsert->setObjectName(QStringLiteral("MN_Timeline_Insert"));
  FMenuDelete = FMenu->addAction(QString::fromUtf8(TimelineMenuDelete));
  FMenuDelete->setObjectName(QStringLiteral("MN_Timeline_Delete"));
  FMenu->addSeparator();
  FMenuMouth = FMenu->addAction(QString::fromUtf8(TimelineMenuMouth));
  FMenuMouth->setObjectName(QStringLiteral("MN_Timeline_Mouth"));
  connect(FMenuInsert, &QAction::triggered, this, [this] { emit InsertRequested(FCursorMs); });
  connect(FMenuDelete, &QAction::triggered, this, [this] { emit DeleteRequested(FSelected); });
  connect(FMenuMouth, &QAction::triggered, this, [this] { emit MouthRequested(); });
  const QFontMetrics M(font());
  int Gutter = 0;
  for (const char *Name : TimelineLaneName)
    Gutter = std::max(Gutter, M.horizontalAdvance(QString::fromUtf8(Name)));
  FScale.Left = Gutter + 14;
  resize(640, 300);
  Describe();
}

TTimelineView::~TTimelineView() = default;

// --- what it shows -------------------------------------------------------------

int TTimelineView::ExtentMs() const {
  int Extent = TotalMs();
  for (int I = 0; I < FRows.Count; ++I)
    Extent = std::max<int>(Extent, FRows.List[size_t(I)].Time);
  return std::max(Extent, 1);
}

void TTimelineView::SetVoice(std::shared_ptr<const TPeaks> Peaks) {
  CancelDrag();
  FPeaks = std::move(Peaks);
  if (FFit)
    FitWhole();
  else
    FScale.ZoomTo(FScale.MsPerPixel, FScale.Left, ExtentMs());
  FCursorMs = std::clamp(FCursorMs, 0, ExtentMs());
  ScaleChanged();
}

void TTimelineView::SetRows(const TAniRows &Rows) {
  CancelDrag();
  FRows = Rows;
  if (FSelected >= FRows.Count)
    FSelected = FRows.Count - 1;
  if (FFit)
    FitWhole();
  TimelineRowsChanged(this);
  ScaleChanged();
}

void TTimelineView::SetParts(const std::array<TTimelinePart, 4> &Parts) {
  FParts = Parts;
  FPictureHeight = -1;
  update();
}

void TTimelineView::SetSelectedRow(int Row) {
  if (Row < 0 || Row >= FRows.Count)
    Row = -1;
  FSelected = Row;
  if (Row >= 0) {
    if (RowAtMs(FCursorMs) != Row)
      FCursorMs = FRows.List[size_t(Row)].Time;
    FScale.KeepInView(FRows.List[size_t(Row)].Time, ViewMargin, ExtentMs());
    TimelineRowFocused(this, Row);
  }
  ScaleChanged();
}

void TTimelineView::SetCursorMs(int Ms) {
  FCursorMs = std::clamp(Ms, 0, ExtentMs());
  Describe();
  update();
}

void TTimelineView::SetPlayMs(int Ms) {
  if (Ms == FPlayMs)
    return;
  FPlayMs = Ms;
  // The line is followed a page at a time, not the view dragged along.
  if (Ms >= 0 && (Ms < FScale.FirstMs || Ms > FScale.EndMs())) {
    FScale.FirstMs = Ms - FScale.Width * FScale.MsPerPixel / 10;
    FScale.ClampScroll(ExtentMs());
    ScaleChanged();
    return;
  }
  update();
}

void TTimelineView::SetPlaying(bool Playing) {
  if (Playing == FPlaying)
    return;
  FPlaying = Playing;
  if (Playing) {
    CancelDrag();
    const double X = FScale.XOf(FCursorMs) - FScale.Left;
    FCursorXAtPlay = X >= 0 && X <= FScale.Width ? X : -1;
    return;
  }
  if (FPlayMs >= 0)
    FPlayMs = -1;
  // The view followed the voice: back to the cursor, where it stood on screen.
  if (FCursorXAtPlay >= 0)
    FScale.FirstMs = FCursorMs - FCursorXAtPlay * FScale.MsPerPixel;
  FScale.ClampScroll(ExtentMs());
  FScale.KeepInView(FCursorMs, ViewMargin, ExtentMs());
  FCursorXAtPlay = -1;
  ScaleChanged();
}

void TTimelineView::SetScaleToPeak(bool On) {
  FScaleToPeak = On;
  update();
}

// --- geometry ------------------------------------------------------------------

int TTimelineView::RulerBottom() const { return RulerHeight; }
int TTimelineView::WaveBottom() const { return LaneTop(0); }

int TTimelineView::LaneTop(int Lane) const {
  const int LanesBottom = height() - FScroll->height();
  return LanesBottom - (4 - Lane) * FLaneHeight;
}

int TTimelineView::RowEndMs(int Row) const { return ::RowEndMs(RowData(), FRows.Count, Row, TotalMs()); }
int TTimelineView::RowAtMs(int Ms) const { return ::RowAtMs(RowData(), FRows.Count, Ms, TotalMs()); }

QRect TTimelineView::RowRect(int Row) const {
  if (Row < 0 || Row >= FRows.Count)
    return QRect();
  const int X0 = FScale.PixelOf(FRows.List[size_t(Row)].Time);
  const int X1 = FScale.PixelOf(RowEndMs(Row));
  return QRect(X0, LaneTop(0), std::max(0, X1 - X0), 4 * FLaneHeight);
}

int TTimelineView::EdgeAt(int X) const {
  int Best = -1;
  double BestDistance = EdgeReach + 0.5;
  for (int I = 0; I < FRows.Count; ++I) {
    const double D = std::fabs(FScale.XOf(FRows.List[size_t(I)].Time) - X);
    // Among edges on one pixel, the selected row's, else the later one.
    if (D < BestDistance || (D == BestDistance && Best != FSelected)) {
      Best = I;
      BestDistance = D;
    }
  }
  return Best;
}

int TTimelineView::LaneAt(int Y) const {
  if (Y < LaneTop(0) || Y >= LaneTop(4))
    return -1;
  return (Y - LaneTop(0)) / FLaneHeight;
}

void TTimelineView::resizeEvent(QResizeEvent *) {
  const int ScrollHeight = FScroll->sizeHint().height();
  const int Room = height() - ScrollHeight - RulerHeight;
  FLaneHeight = std::clamp((Room - MinWaveHeight) / 4, MinLaneHeight, MaxLaneHeight);
  FScroll->setGeometry(FScale.Left, height() - ScrollHeight, width() - FScale.Left, ScrollHeight);
  FScale.Width = std::max(1, width() - FScale.Left);
  if (FFit)
    FitWhole();
  else
    FScale.ZoomTo(FScale.MsPerPixel, FScale.Left, ExtentMs());
  ScaleChanged();
}

// --- zoom and scroll -------------------------------------------------------------

void TTimelineView::FitWhole() {
  FScale.MsPerPixel = FScale.FitMsPerPixel(ExtentMs());
  FScale.FirstMs = 0;
  FFit = true;
}

void TTimelineView::SetZoom(const TTimelineZoom &Zoom) {
  if (Zoom.Fit) {
    FitWhole();
  } else {
    FScale.ZoomTo(Zoom.MsPerPixel, FScale.Left, ExtentMs());
    FScale.FirstMs = Zoom.FirstMs;
    FScale.ClampScroll(ExtentMs());
    FFit = FScale.MsPerPixel >= FScale.FitMsPerPixel(ExtentMs());
  }
  KeepSelectedRowSeen();
  ScaleChanged();
}

void TTimelineView::KeepSelectedRowSeen() {
  if (FSelected < 0)
    return;
  const QRect R = RowRect(FSelected);
  if (R.right() < FScale.Left || R.left() >= FScale.Left + FScale.Width)
    FScale.KeepInView(FRows.List[size_t(FSelected)].Time, ViewMargin, ExtentMs());
}

void TTimelineView::ZoomBy(double Factor, double AnchorX) {
  FScale.ZoomTo(FScale.MsPerPixel * Factor, AnchorX, ExtentMs());
  FFit = FScale.MsPerPixel >= FScale.FitMsPerPixel(ExtentMs());
  // The selected row stays in sight, whatever the anchor.
  KeepSelectedRowSeen();
  ScaleChanged();
}

void TTimelineView::ZoomIn() {
  const double X = FScale.XOf(FCursorMs);
  const bool Seen = X >= FScale.Left && X <= FScale.Left + FScale.Width;
  ZoomBy(0.5, Seen ? X : FScale.Left + FScale.Width / 2.0);
}

void TTimelineView::ZoomOut() {
  const double X = FScale.XOf(FCursorMs);
  const bool Seen = X >= FScale.Left && X <= FScale.Left + FScale.Width;
  ZoomBy(2.0, Seen ? X : FScale.Left + FScale.Width / 2.0);
}

void TTimelineView::ScaleChanged() {
  FScale.ClampScroll(ExtentMs());
  SyncScrollBar();
  Describe();
  update();
}

void TTimelineView::SyncScrollBar() {
  const QSignalBlocker Block(FScroll);
  const int Visible = int(std::lround(FScale.Width * FScale.MsPerPixel));
  FScroll->setRange(0, std::max(0, ExtentMs() - Visible));
  FScroll->setPageStep(std::max(1, Visible));
  FScroll->setSingleStep(std::max(1, Visible / 10));
  FScroll->setValue(int(std::lround(FScale.FirstMs)));
}

// --- texts for a screen reader -----------------------------------------------------

QString TTimelineView::RowName(int Row) const {
  return QString::fromUtf8(TimelineRowName).arg(Row + 1).arg(FRows.List[size_t(Row)].Time);
}

QString TTimelineView::RowDescription(int Row) const {
  const TAniFrame &R = FRows.List[size_t(Row)];
  return QString::fromUtf8(TimelineRowDescription)
      .arg(Ms(R.Time), Ms(RowEndMs(Row)), Ms(R.Frame[0]), Ms(R.Frame[1]), Ms(R.Frame[2]), Ms(R.Frame[3]));
}

QString TTimelineView::ViewDescription() const {
  if (TotalMs() == 0)
    return QString::fromUtf8(TimelineNoVoice);
  const int Start = int(std::lround(FScale.FirstMs));
  const int End = int(std::lround(std::min<double>(FScale.EndMs(), ExtentMs())));
  return QString::fromUtf8(TimelineViewDescription).arg(Start).arg(End).arg(FCursorMs);
}

void TTimelineView::Describe() {
  const QString Text = ViewDescription();
  if (accessibleDescription() != Text)
    setAccessibleDescription(Text);
}

// --- what the user decides ---------------------------------------------------------

void TTimelineView::MoveRowTo(int Row, double Ms) {
  if (Row < 0 || Row >= FRows.Count)
    return;
  const int To = LimitRowTime(RowData(), FRows.Count, Row, Ms, TotalMs());
  if (To != FRows.List[size_t(Row)].Time)
    emit RowTimeMoved(Row, To);
}

void TTimelineView::StepFrame(int Row, int Part, int Delta) {
  if (Row < 0 || Row >= FRows.Count || Part < 0 || Part > 3 || Delta == 0)
    return;
  const int Old = FRows.List[size_t(Row)].Frame[Part];
  const int Count = FParts[size_t(Part)].Count;
  // A frame already beyond the range in the step's direction stays.
  if ((Delta > 0 && Old >= Count) || (Delta < 0 && Old <= 0))
    return;
  const int New = std::clamp(Old + Delta, 0, Count);
  if (New != Old)
    emit FrameChanged(Row, Part, New);
}

void TTimelineView::MoveCursor(int Ms, bool SelectRowThere) {
  Ms = std::clamp(Ms, 0, ExtentMs());
  if (Ms != FCursorMs) {
    FCursorMs = Ms;
    FScale.KeepInView(Ms, ViewMargin, ExtentMs());
    ScaleChanged();
    emit CursorMoved(Ms);
  }
  if (SelectRowThere) {
    const int Row = RowAtMs(Ms);
    if (Row >= 0)
      SelectRow(Row, true);
  }
}

void TTimelineView::SelectRow(int Row, bool Report) {
  if (Row == FSelected)
    return;
  FSelected = Row;
  update();
  TimelineRowFocused(this, Row);
  if (Report)
    emit RowSelected(Row);
}

void TTimelineView::ChooseLane(int Lane) {
  Lane = std::clamp(Lane, 0, 3);
  if (Lane != FLane) {
    FLane = Lane;
    update();
  }
}

void TTimelineView::CancelDrag() {
  if (FDrag.Row < 0)
    return;
  FDrag.Row = -1;
  FPress = TPress::Ignored; // the rest of this press does nothing
  update();
}

// --- mouse --------------------------------------------------------------------

void TTimelineView::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(Event);
    return;
  }
  const QPoint P = Event->position().toPoint();
  const int At = int(std::lround(FScale.MsAt(P.x())));
  const int Lane = LaneAt(P.y());
  FPress = TPress::Ignored;
  // During a playback the view only zooms, scrolls and stops it.
  if (FPlaying)
    return;
  if (P.x() < FScale.Left) {
    if (Lane >= 0)
      ChooseLane(Lane);
    return;
  }
  if (P.y() < RulerBottom()) {
    FPress = TPress::Ruler;
    MoveCursor(At, true);
    FLastScrubMs = FCursorMs;
    emit ScrubRequested(FCursorMs);
  } else if (P.y() < WaveBottom()) {
    FPress = TPress::Wave;
    MoveCursor(At, true);
  } else if (Lane >= 0) {
    ChooseLane(Lane);
    const int Edge = EdgeAt(P.x());
    if (Edge >= 0) {
      FPress = TPress::Edge;
      const int Time = FRows.List[size_t(Edge)].Time;
      FDrag.Row = Edge;
      FDrag.Ms = Time;
      FDrag.Grab = FScale.MsAt(P.x()) - Time;
      SelectRow(Edge, true);
      update();
    } else {
      FPress = TPress::Column;
      const int Row = RowAtMs(At);
      if (Row >= 0)
        SelectRow(Row, true);
      MoveCursor(At, false);
    }
  }
}

void TTimelineView::mouseMoveEvent(QMouseEvent *Event) {
  const QPoint P = Event->position().toPoint();
  const int At = int(std::lround(FScale.MsAt(P.x())));
  switch (FPress) {
  case TPress::None:
    setCursor(LaneAt(P.y()) >= 0 && P.x() >= FScale.Left && EdgeAt(P.x()) >= 0 ? Qt::SplitHCursor
                                                                                 : Qt::ArrowCursor);
    break;
  case TPress::Edge: {
    const int To = LimitRowTime(RowData(), FRows.Count, FDrag.Row, FScale.MsAt(P.x()) - FDrag.Grab, TotalMs());
    if (To != FDrag.Ms) {
      FDrag.Ms = To;
      update();
    }
    break;
  }
  case TPress::Ruler:
    MoveCursor(At, true);
    if (std::abs(FCursorMs - FLastScrubMs) >= ScrubStepMs) {
      FLastScrubMs = FCursorMs;
      emit ScrubRequested(FCursorMs);
    }
    break;
  case TPress::Wave:
    MoveCursor(At, true);
    break;
  case TPress::Column:
  case TPress::Ignored:
    break;
  }
}

void TTimelineView::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton)
    return;
  const TPress Was = FPress;
  FPress = TPress::None;
  if (Was == TPress::Edge && FDrag.Row >= 0) {
    const int Row = FDrag.Row, To = FDrag.Ms;
    FDrag.Row = -1;
    update();
    MoveRowTo(Row, To);
  }
}

void TTimelineView::wheelEvent(QWheelEvent *Event) {
  const QPoint P = Event->position().toPoint();
  const QPoint Delta = Event->angleDelta();
  const Qt::KeyboardModifiers M = Event->modifiers();
  if (M & Qt::ControlModifier) {
    if (Delta.y() != 0)
      ZoomBy(std::pow(2.0, -Delta.y() / double(WheelStep)), std::max(P.x(), FScale.Left));
    return;
  }
  // Alt+wheel over a lane, or the wheel with the middle button held where the
  // desktop takes Alt, steps the frame under the pointer. The X server turns
  // Alt+wheel sideways: either direction counts.
  const int Lane = LaneAt(P.y());
  const bool FrameWheel = (M & Qt::AltModifier) || (Event->buttons() & Qt::MiddleButton);
  if (FrameWheel && Lane >= 0 && P.x() >= FScale.Left) {
    const int Turn = Delta.y() != 0 ? Delta.y() : Delta.x();
    if (FPlaying || Turn == 0)
      return;
    FWheelRest += Turn;
    const int Steps = FWheelRest / WheelStep;
    FWheelRest -= Steps * WheelStep;
    const int Row = RowAtMs(int(std::lround(FScale.MsAt(P.x()))));
    if (Steps != 0 && Row >= 0) {
      ChooseLane(Lane);
      SelectRow(Row, true);
      StepFrame(Row, Lane, Steps);
    }
    return;
  }
  // Everywhere else, Shift or not, the wheel scrolls, an eighth of the view a step.
  const int Along = Delta.x() != 0 ? Delta.x() : Delta.y();
  FScale.FirstMs -= Along / double(WheelStep) * FScale.Width * FScale.MsPerPixel / 8;
  ScaleChanged();
}

void TTimelineView::contextMenuEvent(QContextMenuEvent *Event) {
  QPoint At = Event->pos();
  if (Event->reason() == QContextMenuEvent::Mouse) {
    // The menu acts where it was asked for: the cursor and the row go there.
    if (!FPlaying && At.x() >= FScale.Left && At.y() < LaneTop(4)) {
      const int Lane = LaneAt(At.y());
      if (Lane >= 0)
        ChooseLane(Lane);
      MoveCursor(int(std::lround(FScale.MsAt(At.x()))), true);
    }
  } else {
    const int X = std::clamp(FScale.PixelOf(FCursorMs), FScale.Left, FScale.Left + FScale.Width - 1);
    At = QPoint(X, LaneTop(FLane) + FLaneHeight / 2);
  }
  const bool Voice = TotalMs() > 0;
  FMenuInsert->setEnabled(!FPlaying);
  FMenuDelete->setEnabled(!FPlaying && FSelected >= 0);
  FMenuMouth->setEnabled(!FPlaying && Voice);
  FMenu->popup(mapToGlobal(At));
  Event->accept();
}

// --- keyboard -------------------------------------------------------------------

bool TTimelineView::event(QEvent *Event) {
  // These keys are the view's own while it has the focus, whatever shortcut
  // the window has on them.
  if (Event->type() == QEvent::ShortcutOverride) {
    auto *K = static_cast<QKeyEvent *>(Event);
    const Qt::KeyboardModifiers M = K->modifiers() & ~Qt::KeypadModifier;
    const bool Plain = !(M & (Qt::ControlModifier | Qt::MetaModifier));
    switch (K->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Space:
      if (Plain) {
        Event->accept();
        return true;
      }
      break;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Equal:
      Event->accept();
      return true;
    case Qt::Key_Escape:
      if (FDrag.Row >= 0) {
        Event->accept();
        return true;
      }
      break;
    default:
      break;
    }
  }
  return QWidget::event(Event);
}

void TTimelineView::keyPressEvent(QKeyEvent *Event) {
  const Qt::KeyboardModifiers M = Event->modifiers() & ~Qt::KeypadModifier;
  const bool Ctrl = M & Qt::ControlModifier;
  const bool Alt = M & Qt::AltModifier;
  const bool Shift = M & Qt::ShiftModifier;
  const bool Zoom = Ctrl && (Event->key() == Qt::Key_Plus || Event->key() == Qt::Key_Equal ||
                             Event->key() == Qt::Key_Minus);
  // The menu key and Shift+F10 open the pop-up menu at the cursor.
  if (Event->key() == Qt::Key_Menu || (Event->key() == Qt::Key_F10 && M == Qt::ShiftModifier)) {
    QContextMenuEvent Ask(QContextMenuEvent::Keyboard, QPoint(), mapToGlobal(QPoint()));
    contextMenuEvent(&Ask);
    return;
  }
  if (FPlaying && !Zoom && Event->key() != Qt::Key_Space) {
    QWidget::keyPressEvent(Event);
    return;
  }
  switch (Event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right: {
    const int Sign = Event->key() == Qt::Key_Left ? -1 : 1;
    if (Alt) {
      if (FSelected >= 0 && FDrag.Row < 0)
        MoveRowTo(FSelected, FRows.List[size_t(FSelected)].Time + Sign * RowTimeStep);
    } else if (!Ctrl) {
      MoveCursor(FCursorMs + Sign * (Shift ? 100 : RowTimeStep), true);
    }
    return;
  }
  case Qt::Key_Home:
    MoveCursor(0, true);
    return;
  case Qt::Key_End:
    MoveCursor(ExtentMs(), true);
    return;
  case Qt::Key_Up:
    ChooseLane(FLane - 1);
    return;
  case Qt::Key_Down:
    ChooseLane(FLane + 1);
    return;
  case Qt::Key_Plus:
  case Qt::Key_Equal:
    if (Ctrl)
      ZoomIn();
    else if (Event->key() == Qt::Key_Plus)
      StepFrame(FSelected, FLane, 1);
    return;
  case Qt::Key_Minus:
    if (Ctrl)
      ZoomOut();
    else
      StepFrame(FSelected, FLane, -1);
    return;
  case Qt::Key_Insert:
    emit InsertRequested(FCursorMs);
    return;
  case Qt::Key_Delete:
    emit DeleteRequested(FSelected);
    return;
  case Qt::Key_Space:
    if (FPlaying)
      emit StopRequested();
    else
      emit PlayRequested(FCursorMs);
    return;
  case Qt::Key_Escape:
    if (FDrag.Row >= 0) {
      CancelDrag();
      return;
    }
    break;
  default:
    break;
  }
  QWidget::keyPressEvent(Event);
}

void TTimelineView::focusInEvent(QFocusEvent *Event) {
  QWidget::focusInEvent(Event);
  update();
}

void TTimelineView::focusOutEvent(QFocusEvent *Event) {
  CancelDrag();
  QWidget::focusOutEvent(Event);
  update();
}

// --- painting -------------------------------------------------------------------

void TTimelineView::paintEvent(QPaintEvent *Event) {
  QPainter P(this);
  PaintTo(P, Event->rect());
}

void TTimelineView::PaintTo(QPainter &P, const QRect &Clip) {
  const QRect Time(FScale.Left, 0, FScale.Width, LaneTop(4));
  P.save();
  P.setClipRect(Time.intersected(Clip));
  PaintRuler(P, Clip);
  PaintWave(P, Clip);
  PaintLanes(P, Clip);
  // The cursor and the play position run through all three.
  const int Bottom = LaneTop(4);
  // Without a voice there is no time to stand at.
  if (TotalMs() > 0)
    P.fillRect(FScale.PixelOf(FCursorMs), 0, 1, Bottom, CursorColour);
  if (FPlayMs >= 0)
    P.fillRect(FScale.PixelOf(FPlayMs), 0, 2, Bottom, PlayColour);
  P.restore();
  PaintGutter(P);
}

void TTimelineView::PaintRuler(QPainter &P, const QRect &Clip) {
  const int Bottom = RulerBottom();
  if (Clip.top() >= Bottom)
    return;
  P.fillRect(FScale.Left, 0, FScale.Width, Bottom, RulerColour);
  const QFontMetrics M(font());
  const int Step = RulerStep(FScale.MsPerPixel, M.horizontalAdvance(QStringLiteral("00000 ms")) + 8);
  const int Minor = Step / 5;
  const int First = int(std::floor(FScale.FirstMs / Minor)) * Minor;
  const int Last = int(std::ceil(std::min<double>(FScale.EndMs(), ExtentMs())));
  P.setPen(NumberColour);
  for (int T = First; T <= Last; T += Minor) {
    const int X = FScale.PixelOf(T);
    if (T % Step == 0) {
      P.drawLine(X, Bottom - 8, X, Bottom - 1);
      const QString Label = T % 1000 == 0 ? QStringLiteral("%1 s").arg(T / 1000) : QStringLiteral("%1 ms").arg(T);
      P.drawText(X + 3, M.ascent() + 2, Label);
    } else {
      P.drawLine(X, Bottom - 4, X, Bottom - 1);
    }
  }
  P.fillRect(FScale.Left, Bottom - 1, FScale.Width, 1, EdgeColour);
  // Where a dragged row would go.
  if (FDrag.Row >= 0) {
    const QString Text = QStringLiteral("%1 ms").arg(FDrag.Ms);
    const int X = FScale.PixelOf(FDrag.Ms);
    QRect Box(X + 2, 1, M.horizontalAdvance(Text) + 6, Bottom - 3);
    // Near the right end it goes to the left of the line, whole.
    if (Box.right() >= FScale.Left + FScale.Width)
      Box.moveRight(X - 2);
    if (Box.left() < FScale.Left)
      Box.moveLeft(FScale.Left);
    P.fillRect(Box, DragColour);
    P.setPen(Qt::white);
    P.drawText(Box, Qt::AlignCenter, Text);
  }
}

void TTimelineView::PaintWave(QPainter &P, const QRect &Clip) {
  const int Top = RulerBottom(), Bottom = WaveBottom();
  if (Clip.bottom() < Top || Clip.top() >= Bottom)
    return;
  const int Left = FScale.Left, Width = FScale.Width;
  P.fillRect(Left, Top, Width, Bottom - Top, Qt::white);
  const int EndX = FScale.PixelOf(TotalMs());
  if (EndX < Left + Width)
    P.fillRect(std::max(Left, EndX), Top, Left + Width - std::max(Left, EndX), Bottom - Top, PastEndColour);
  const int Mid = (Top + Bottom) / 2;
  if (TotalMs() == 0) {
    P.setPen(NumberColour);
    P.drawText(QRect(Left, Top, Width, Bottom - Top), Qt::AlignCenter, QString::fromUtf8(TimelineNoVoice));
    return;
  }
  P.fillRect(Left, Mid, std::min(Width, std::max(0, EndX - Left)), 1, AxisColour);
  if (!FPeaks || FPeaks->SampleCount() == 0)
    return;

  // Only the columns inside the clip, each from the cache level of this zoom.
  const int X0 = std::max(Clip.left(), Left), X1 = std::min({Clip.right() + 1, Left + Width, EndX + 1});
  if (X1 <= X0)
    return;
  const double PerMs = FPeaks->Metrics().SamplesPerMs;
  const int Count = X1 - X0;
  FColumns.resize(size_t(Count));
  FPeaks->Columns(FScale.MsAt(X0) * PerMs, FScale.MsPerPixel * PerMs, Count, FColumns.data());
  double Full = 32768;
  if (FScaleToPeak) {
    // The loudest sample in the whole visible range, not just in the clip.
    int Loudest = 0;
    std::vector<TPeak> All(static_cast<size_t>(Width));
    FPeaks->Columns(FScale.FirstMs * PerMs, FScale.MsPerPixel * PerMs, Width, All.data());
    for (const TPeak &C : All)
      if (!C.IsEmpty())
        Loudest = std::max({Loudest, std::abs(int(C.Min)), std::abs(int(C.Max))});
    Full = std::max(Loudest, 256);
  }
  const double Half = (Bottom - Top) / 2.0 - 1;
  std::vector<QLine> Lines;
  Lines.reserve(size_t(Count));
  // Each column reaches its neighbour's range, so that few samples a column
  // still draw one joined trace.
  int LastTop = -1, LastBottom = -1;
  for (int I = 0; I < Count; ++I) {
    const TPeak &C = FColumns[size_t(I)];
    if (C.IsEmpty()) {
      LastTop = -1;
      continue;
    }
    const int YTop = Mid - int(std::lround(C.Max / Full * Half));
    const int YBottom = Mid - int(std::lround(C.Min / Full * Half));
    int From = YTop, To = YBottom;
    if (LastTop >= 0) {
      From = std::min(From, LastBottom);
      To = std::max(To, LastTop);
    }
    Lines.emplace_back(X0 + I, From, X0 + I, To);
    LastTop = YTop;
    LastBottom = YBottom;
  }
  P.setPen(WaveColour);
  P.drawLines(Lines.data(), int(Lines.size()));
}

void TTimelineView::BuildFramePictures() {
  const int H = FLaneHeight - 6;
  if (H == FPictureHeight)
    return;
  FPictureHeight = H;
  for (int Part = 0; Part < 4; ++Part) {
    std::vector<QImage> &Out = FFramePictures[size_t(Part)];
    Out.clear();
    const TTimelinePart &T = FParts[size_t(Part)];
    if (T.Strip.isNull() || T.Width <= 0 || T.Height <= 0 || H <= 0)
      continue;
    // Scaled to the lane's height, or narrower for a very wide frame.
    const double Scale = std::min(double(H) / T.Height, 3.0 * H / T.Width);
    const QSize Size(std::max(1, int(std::lround(T.Width * Scale))), std::max(1, int(std::lround(T.Height * Scale))));
    for (int N = 1; N <= T.Count; ++N) {
      const QRect Frame((N - 1) * T.Width, 0, T.Width, T.Height);
      if (!T.Strip.rect().contains(Frame)) {
        Out.emplace_back();
        continue;
      }
      Out.push_back(T.Strip.copy(Frame)
                        .scaled(Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
  }
}

void TTimelineView::PaintLanes(QPainter &P, const QRect &Clip) {
  const int Top = LaneTop(0), Bottom = LaneTop(4);
  if (Clip.bottom() < Top || Clip.top() >= Bottom)
    return;
  BuildFramePictures();
  const int Left = FScale.Left, Right = FScale.Left + FScale.Width;
  // Before the first row nothing shows: the lanes keep the gutter's grey.
  P.fillRect(Left, Top, FScale.Width, Bottom - Top, GutterColour);
  const QFontMetrics M(font());
  const int DigitWidth = M.horizontalAdvance(QLatin1Char('0'));
  for (int I = 0; I < FRows.Count; ++I) {
    const TAniFrame &Row = FRows.List[size_t(I)];
    const int Time = I == FDrag.Row ? FDrag.Ms : Row.Time;
    const int End = I + 1 == FDrag.Row ? FDrag.Ms : RowEndMs(I);
    const int X0 = FScale.PixelOf(Time), X1 = FScale.PixelOf(End);
    if (X1 < Left || X0 >= Right)
      continue;
    if (X1 > X0) {
      P.fillRect(X0, Top, X1 - X0, Bottom - Top, I == FSelected ? SelectedColour : RowColour[I % 2]);
      for (int Lane = 0; Lane < 4; ++Lane) {
        const int F = Row.Frame[Lane];
        if (F == 0)
          continue;
        const QRect Cell(X0 + 1, LaneTop(Lane) + 1, X1 - X0 - 2, FLaneHeight - 2);
        const std::vector<QImage> &Pictures = FFramePictures[size_t(Lane)];
        const QImage *Picture = F > 0 && F <= int(Pictures.size()) && !Pictures[size_t(F - 1)].isNull()
                                    ? &Pictures[size_t(F - 1)]
                                    : nullptr;
        const QString Number = QString::number(F);
        const int NumberWidth = int(Number.size()) * DigitWidth + 4;
        if (Picture && Picture->width() + 4 <= Cell.width()) {
          P.drawImage(Cell.left() + 2, Cell.top() + (Cell.height() - Picture->height()) / 2, *Picture);
          // The number beside the picture where there is room.
          const QRect Rest(Cell.left() + Picture->width() + 4, Cell.top(), Cell.width() - Picture->width() - 4,
                           Cell.height());
          if (Rest.width() >= NumberWidth + 4) {
            P.setPen(NumberColour);
            P.drawText(Rest.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Number);
          }
        } else if (NumberWidth <= Cell.width()) {
          P.setPen(NumberColour);
          P.drawText(Cell, Qt::AlignCenter, Number);
        } else {
          // Too narrow for a number: a mark says a frame shows here.
          P.fillRect(Cell.left(), Cell.center().y() - 1, std::max(1, Cell.width()), 3, ShortColour);
        }
      }
    }
    const bool Dragged = I == FDrag.Row;
    P.fillRect(X0, Top, Dragged ? 2 : 1, Bottom - Top, Dragged ? DragColour : EdgeColour);
  }
  for (int Lane = 1; Lane < 4; ++Lane)
    P.fillRect(Left, LaneTop(Lane), FScale.Width, 1, AxisColour);
  if (hasFocus() && FSelected >= 0) {
    const QRect R = RowRect(FSelected);
    P.setPen(QPen(DragColour, 1, Qt::DotLine));
    P.setBrush(Qt::NoBrush);
    P.drawRect(R.left(), LaneTop(FLane), std::max(1, R.width() - 1), FLaneHeight - 1);
  }
}

void TTimelineView::PaintGutter(QPainter &P) {
  const int Left = FScale.Left;
  P.fillRect(0, 0, Left, height(), GutterColour);
  P.fillRect(Left - 1, 0, 1, LaneTop(4), EdgeColour);
  QFont Bold = font();
  Bold.setBold(true);
  for (int Lane = 0; Lane < 4; ++Lane) {
    const QRect R(0, LaneTop(Lane), Left - 1, FLaneHeight);
    const bool Chosen = Lane == FLane;
    if (Chosen)
      P.fillRect(R, SelectedColour);
    P.setFont(Chosen ? Bold : font());
    P.setPen(NumberColour);
    P.drawText(R.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(TimelineLaneName[Lane]));
    P.fillRect(0, R.top(), Left, 1, AxisColour);
  }
  P.setFont(font());
}
