#include "model/uBlock.h"

#include <cstdlib>
#include <limits>

TDataBlock &TDataBlock::operator=(TDataBlock &&Other) noexcept {
  if (this != &Other) {
    FreeBlock(*this);
    Data = Other.Data;
    Size = Other.Size;
    Other.Data = nullptr;
    Other.Size = 0;
  }
  return *this;
}

TDataBlock::~TDataBlock() { FreeBlock(*this); }

bool AllocBlock(TDataBlock &Block, int64_t Count) {
  Block.Data = nullptr;
  Block.Size = 0;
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
  if (Block.Size != 0)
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
  void *Grown = std::realloc(Block.Size ? Block.Data : nullptr, static_cast<size_t>(Count));
  if (!Grown) {
    FreeBlock(Block);
    return true;
  }
  Block.Data = static_cast<uint8_t *>(Grown);
  Block.Size = static_cast<int32_t>(Count);
  return false;
}
