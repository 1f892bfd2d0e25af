#include "core/session/uDocSession.h"

#include <QUndoCommand>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

TAniRows RowsOf(const TSpeechData &Speech) {
  TAniRows R;
  R.Count = Speech.AniCount;
  R.List = Speech.AniList;
  return R;
}

bool operator==(const TAniRows &A, const TAniRows &B) {
  if (A.Count != B.Count)
    return false;
  for (int I = 0; I < AniListMax; ++I)
    if (A.List[I].Time != B.List[I].Time ||
        !std::equal(std::begin(A.List[I].Frame), std::end(A.List[I].Frame),
                    std::begin(B.List[I].Frame)))
      return false;
  return true;
}

namespace {

// One id per kind of typing that merges into one step.
enum TMergeId { MergeNone = -1, MergePartField = 1, MergeFukidashi, MergeCell };

// Where an edit lands: opponent, part or speech (or player voice), field.
struct TEditKey {
  int Enemy = 0;
  int Index = 0;
  int Field = 0;
  bool operator==(const TEditKey &) const = default;
};

// Every command swaps its held value with the document's, so redo and undo
// are the same step and the document's old value moves into the command.
class TSessionCommand : public QUndoCommand {
public:
  TSessionCommand(TDocSession &Session, const QString &Text)
      : QUndoCommand(Text), FSession(Session) {}
  void redo() override { Swap(); }
  void undo() override {
    Swap();
    if (FDropOnUndo)
      setObsolete(true); // the stack deletes it: it never happened
  }
  // Bytes of voices and pictures the command holds.
  virtual qint64 Bytes() const { return 0; }
  // Frees what the command holds; it will never run again.
  virtual void Drop() {}
  void DropOnUndo() { FDropOnUndo = true; }

protected:
  virtual void Swap() = 0;
  TDocSession &FSession;
  TDocument &Doc() { return FSession.MutableDoc(); }

private:
  bool FDropOnUndo = false;
};

// --- what each kind of "set one field" edit swaps and reports
// -----------------

struct TPartFieldEdit {
  using Type = int32_t;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    TEnemyData &E = D.EnemyData[K.Enemy];
    switch (TPartField(K.Field)) {
    case TPartField::Left:
      std::swap(E.PartsLeft[K.Index], V);
      break;
    case TPartField::Top:
      std::swap(E.PartsTop[K.Index], V);
      break;
    case TPartField::Width:
      std::swap(E.PartsWidth[K.Index], V);
      break;
    case TPartField::Height:
      std::swap(E.PartsHeight[K.Index], V);
      break;
    case TPartField::Count:
      V = std::exchange(E.PartsCount[K.Index], uint8_t(V));
      break;
    }
  }
  static Type Get(const TDocument &D, const TEditKey &K) {
    const TEnemyData &E = D.EnemyData[K.Enemy];
    const int P = K.Index;
    const int32_t Fields[] = {E.PartsLeft[P], E.PartsTop[P], E.PartsWidth[P],
                              E.PartsHeight[P], E.PartsCount[P]};
    return Fields[K.Field];
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitPart(K.Enemy, K.Index);
  }
  static qint64 Bytes(const Type &) { return 0; }
};

struct TFukidashiEdit {
  using Type = TFukidashi;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    std::swap(D.EnemyData[K.Enemy].Speech[K.Index].Fukidashi, V);
  }
  static Type Get(const TDocument &D, const TEditKey &K) {
    return D.EnemyData[K.Enemy].Speech[K.Index].Fukidashi;
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitSpeech(K.Enemy, K.Index, SpeechBalloon);
  }
  static qint64 Bytes(const Type &) { return 0; }
};

struct TRowsEdit {
  using Type = TAniRows;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    TSpeechData &S = D.EnemyData[K.Enemy].Speech[K.Index];
    std::swap(S.AniCount, V.Count);
    std::swap(S.AniList, V.List);
  }
  static Type Get(const TDocument &D, const TEditKey &K) {
    return RowsOf(D.EnemyData[K.Enemy].Speech[K.Index]);
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitSpeech(K.Enemy, K.Index, SpeechRows);
  }
  static qint64 Bytes(const Type &) { return 0; }
};

struct TSpeechEdit {
  using Type = TSpeechData;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    TSpeechData &S = D.EnemyData[K.Enemy].Speech[K.Index];
    std::swap(S.Wave, V.Wave);
    std::swap(S.AniCount, V.AniCount);
    std::swap(S.AniList, V.AniList);
    std::swap(S.Fukidashi, V.Fukidashi);
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitSpeech(K.Enemy, K.Index, SpeechVoice | SpeechRows | SpeechBalloon);
  }
  static qint64 Bytes(const Type &V) { return V.Wave.Size; }
};

struct TPlayerWaveEdit {
  using Type = TDataBlock;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    std::swap(D.PlayerWave[K.Index], V);
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitPlayerWave(K.Index);
  }
  static qint64 Bytes(const Type &V) { return V.Size; }
};

struct TPartStrip {
  uint8_t DispNo = 0, Count = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TDataBlock Image;
};

struct TPartStripEdit {
  using Type = TPartStrip;
  static void Swap(TDocument &D, const TEditKey &K, Type &V) {
    TEnemyData &E = D.EnemyData[K.Enemy];
    const int P = K.Index;
    std::swap(E.DispNo[P], V.DispNo);
    std::swap(E.PartsCount[P], V.Count);
    std::swap(E.PartsLeft[P], V.Left);
    std::swap(E.PartsTop[P], V.Top);
    std::swap(E.PartsWidth[P], V.Width);
    std::swap(E.PartsHeight[P], V.Height);
    std::swap(E.PartsImage[P], V.Image);
  }
  static void Emit(TDocSession &S, const TEditKey &K) {
    S.EmitPictures(K.Enemy);
  }
  static qint64 Bytes(const Type &V) { return V.Image.Size; }
};

// "Set one field": the field's new value goes in, the old one comes back out.
template <class TEdit> class TSetCommand : public TSessionCommand {
public:
  using Type = typename TEdit::Type;
  TSetCommand(TDocSession &Session, const QString &Text, TEditKey Key,
              Type Value, int MergeId = MergeNone)
      : TSessionCommand(Session, Text), FKey(Key), FValue(std::move(Value)),
        FMergeId(MergeId), FEpoch(Session.MergeEpoch()) {}

  int id() const override { return FMergeId; }
  bool mergeWith(const QUndoCommand *Other) override {
    const auto *O = dynamic_cast<const TSetCommand *>(Other);
    if (!O || !FOpen || O->FKey != FKey || O->FEpoch != FEpoch)
      return false;
    // This command keeps the value from before the first keystroke; back
    // where it began, the step is no step at all.
    if constexpr (requires { TEdit::Get(Doc(), FKey); })
      setObsolete(Same(TEdit::Get(Doc(), FKey)));
    return true;
  }
  qint64 Bytes() const override { return TEdit::Bytes(FValue); }
  void Drop() override { FValue = Type{}; }
  // A grid cell edit stays open to further keystrokes until the editor closes.
  bool IsOpenCell() const { return FMergeId == MergeCell && FOpen; }
  void Close() { FOpen = false; }

protected:
  void Swap() override {
    TEdit::Swap(Doc(), FKey, FValue);
    TEdit::Emit(FSession, FKey);
  }

private:
  bool Same(const Type &Now) const {
    if constexpr (std::is_same_v<Type, TFukidashi>)
      return Now.Len == FValue.Len &&
             std::memcmp(Now.Text, FValue.Text, Now.Len) == 0;
    else
      return Now == FValue;
  }
  TEditKey FKey;
  Type FValue;
  int FMergeId;
  int FEpoch;
  bool FOpen = true;
};

// Generation: the pictures, parts and colours of both opponents and the lists.
class TPicturesCommand : public TSessionCommand {
public:
  TPicturesCommand(TDocSession &Session, const QString &Text, TDocument &&Built,
                   TEnemyBmpLists &&Lists)
      : TSessionCommand(Session, Text), FHeld(std::move(Built)),
        FHeldLists(std::move(Lists)) {}
  qint64 Bytes() const override {
    qint64 N = 0;
    for (const TEnemyData &E : FHeld.EnemyData) {
      N += E.InitImage.Size;
      for (const TDataBlock &B : E.PartsImage)
        N += B.Size;
    }
    return N;
  }
  void Drop() override {
    for (TEnemyData &E : FHeld.EnemyData) {
      FreeBlock(E.InitImage);
      for (TDataBlock &B : E.PartsImage)
        FreeBlock(B);
    }
  }

protected:
  void Swap() override {
    for (int I = 0; I < EnemyCount; ++I) {
      TEnemyData &D = Doc().EnemyData[I];
      TEnemyData &H = FHeld.EnemyData[I];
      std::swap(D.DispNo, H.DispNo);
      std::swap(D.PartsCount, H.PartsCount);
      std::swap(D.PartsLeft, H.PartsLeft);
      std::swap(D.PartsTop, H.PartsTop);
      std::swap(D.PartsWidth, H.PartsWidth);
      std::swap(D.PartsHeight, H.PartsHeight);
      std::swap(D.PartsImage, H.PartsImage);
      std::swap(D.InitImage, H.InitImage);
    }
    std::swap(Doc().PaletteColorCount, FHeld.PaletteColorCount);
    std::swap(Doc().PaletteColors, FHeld.PaletteColors);
    std::swap(FSession.BmpLists(), FHeldLists);
    FSession.EmitPalette();
    for (int I = 0; I < EnemyCount; ++I)
      FSession.EmitPictures(I);
  }

private:
  TDocument FHeld;
  TEnemyBmpLists FHeldLists;
};

using TRowsCommand = TSetCommand<TRowsEdit>;

// The rows of several speeches of one opponent as one step (the mouth rows
// of every voiced speech at once).
class TManyRowsCommand : public TSessionCommand {
public:
  TManyRowsCommand(TDocSession &Session, const QString &Text, int Enemy,
                   std::vector<std::pair<int, TAniRows>> Rows)
      : TSessionCommand(Session, Text), FEnemy(Enemy), FRows(std::move(Rows)) {}

protected:
  void Swap() override {
    for (auto &[Speech, Rows] : FRows)
      TRowsEdit::Swap(Doc(), {FEnemy, Speech, 0}, Rows);
    for (const auto &R : FRows)
      TRowsEdit::Emit(FSession, {FEnemy, R.first, 0});
  }

private:
  int FEnemy;
  std::vector<std::pair<int, TAniRows>> FRows;
};

const char *const PartFieldText[] = {"Ｘの変更", "Ｙの変更", "幅の変更",
                                     "高の変更", "イメージ総数の変更"};

} // namespace

TDocSession::TDocSession(QObject *Parent)
    : QObject(Parent), FLists(NewEnemyBmpLists()) {
  connect(&FStack, &QUndoStack::indexChanged, this, [this] {
    ReportModified();
    emit UndoStateChanged();
  });
  connect(&FStack, &QUndoStack::cleanChanged, this,
          &TDocSession::ReportModified);
}

TDocSession::~TDocSession() {
  // The commands refer to the session: they go first, and quietly.
  FStack.blockSignals(true);
  FStack.clear();
}

void TDocSession::ReportModified() {
  const bool Now = IsModified();
  if (Now != FLastModified) {
    FLastModified = Now;
    emit ModifiedChanged(Now);
  }
}

void TDocSession::MarkUnrecordedChange() {
  FUnrecorded = true;
  ReportModified();
}

void TDocSession::MarkSaved() {
  FUnrecorded = false;
  FStack.setClean();
  ReportModified();
}

void TDocSession::Reset() {
  FStack.clear();
  FFloor = 0;
  FUnrecorded = false;
  FStack.setClean();
  ReportModified();
  emit UndoStateChanged();
}

void TDocSession::Undo() {
  if (CanUndo())
    FStack.undo();
}

void TDocSession::Redo() {
  if (CanRedo())
    FStack.redo();
}

void TDocSession::Push(QUndoCommand *Command) {
  FStack.push(Command);
  Trim();
}

qint64 TDocSession::HeldBytes() const {
  qint64 N = 0;
  for (int I = FFloor; I < FStack.count(); ++I)
    N += static_cast<const TSessionCommand *>(FStack.command(I))->Bytes();
  return N;
}

void TDocSession::Trim() {
  // The newest step always stays undoable, however large.
  qint64 Held = HeldBytes();
  while (Held > FBudget && FFloor < FStack.index() - 1) {
    auto *Oldest = const_cast<TSessionCommand *>(
        static_cast<const TSessionCommand *>(FStack.command(FFloor)));
    Held -= Oldest->Bytes();
    Oldest->Drop();
    ++FFloor;
  }
  emit UndoStateChanged();
}

void TDocSession::SetPartField(int Enemy, int Part, TPartField Field,
                               int32_t Value) {
  if (TPartFieldEdit::Get(FDoc, {Enemy, Part, int(Field)}) == Value)
    return;
  Push(new TSetCommand<TPartFieldEdit>(
      *this, QString::fromUtf8(PartFieldText[int(Field)]),
      {Enemy, Part, int(Field)}, Value, MergePartField));
}

void TDocSession::SetFukidashi(int Enemy, int Speech, const TFukidashi &Value) {
  const TFukidashi &Now = FDoc.EnemyData[Enemy].Speech[Speech].Fukidashi;
  if (Now.Len == Value.Len && std::memcmp(Now.Text, Value.Text, Now.Len) == 0)
    return;
  // A word is one step: a blank typed at the end closes it.
  auto *Command = new TSetCommand<TFukidashiEdit>(
      *this, QStringLiteral("セリフの変更"), {Enemy, Speech, 0}, Value,
      MergeFukidashi);
  const bool EndsWord =
      Value.Len > Now.Len && Value.Len > 0 && Value.Text[Value.Len - 1] == ' ';
  Push(Command);
  if (EndsWord)
    BreakMerge();
}

void TDocSession::SetRows(int Enemy, int Speech, const TAniRows &Rows,
                          const QString &Text) {
  if (RowsOf(FDoc.EnemyData[Enemy].Speech[Speech]) == Rows)
    return;
  Push(new TRowsCommand(*this, Text, {Enemy, Speech, 0}, Rows));
}

void TDocSession::SetRowsOfSpeeches(int Enemy,
                                    std::vector<std::pair<int, TAniRows>> Rows,
                                    const QString &Text) {
  std::erase_if(Rows, [&](const std::pair<int, TAniRows> &R) {
    return RowsOf(FDoc.EnemyData[Enemy].Speech[R.first]) == R.second;
  });
  if (!Rows.empty())
    Push(new TManyRowsCommand(*this, Text, Enemy, std::move(Rows)));
}

void TDocSession::EditCell(int Enemy, int Speech, const TAniRows &Rows) {
  if (RowsOf(FDoc.EnemyData[Enemy].Speech[Speech]) == Rows)
    return;
  Push(new TRowsCommand(*this, QStringLiteral("アニメーションリストの変更"),
                        {Enemy, Speech, 0}, Rows, MergeCell));
}

void TDocSession::EndCellEdit(bool Keep) {
  auto OpenCell = [this]() -> TRowsCommand * {
    if (FStack.index() <= FFloor || FStack.index() == 0)
      return nullptr;
    auto *C = dynamic_cast<TRowsCommand *>(
        const_cast<QUndoCommand *>(FStack.command(FStack.index() - 1)));
    return C && C->IsOpenCell() ? C : nullptr;
  };
  if (Keep) {
    if (TRowsCommand *C = OpenCell())
      C->Close();
    BreakMerge();
    return;
  }
  // Esc: every step of this edit goes, also one saved in between.
  while (TRowsCommand *C = OpenCell()) {
    C->DropOnUndo();
    FStack.undo();
  }
  BreakMerge();
}

void TDocSession::SetSpeech(int Enemy, int Speech, TSpeechData New,
                            const QString &Text) {
  Push(new TSetCommand<TSpeechEdit>(*this, Text, {Enemy, Speech, 0},
                                    std::move(New)));
}

void TDocSession::SetPlayerWave(int Index, TDataBlock New,
                                const QString &Text) {
  Push(new TSetCommand<TPlayerWaveEdit>(*this, Text, {0, Index, 0},
                                        std::move(New)));
}

void TDocSession::DeletePartStrip(int Enemy, int Part) {
  Push(new TSetCommand<TPartStripEdit>(*this,
                                       QStringLiteral("パーツイメージの削除"),
                                       {Enemy, Part, 0}, TPartStrip{}));
}

void TDocSession::ApplyPictures(TDocument &&Built, TEnemyBmpLists &&BuiltLists,
                                const QString &Text) {
  Push(new TPicturesCommand(*this, Text, std::move(Built),
                            std::move(BuiltLists)));
}
