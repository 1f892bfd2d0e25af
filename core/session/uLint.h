#pragma once
// What the game would show wrong in a document that loads: rows it never
// reaches, frames past a strip, parts cut at the picture's edge, balloon texts
// cut off, and the first item it needs that is missing. No widgets; measuring
// the balloon text needs a QGuiApplication with the editor's font installed.
#include "core/model/uDocument.h"

#include <QString>

#include <vector>

enum class TLintCode {
  Incomplete,
  RectOutside,
  RowsWithoutVoice,
  BalloonTooWide,
  RowTimeOrder,
  RowAfterVoiceEnd,
  FramePastStrip,
};

struct TLintFinding {
  TLintCode Code;
  int Opponent = -1; // 0 left, 1 right; -1 none
  int Speech = -1;   // 0..17 as in the file; -1 none
  int Row = -1;      // from 0; -1 none
  int Part = -1;     // 0..3 = A..D; -1 none
  QString Message;   // for ncdtool
  QString MessageJa; // for the window, in its own words (更新時間, イメージ総数)
};

// The findings in this order: the completeness check's, then per opponent the
// part rectangles and, per speech in order, the speech's own findings and
// those of its rows.
std::vector<TLintFinding> LintDocument(const TDocument &Doc);

// "row-after-voice-end" and the like.
const char *LintCodeName(TLintCode Code);
// "left speech 7 row 2 part B"; "document" when the finding names nothing.
QString LintLocation(const TLintFinding &Finding);
