#pragma once
#include "core/model/Messenger.h"

// The modal results the dialogs close with; Retry asks the main window to delete.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;

// The question both information dialogs ask before they close with mrRetry.
inline bool ConfirmDelete(TMessenger &Msg) {
  return Msg.Show(TMsgKind::Confirmation, QStringLiteral("本当に削除してよろしいですか？"), TMsgButtons::YesNo) ==
         TMsgAnswer::Yes;
}
