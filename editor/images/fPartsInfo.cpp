#include "editor/images/fPartsInfo.h"

#include "editor/controls/uImageView.h"
#include "editor/controls/uModalResult.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

TFrm_PartsImageInfo::TFrm_PartsImageInfo(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs,
                                         TFileDialog &SavePicture)
    : TBlockInfoDialog(Parent, Msg, Dialogs, SavePicture, "Frm_PartsImageInfo", "パーツイメージ情報", QSize(399, 236)) {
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

  // Esc closes with mrCancel through QDialog::reject, like the close button.
  AddButtons({"Btn_Delete", "パーツの削除", QRect(5, 209, 110, 23)},
             {"Btn_Export", "パーツイメージのエクスポート", QRect(119, 209, 170, 23)},
             {"Btn_Close", "閉じる", QRect(319, 209, 75, 23)}, mrCancel);
}

void TFrm_PartsImageInfo::SetPicture(const QImage &Picture) {
  Img_View->Picture = Picture;
  Img_View->setFixedSize(std::max(Picture.width(), 1), std::max(Picture.height(), 1));
  Img_View->update();
}

void TFrm_PartsImageInfo::FormShow() {
  HelpContext = HelpContextPartsImage;
  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  Btn_Close->setFocus();
}
