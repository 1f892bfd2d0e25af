#pragma once
// The main window's own messages about the document it holds.

inline constexpr const char *SaveQuestionText = "保存されていません。保存しますか？";
// %1: the file name as the user chose it.
inline constexpr const char *NotDataFileText = "ファイル「%1」はぬぽちゃむゲームデータではありません。";
