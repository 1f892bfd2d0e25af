#pragma once
#include <cstdint>
#include <memory>

// Owner of bytes that more than one block holds (see ShareBlock).
struct TSharedBytes {
  uint8_t *Data = nullptr;
  TSharedBytes() = default;
  TSharedBytes(const TSharedBytes &) = delete;
  TSharedBytes &operator=(const TSharedBytes &) = delete;
  ~TSharedBytes();
};

// One owned run of bytes (a whole WAV or BMP file). Move-only: moving hands the
// memory over and leaves the source empty. Empty exactly when Size is 0.
//
// The bytes of a block in a document are never written once it is there: an
// edit puts a new block in place. That lets a snapshot share them (ShareBlock)
// instead of copying; the last holder frees them.
struct TDataBlock {
  uint8_t *Data = nullptr;
  int32_t Size = 0;
  // Set once the bytes are shared; then it, not the block, owns them.
  mutable std::shared_ptr<TSharedBytes> Shared;

  TDataBlock() = default;
  TDataBlock(const TDataBlock &) = delete;
  TDataBlock &operator=(const TDataBlock &) = delete;
  TDataBlock(TDataBlock &&Other) noexcept : Data(Other.Data), Size(Other.Size), Shared(std::move(Other.Shared)) {
    Other.Data = nullptr;
    Other.Size = 0;
  }
  TDataBlock &operator=(TDataBlock &&Other) noexcept;
  ~TDataBlock();

  bool IsEmpty() const { return Size == 0; }
};

// Failure flags: true = failed, and the block is left empty. AllocBlock and
// ReallocBlock give a block whose bytes are its own.
bool AllocBlock(TDataBlock &Block, int64_t Count);
void FreeBlock(TDataBlock &Block);
bool ReallocBlock(TDataBlock &Block, int64_t Count);

// A second block on the same bytes, which neither may write. Costs one small
// allocation the first time a block is shared (std::bad_alloc when even that
// fails, with Block unchanged), nothing but a count after that.
TDataBlock ShareBlock(const TDataBlock &Block);
