#pragma once
// The speeches as the editor names and describes them; the index is the one
// the game finds a speech by.
#include "core/model/uDocument.h"

inline constexpr const char *SpeechCaption[SpeechCount] = {
    "「ゲームを始めよう」", "開始コール１", "初級編開始コール２", "中級編開始コール２",
    "上級編開始コール２", "開始コール３", "「イェ～イ」", "「ぬぽ」", "「ちゃむ」",
    "「タイミングが遅い」ミス", "「順番が違う」ミス", "「タイミングが早い」ミス",
    "「次はぬぽ」ミス", "「次はちゃむ」ミス", "初級編ミス終了時１", "中級編ミス終了時１",
    "上級編ミス終了時１", "終了時２",
};

inline constexpr const char *SpeechMenuName[SpeechCount] = {
    "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10",
    "N11", "N12", "N13", "N14", "N15", "N16", "N17", "N18", "N20",
};

inline constexpr const char *SpeechDescription[SpeechCount] = {
    "実行時にゲームを始めるように促すメッセージ",
    "ゲーム開始の第１コール（各級共通、直後にイェーイ）",
    "初級編の開始時の第２コール（直後にイェーイ）",
    "中級編の開始時の第２コール（直後にイェーイ）",
    "上級編の開始時の第２コール（直後にイェーイ）",
    "ゲーム開始の第３コール（各級共通、直後にイェーイ）",
    "開始時の各コール全ての直後に発声するイェーイ",
    "「ぬぽ」の発声",
    "「ちゃむ」の発声",
    "タイミングが遅いミスである事を告げるメッセージ",
    "順番が違うミスである事を告げるメッセージ",
    "タイミングが早いミスである事を告げるメッセージ",
    "次が「ぬぽ」なのに「ちゃむ」を発声したミスを告げるメッセージ",
    "次が「ちゃむ」なのに「ぬぽ」を発声したミスを告げるメッセージ",
    "初級編でミスした時にメニューに戻る直前の第１メッセージ",
    "中級編でミスした時にメニューに戻る直前の第１メッセージ",
    "上級編でミスした時にメニューに戻る直前の第１メッセージ",
    "メニューに戻る直前の第２メッセージ（各級共通）",
};

inline constexpr const char *PlayerWaveCaption[PlayerWaveCount] = {"「イェ～イ」", "「ぬぽ」", "「ちゃむ」", "ミス時"};

// Why a row cannot be added or deleted, in the rows grid and the timeline.
inline constexpr const char *NoWaveText = "ＷＡＶＥを指定して下さい。";
inline constexpr const char *RowsFullText = "最大登録数の１００を越えました。";
inline constexpr const char *LastRowText = "最終パーツは削除出来ません。";
