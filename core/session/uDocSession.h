#pragma once
// The open document, its base image lists and the undo stack of its edits.
// Every change to the document goes through one of the edit calls below and
// becomes one undo step; views redraw from the change signals.
#include "core/baseimage/uPackBmp.h"
#include "core/model/uDocument.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// A speech's animation rows, as one value.
struct TAniRows {
  uint16_t Count = 0;
  std::array<TAniFrame, AniListMax> List{};
};
TAniRows RowsOf(const TSpeechData &Speech);
bool operator==(const TAniRows &A, const TAniRows &B);
// The frames of one row, parts A to D, as the view shows them.
using TRowFrames = std::array<int8_t, 4>;

// What of a speech changed.
enum TSpeechPart { SpeechVoice = 1, SpeechRows = 2, SpeechBalloon = 4 };

// The fields of a part a user types.
enum class TPartField { Left, Top, Width, Height, Count };

constexpr qint64 DefaultUndoBudget = 256LL * 1024 * 1024;

class TDocSession : public QObject {
  Q_OBJECT
public:
  explicit TDocSession(QObject *Parent = nullptr);
  ~TDocSession() override;

  const TDocument &Doc() const { return FDoc; }
  // Whole-document work only: loading, saving, and the shown frame (DispNo),
  // which is no part of the file.
  TDocument &MutableDoc() { return FDoc; }
  TEnemyBmpLists &BmpLists() { return FLists; }
  const TEnemyBmpLists &BmpLists() const { return FLists; }
  QUndoStack &Stack() { return FStack; }

  // The document differs from the one last saved or opened.
  bool IsModified() const { return FUnrecorded || !FStack.isClean(); }
  // A change that cannot be undone (base pictures written as files).
  void MarkUnrecordedChange();
  void MarkSaved();
  // After New or Open: a new document, nothing to undo.
  void Reset();
  // Everything changed (after loading or clearing): views redraw.
  void NotifyReset() { emit DocumentReset(); }

  bool CanUndo() const { return FStack.canUndo() && FStack.index() > FFloor; }
  bool CanRedo() const { return FStack.canRedo(); }
  void Undo();
  void Redo();

  // --- edits
  // ------------------------------------------------------------------
  void SetPartField(int Enemy, int Part, TPartField Field, int32_t Value);
  void SetFukidashi(int Enemy, int Speech, const TFukidashi &Value);
  // Replaces a speech's rows as one step, named Text.
  void SetRows(int Enemy, int Speech, const TAniRows &Rows,
               const QString &Text);
  // Replaces the rows of several speeches of one opponent as one step
  // (speech index, rows); speeches whose rows stay the same are left out.
  void SetRowsOfSpeeches(int Enemy, std::vector<std::pair<int, TAniRows>> Rows,
                         const QString &Text);
  // Typing in a grid cell: the rows change at once, the step stays open (and
  // Esc can take it back) until EndCellEdit.
  void EditCell(int Enemy, int Speech, const TAniRows &Rows);
  void EndCellEdit(bool Keep);
  // Voice import or delete: the speech's voice and rows become New's.
  void SetSpeech(int Enemy, int Speech, TSpeechData New, const QString &Text);
  void SetPlayerWave(int Index, TDataBlock New, const QString &Text);
  void DeletePartStrip(int Enemy, int Part);
  // A finished generation: pictures, parts and colours of both opponents and
  // the lists become those of Built and BuiltLists.
  void ApplyPictures(TDocument &&Built, TEnemyBmpLists &&BuiltLists,
                     const QString &Text);
  // Typing after this starts a new step even in the same field.
  void BreakMerge() { ++FMergeEpoch; }
  int MergeEpoch() const { return FMergeEpoch; }

  // --- memory
  // ------------------------------------------------------------------- Past
  // this many bytes of held voices and pictures the oldest steps are dropped.
  void SetUndoBudget(qint64 Bytes) { FBudget = Bytes; }
  qint64 UndoBudget() const { return FBudget; }
  qint64 HeldBytes() const;

  // For the commands: says what changed.
  void EmitPart(int Enemy, int Part) { emit PartChanged(Enemy, Part); }
  void EmitSpeech(int Enemy, int Speech, int What) {
    emit SpeechChanged(Enemy, Speech, What);
  }
  void EmitPlayerWave(int Index) { emit PlayerWaveChanged(Index); }
  void EmitPictures(int Enemy) { emit PicturesChanged(Enemy); }
  void EmitPalette() { emit PaletteChanged(); }

signals:
  void PartChanged(int Enemy, int Part);               // one part's fields
  void SpeechChanged(int Enemy, int Speech, int What); // TSpeechPart flags
  void PlayerWaveChanged(int Index);
  void PicturesChanged(int Enemy); // one opponent's pictures and parts
  void PaletteChanged();
  void DocumentReset(); // everything
  void ModifiedChanged(bool Modified);
  void UndoStateChanged(); // what undo and redo can do now

private:
  void Push(QUndoCommand *Command);
  void Trim();
  void ReportModified();

  TDocument FDoc;
  TEnemyBmpLists FLists;
  QUndoStack FStack;
  bool FUnrecorded = false;
  bool FLastModified = false;
  int FFloor = 0; // steps below this were dropped for memory
  int FMergeEpoch = 0;
  qint64 FBudget = DefaultUndoBudget;
};
