// Any bytes as a WAV file: refused or converted, never a crash.
#include "speech/uWave.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  TDataBlock Block;
  if (AllocBlock(Block, int64_t(Size)))
    return 0;
  if (Size)
    std::memcpy(Block.Data, Data, Size);
  TSilentMessenger Quiet;
  if (!NormalizeWave(Block, Quiet)) {
    TWaveColumns Columns(Block);
    Columns.Paint(0, std::min(Columns.Width(), 300));
  }
  return 0;
}
