#pragma once
// The skeleton of the dialogs that show one block of the document (a voice,
// a part strip): delete, export and close buttons, help on F1, and the
// export of the block exactly as stored. Deleting closes with mrRetry; the
// window deletes.
#include "editor/controls/uUiSeams.h"

#include <QDialog>

#include <cstdint>

class QPushButton;

class TBlockInfoDialog : public QDialog {
  Q_OBJECT
public:
  QString DocumentFile; // the open data file, which an export must not replace
  int HelpContext = 0;

  void Btn_DeleteClick();
  void Btn_ExportClick();

signals:
  void HelpRequested(int Context);

protected:
  struct TButton {
    const char *Name;
    const char *Text;
    QRect Geometry;
  };
  // Export goes through ExportDialog, which the caller keeps.
  TBlockInfoDialog(QWidget *Parent, TMessenger &Msg, TFileDialogs &Dialogs, TFileDialog &ExportDialog,
                   const char *Name, const char *Title, QSize Size);
  // Made after the dialog's own content, so the tab order runs through it first.
  void AddButtons(const TButton &Delete, const TButton &Export, const TButton &Close, int CloseResult);
  // The block shown: set before each showing, only read.
  virtual const uint8_t *BlockData() const = 0;
  virtual uint32_t BlockSize() const = 0;
  // Fills the dialog each time it is shown.
  virtual void FormShow() = 0;
  void showEvent(QShowEvent *Event) override;

  TMessenger &FMsg;
  QPushButton *Btn_Close = nullptr;

private:
  TFileDialogs &FDialogs;
  TFileDialog &FExportDialog;
};
