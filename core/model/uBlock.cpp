#include "core/model/uBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

TSharedBytes::~TSharedBytes() { std::free(Data); }

TDataBlock &TDataBlock::operator=(TDataBlock &&Other) noexcept {
  if (this != &Other) {
    FreeBlock(*this);
    Data = Other.Data;
    Size = Other.Size;
    Shared = std::move(Other.Shared);
    Other.Data = nullptr;
    Other.Size = 0;
  }
  return *this;
}

TDataBlock::~TDataBlock() { FreeBlock(*this); }

bool AllocBlock(TDataBlock &Block, int64_t Count) {
  FreeBlock(Block);
  if (Count == 0)
    return false;
  if (Count < 0 || Count > std::numeric_limits<int32_t>::max())
    return true;
  // calloc: large blocks get lazily zeroed pages instead of a memset pass.
  Block.Data = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(Count), 1));
  if (!Block.Data)
    return true;
  Block.Size = static_cast<int32_t>(Count);
  return false;
}

void FreeBlock(TDataBlock &Block) {
  if (Block.Shared)
    Block.Shared.reset();
  else if (Block.Size != 0)
    std::free(Block.Data);
  Block.Data = nullptr;
  Block.Size = 0;
}

bool ReallocBlock(TDataBlock &Block, int64_t Count) {
  if (Count == 0) {
    FreeBlock(Block);
    return false;
  }
  if (Count < 0 || Count > std::numeric_limits<int32_t>::max()) {
    FreeBlock(Block);
    return true;
  }
  if (Block.Shared) {
    // Another holder may be reading these bytes: the block gets its own.
    auto *Own = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(Count)));
    if (Own)
      std::memcpy(Own, Block.Data, static_cast<size_t>(std::min<int64_t>(Count, Block.Size)));
    FreeBlock(Block);
    if (!Own)
      return true;
    Block.Data = Own;
    Block.Size = static_cast<int32_t>(Count);
    return false;
  }
  void *Grown = std::realloc(Block.Size ? Block.Data : nullptr, static_cast<size_t>(Count));
  if (!Grown) {
    FreeBlock(Block);
    return true;
  }
  Block.Data = static_cast<uint8_t *>(Grown);
  Block.Size = static_cast<int32_t>(Count);
  return false;
}

TDataBlock ShareBlock(const TDataBlock &Block) {
  TDataBlock Copy;
  if (Block.Size == 0)
    return Copy;
  if (!Block.Shared) {
    // The owner is made before it takes the bytes: a failed allocation leaves
    // them with the block.
    auto Owner = std::make_shared<TSharedBytes>();
    Owner->Data = Block.Data;
    Block.Shared = std::move(Owner);
  }
  Copy.Data = Block.Data;
  Copy.Size = Block.Size;
  Copy.Shared = Block.Shared;
  return Copy;
}
