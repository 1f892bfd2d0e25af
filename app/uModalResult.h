#pragma once
// The modal results the dialogs close with; Retry asks the main window to delete.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;
