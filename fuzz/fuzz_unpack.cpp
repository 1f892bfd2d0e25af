// Any bytes as a packed stream: never a write past the claimed length, never a read past the stream.
#include "core/model/uPack.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size >= 4 && GetUnpackSize(Data) <= MaxUnpackSize(Size)) {
    std::vector<uint8_t> Out(GetUnpackSize(Data));
    UnpackData(Out.data(), Data, Size);
  }
  // And the packer round trip on the same bytes.
  std::vector<uint8_t> Packed(GetPackSize(Data, Size));
  if (PackData(Data, Size, Packed.data()) != Packed.size())
    __builtin_trap();
  std::vector<uint8_t> Back(Size);
  if (UnpackData(Back.data(), Packed.data(), Packed.size()) != int64_t(Size) ||
      (Size && std::memcmp(Back.data(), Data, Size) != 0))
    __builtin_trap();
  return 0;
}
