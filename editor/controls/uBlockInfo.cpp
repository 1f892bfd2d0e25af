#include "editor/controls/uBlockInfo.h"

#include "editor/controls/uExportFile.h"
#include "editor/controls/uFitFont.h"
#include "editor/controls/uModalResult.h"

#include <QPushButton>
#include <QShortcut>

TBlockInfoDialog::TBlockInfoDialog(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs, TFileDialog &ExportDialog,
                                   const char *Name, const char *Title, QSize Size)
    : QDialog(Parent), FMsg(Msg), FDialogs(Dialogs), FExportDialog(ExportDialog) {
  setObjectName(QString::fromLatin1(Name));
  setWindowTitle(QString::fromUtf8(Title));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(Size);
  setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
  auto *HelpKey = new QShortcut(QKeySequence::HelpContents, this);
  connect(HelpKey, &QShortcut::activated, this, [this] { emit HelpRequested(HelpContext); });
}

void TBlockInfoDialog::AddButtons(const TButton &Delete, const TButton &Export, const TButton &Close,
                                  int CloseResult) {
  auto Make = [this](const TButton &B) {
    auto *Button = new QPushButton(QString::fromUtf8(B.Text), this);
    Button->setObjectName(QString::fromLatin1(B.Name));
    Button->setGeometry(B.Geometry);
    Button->setAutoDefault(false);
    return Button;
  };
  QPushButton *Btn_Delete = Make(Delete);
  QPushButton *Btn_Export = Make(Export);
  Btn_Close = Make(Close);
  // Default button: Enter closes; Esc closes through reject.
  Btn_Close->setDefault(true);
  connect(Btn_Close, &QPushButton::clicked, this, [this, CloseResult] { done(CloseResult); });
  connect(Btn_Delete, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_DeleteClick(); }); });
  connect(Btn_Export, &QPushButton::clicked, this, [this] { GuardCommand(FMsg, [this] { Btn_ExportClick(); }); });
  // The buttons come last: the dialog's own content is placed by now.
  FitFonts(this);
}

void TBlockInfoDialog::showEvent(QShowEvent *Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TBlockInfoDialog::Btn_DeleteClick() {
  if (ConfirmDelete(FMsg))
    done(mrRetry);
}

void TBlockInfoDialog::Btn_ExportClick() {
  if (!BlockData())
    return;
  if (FDialogs.Execute(this, FExportDialog))
    WriteBytesToFile(BlockData(), BlockSize(), FExportDialog.FileName, DocumentFile);
}
