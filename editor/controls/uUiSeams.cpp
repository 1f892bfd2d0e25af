#include "editor/controls/uUiSeams.h"

#include "core/model/NcError.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

TMsgAnswer TGuiMessenger::Show(TMsgKind Kind, const QString &Text, TMsgButtons Buttons) {
  QMessageBox Box(FParent);
  switch (Kind) {
  case TMsgKind::Plain:
    Box.setWindowTitle(QApplication::applicationName());
    break;
  case TMsgKind::Warning:
    Box.setIcon(QMessageBox::Warning);
    Box.setWindowTitle(QStringLiteral("警告"));
    break;
  case TMsgKind::Error:
    Box.setIcon(QMessageBox::Critical);
    Box.setWindowTitle(QStringLiteral("エラー"));
    break;
  case TMsgKind::Information:
    Box.setIcon(QMessageBox::Information);
    Box.setWindowTitle(QStringLiteral("情報"));
    break;
  case TMsgKind::Confirmation:
    Box.setIcon(QMessageBox::Question);
    Box.setWindowTitle(QStringLiteral("確認"));
    break;
  }
  Box.setText(Text);
  switch (Buttons) {
  case TMsgButtons::Ok:
    Box.setStandardButtons(QMessageBox::Ok);
    break;
  case TMsgButtons::YesNo:
    Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    break;
  case TMsgButtons::YesNoCancel:
    Box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    Box.setEscapeButton(QMessageBox::Cancel);
    break;
  }
  const struct {
    QMessageBox::StandardButton Button;
    const char *Text;
  } Captions[] = {{QMessageBox::Ok, "OK"},
                  {QMessageBox::Yes, "はい(&Y)"},
                  {QMessageBox::No, "いいえ(&N)"},
                  {QMessageBox::Cancel, "キャンセル"}};
  for (const auto &C : Captions)
    if (QAbstractButton *B = Box.button(C.Button))
      B->setText(QString::fromUtf8(C.Text));
  switch (Box.exec()) {
  case QMessageBox::Yes: return TMsgAnswer::Yes;
  case QMessageBox::No: return TMsgAnswer::No;
  case QMessageBox::Ok: return TMsgAnswer::Ok;
  default: return Buttons == TMsgButtons::Ok ? TMsgAnswer::Ok : TMsgAnswer::Cancel;
  }
}

bool TQtFileDialogs::Execute(QWidget *Parent, TFileDialog &Dialog) {
  QFileDialog Box(Parent, Dialog.Title);
  Box.setNameFilter(Dialog.Filter);
  // Files copied from another system often carry lower-case extensions.
  Box.setFilter(Box.filter() & ~QDir::CaseSensitive);
  Box.setDefaultSuffix(Dialog.DefaultExt);
  Box.setAcceptMode(Dialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Box.setFileMode(Dialog.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Dialog.InitialDir.isEmpty())
    Box.setDirectory(Dialog.InitialDir);
  else if (!Dialog.FileName.isEmpty())
    Box.setDirectory(QFileInfo(Dialog.FileName).absolutePath());
  if (!Dialog.FileName.isEmpty())
    Box.selectFile(QFileInfo(Dialog.FileName).fileName());
  if (Box.exec() != QDialog::Accepted || Box.selectedFiles().isEmpty())
    return false;
  Dialog.FileName = Box.selectedFiles().first();
  return true;
}

void GuardCommand(TMessenger &Msg, const std::function<void()> &Command) {
  try {
    Command();
  } catch (const ENcError &Error) {
    Msg.Show(TMsgKind::Error, Error.Message(), TMsgButtons::Ok);
  } catch (const std::bad_alloc &) {
    Msg.Show(TMsgKind::Error, QStringLiteral("メモリが足りません。"), TMsgButtons::Ok);
  } catch (const std::exception &Error) {
    Msg.Show(TMsgKind::Error, QString::fromLocal8Bit(Error.what()), TMsgButtons::Ok);
  }
}
