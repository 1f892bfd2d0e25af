#pragma once
// The packer written the plain way, one byte at a time: what the fast one in
// model/uPack.cpp must match byte for byte.
#include <cstddef>
#include <cstdint>

size_t RefGetPackSize(const uint8_t *Src, size_t Count);
size_t RefPackData(const uint8_t *Src, size_t Count, uint8_t *Dest);
