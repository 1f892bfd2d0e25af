#include "editor/speech/fMouthRows.h"

#include "editor/controls/uModalResult.h"
#include "editor/controls/uSpinEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

const char *const MouthCaption[MouthCount] = {"閉じ", "あ", "い", "う", "え", "お"};
const char *const MouthObject[MouthCount] = {"Closed", "A", "I", "U", "E", "O"};
const QColor MouthColour[MouthCount] = {QColor(200, 200, 200), QColor(255, 170, 150), QColor(160, 210, 255),
                                        QColor(170, 230, 170), QColor(255, 225, 140), QColor(215, 175, 240)};
constexpr int ThumbSize = 40;

QString Key(const char *Name, int Enemy) { return QStringLiteral("MouthRows/%1%2").arg(QLatin1String(Name)).arg(Enemy); }

} // namespace

// The waveform squeezed to the widget's width, the segments as coloured
// bands behind it, each named by its vowel where there is room.
class TMouthPreview : public QWidget {
public:
  TMouthPreview(QWidget *Parent, const TDataBlock &Voice) : QWidget(Parent), FColumns(Voice) {}
  void SetSegments(const TMouthSuggestion &S) {
    FSuggestion = &S;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    const int W = width(), H = height();
    if (FSuggestion && !FSuggestion->Segments.empty()) {
      const double Scale = double(W) / std::max(FSuggestion->Segments.back().EndMs, 1);
      for (const TMouthSegment &G : FSuggestion->Segments) {
        const int X0 = int(G.StartMs * Scale), X1 = int(G.EndMs * Scale);
        P.fillRect(QRect(X0, 0, std::max(X1 - X0, 1), H), MouthColour[int(G.Mouth)]);
        const QString Text = QString::fromUtf8(MouthCaption[int(G.Mouth)]);
        if (P.fontMetrics().horizontalAdvance(Text) + 2 <= X1 - X0)
          P.drawText(QRect(X0, 0, X1 - X0, H), Qt::AlignHCenter | Qt::AlignTop, Text);
      }
      // Columns are milliseconds of the voice as the editor counts them.
      P.setPen(Qt::black);
      const int Cols = FColumns.Width();
      for (int X = 0; X < W && Cols > 0; ++X) {
        const int First = int(X / Scale), Last = std::min(int((X + 1) / Scale), Cols);
        int Top = WaveImageHeight, Bottom = -1;
        for (int C = First; C < Last; ++C)
          if (FColumns.Top(C) <= FColumns.Bottom(C)) {
            Top = std::min(Top, FColumns.Top(C));
            Bottom = std::max(Bottom, FColumns.Bottom(C));
          }
        if (Top <= Bottom)
          P.drawLine(X, Top * H / WaveImageHeight, X, Bottom * H / WaveImageHeight);
      }
    }
    P.setPen(Qt::gray);
    P.drawRect(rect().adjusted(0, 0, -1, -1));
  }

private:
  TWaveColumns FColumns;
  const TMouthSuggestion *FSuggestion = nullptr;
};

TFrm_MouthRows::TFrm_MouthRows(QWidget *Parent, const TDataBlock &Voice, TVoicePcm Pcm, const TEnemyData &Enemy,
                               const QImage (&Strips)[4], const TMouthMapping &Start, int MaxRows)
    : QDialog(Parent), FPcm(std::move(Pcm)) {
  setObjectName(QStringLiteral("Frm_MouthRows"));
  setWindowTitle(QStringLiteral("音声から口の動きを作成"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(584, 330);

  for (int P = 0; P < 4; ++P) {
    FCounts[P] = Enemy.PartsCount[P];
    const int FW = Enemy.PartsWidth[P], FH = Enemy.PartsHeight[P];
    for (int N = 0; N < FCounts[P]; ++N)
      FFrames[P].push_back(Strips[P].isNull() || FW <= 0 || FH <= 0
                               ? QImage()
                               : Strips[P].copy(N * FW, 0, FW, FH).scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio));
  }

  auto *PartLabel = new QLabel(QStringLiteral("パーツ"), this);
  PartLabel->setGeometry(8, 10, 60, 20);
  Cmb_Part = new QComboBox(this);
  Cmb_Part->setObjectName(QStringLiteral("Cmb_Part"));
  Cmb_Part->setGeometry(72, 8, 80, 24);
  for (int P = 0; P < 4; ++P)
    Cmb_Part->addItem(QString(QChar(0xFF21 + P)));
  PartLabel->setBuddy(Cmb_Part);

  for (int M = 0; M < MouthCount; ++M) {
    const int X = 8 + M * 96;
    auto *L = new QLabel(QString::fromUtf8(MouthCaption[M]), this);
    L->setGeometry(X, 44, 40, 20);
    Spn_Frame[M] = new TSpinEdit(this);
    Spn_Frame[M]->setObjectName(QStringLiteral("Spn_%1").arg(QLatin1String(MouthObject[M])));
    Spn_Frame[M]->setGeometry(X, 66, 44, 22);
    Spn_Frame[M]->setAccessibleName(L->text());
    L->setBuddy(Spn_Frame[M]);
    Img_Frame[M] = new QLabel(this);
    Img_Frame[M]->setObjectName(QStringLiteral("Img_%1").arg(QLatin1String(MouthObject[M])));
    Img_Frame[M]->setGeometry(X + 48, 48, ThumbSize, ThumbSize);
    Img_Frame[M]->setAlignment(Qt::AlignCenter);
    Img_Frame[M]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    connect(Spn_Frame[M], &TSpinEdit::Change, this, [this, M] { FrameChanged(M); });
  }

  auto *MaxLabel = new QLabel(QStringLiteral("最大行数"), this);
  MaxLabel->setGeometry(8, 102, 60, 20);
  Spn_MaxRows = new TSpinEdit(this);
  Spn_MaxRows->setObjectName(QStringLiteral("Spn_MaxRows"));
  Spn_MaxRows->setGeometry(72, 100, 60, 22);
  Spn_MaxRows->SetMinValue(1);
  Spn_MaxRows->SetMaxValue(AniListMax);
  Spn_MaxRows->SetValue(MaxRows);
  MaxLabel->setBuddy(Spn_MaxRows);

  Img_Preview = new TMouthPreview(this, Voice);
  Img_Preview->setObjectName(QStringLiteral("Img_Preview"));
  Img_Preview->setGeometry(8, 132, 568, 150);
  Img_Preview->setAccessibleName(QStringLiteral("口の動きの下見"));

  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setGeometry(396, 294, 86, 26);
  Btn_OK->setDefault(true);
  Btn_Cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  Btn_Cancel->setGeometry(490, 294, 86, 26);
  connect(Btn_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

  Cmb_Part->setCurrentIndex(std::clamp(Start.Part, 0, 3));
  PartChanged();
  for (int M = 0; M < MouthCount; ++M)
    Spn_Frame[M]->SetValue(Start.Frame[M]);
  connect(Cmb_Part, &QComboBox::currentIndexChanged, this, [this] { PartChanged(); });
  connect(Spn_MaxRows, &TSpinEdit::Change, this, [this] { Suggest(); });
  Suggest();
}

TMouthMapping TFrm_MouthRows::Mapping() const {
  TMouthMapping Map;
  Map.Part = Cmb_Part->currentIndex();
  for (int M = 0; M < MouthCount; ++M)
    Map.Frame[M] = int8_t(std::clamp(Spn_Frame[M]->Value(), 0, int(FCounts[Map.Part])));
  return Map;
}

int TFrm_MouthRows::MaxRows() const { return std::clamp(Spn_MaxRows->Value(), 1, AniListMax); }

void TFrm_MouthRows::PartChanged() {
  const int Count = FCounts[Cmb_Part->currentIndex()];
  for (int M = 0; M < MouthCount; ++M) {
    // Equal limits would lift the limit: a part without frames allows 0 only.
    Spn_Frame[M]->SetMinValue(0);
    Spn_Frame[M]->SetMaxValue(Count);
    Spn_Frame[M]->setEnabled(Count > 0);
    Spn_Frame[M]->SetValue(std::min(Spn_Frame[M]->Value(), Count));
    FrameChanged(M);
  }
  Btn_OK->setEnabled(Count > 0);
}

void TFrm_MouthRows::FrameChanged(int Mouth) {
  const std::vector<QImage> &Frames = FFrames[Cmb_Part->currentIndex()];
  const int N = Spn_Frame[Mouth]->Value();
  if (N >= 1 && N <= int(Frames.size()) && !Frames[N - 1].isNull())
    Img_Frame[Mouth]->setPixmap(QPixmap::fromImage(Frames[N - 1]));
  else {
    Img_Frame[Mouth]->setPixmap(QPixmap());
    Img_Frame[Mouth]->setText(N == 0 ? QStringLiteral("なし") : QString());
  }
}

void TFrm_MouthRows::Suggest() {
  FSuggestion = SuggestMouth(FPcm, MaxRows());
  Img_Preview->SetSegments(FSuggestion);
  Img_Preview->setAccessibleDescription(QStringLiteral("%1 行").arg(FSuggestion.Segments.size()));
}

void ReadMouthSettings(QSettings &Store, int Enemy, TMouthMapping &Mapping, int &MaxRows) {
  Mapping = TMouthMapping();
  bool Ok = false;
  const int Part = Store.value(Key("Part", Enemy)).toInt(&Ok);
  Mapping.Part = Ok ? std::clamp(Part, 0, 3) : 0;
  const QStringList Frames = Store.value(Key("Frames", Enemy)).toString().split(QLatin1Char(','));
  for (int M = 0; M < MouthCount; ++M) {
    const int F = Frames.size() == MouthCount ? Frames[M].toInt(&Ok) : 0;
    Mapping.Frame[M] = int8_t(Frames.size() == MouthCount && Ok ? std::clamp(F, 0, 127) : M + 1);
  }
  const int Rows = Store.value(Key("MaxRows", Enemy)).toInt(&Ok);
  MaxRows = Ok ? std::clamp(Rows, 1, AniListMax) : MouthMaxRowsDefault;
}

void WriteMouthSettings(QSettings &Store, int Enemy, const TMouthMapping &Mapping, int MaxRows) {
  QStringList Frames;
  for (int M = 0; M < MouthCount; ++M)
    Frames << QString::number(Mapping.Frame[M]);
  Store.setValue(Key("Part", Enemy), Mapping.Part);
  Store.setValue(Key("Frames", Enemy), Frames.join(QLatin1Char(',')));
  Store.setValue(Key("MaxRows", Enemy), MaxRows);
  Store.sync();
}
