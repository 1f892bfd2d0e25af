#pragma once
#include <cstdint>

// One owned run of bytes (a whole WAV or BMP file). Move-only: moving hands the
// memory over and leaves the source empty. Empty exactly when Size is 0.
struct TDataBlock {
  uint8_t *Data = nullptr;
  int32_t Size = 0;

  TDataBlock() = default;
  TDataBlock(const TDataBlock &) = delete;
  TDataBlock &operator=(const TDataBlock &) = delete;
  TDataBlock(TDataBlock &&Other) noexcept : Data(Other.Data), Size(Other.Size) {
    Other.Data = nullptr;
    Other.Size = 0;
  }
  TDataBlock &operator=(TDataBlock &&Other) noexcept;
  ~TDataBlock();

  bool IsEmpty() const { return Size == 0; }
};

// Failure flags: true = failed, and the block is left empty.
bool AllocBlock(TDataBlock &Block, int64_t Count);
void FreeBlock(TDataBlock &Block);
bool ReallocBlock(TDataBlock &Block, int64_t Count);
