#include "editor/images/fPartsInfo.h"

#include "editor/controls/uExportFile.h"
#include "editor/controls/uImageView.h"
#include "editor/controls/uModalResult.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

namespace {

QPushButton *Button(QWidget *Parent, const char *Name, const char *Text, QRect Geometry) {
  auto *B = new QPushButton(QString::fromUtf8(Text), Parent);
  B->setObjectName(QString::fromLatin1(Name));
  B->setGeometry(Geometry);
  B->setAutoDefault(false);
  return B;
}

} // namespace

TFrm_PartsImageInfo::TFrm_PartsImageInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs,
                                         TFileDialog &SavePicture)
    : QDialog(Parent), FMsg(Msg), FDialogs(Dialogs), FSavePicture(SavePicture) {
  setObjectName(QStringLiteral("Frm_PartsImageInfo"));
  setWindowTitle(QStringLiteral("パーツイメージ情報"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(399, 236);
  setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setGeometry(5, 0, 389, 205);
  ScrollBox1->setBackgroundRole(QPalette::Window);
  ScrollBox1->setWidgetResizable(false);
  // A strip lower than the box stands in its middle, a taller one at the top.
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Img_View = new TImageView;
  Img_View->setObjectName(QStringLiteral("Img_View"));
  Img_View->setFixedSize(1, 1);
  ScrollBox1->setWidget(Img_View);

  Btn_Delete = Button(this, "Btn_Delete", "パーツの削除", QRect(5, 209, 110, 23));
  Btn_Export = Button(this, "Btn_Export", "パーツイメージのエクスポート", QRect(119, 209, 170, 23));
  Btn_Close = Button(this, "Btn_Close", "閉じる", QRect(319, 209, 75, 23));
  Btn_Close->setDefault(true);
  // Esc closes with mrCancel through QDialog::reject, like the close button.
  connect(Btn_Close, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(Btn_Delete, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_DeleteClick(); }); });
  connect(Btn_Export, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_ExportClick(); }); });
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [this] { emit HelpRequested(HelpContext); });
}

void TFrm_PartsImageInfo::SetPicture(const QImage &Picture) {
  Img_View->Picture = Picture;
  Img_View->setFixedSize(std::max(Picture.width(), 1), std::max(Picture.height(), 1));
  Img_View->update();
}

void TFrm_PartsImageInfo::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TFrm_PartsImageInfo::FormShow() {
  HelpContext = HelpContextPartsImage;
  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  Btn_Close->setFocus();
}

void TFrm_PartsImageInfo::Btn_DeleteClick() {
  if (ConfirmDelete(FMsg))
    done(mrRetry);
}

void TFrm_PartsImageInfo::Btn_ExportClick() {
  if (!ImageData)
    return;
  if (FDialogs.Execute(this, FSavePicture))
    WriteBytesToFile(ImageData, ImageSize, FSavePicture.FileName, DocumentFile);
}
