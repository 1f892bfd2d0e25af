#pragma once
// The run-length form of the game data file's blocks.
//   4 bytes unpacked length (LE), runs, one 0x00 end byte.
//   0x01..0x7F: literal of n bytes; 0x81..0xFF: n - 0x80 copies of one byte;
//   0x80: a repeat of 0 (its value byte is skipped).
#include <cstddef>
#include <cstdint>

// Exact number of bytes PackData writes for Count bytes (length and end byte included).
size_t GetPackSize(const uint8_t *Src, size_t Count);
// Packs Count bytes (at most 0xFFFFFFFF) into Dest, which holds GetPackSize bytes.
size_t PackData(const uint8_t *Src, size_t Count, uint8_t *Dest);

// The length at the head of a stream of at least 4 bytes.
uint32_t GetUnpackSize(const uint8_t *Stream);
// Largest length a stream of StreamSize bytes could ever expand to.
uint64_t MaxUnpackSize(size_t StreamSize);
// Expands a stream of StreamSize bytes into Dest, which holds GetUnpackSize bytes.
// Returns the unpacked length, or -1 when the stream is damaged: it would write
// more than its length, reads past StreamSize, lacks its end byte or gives fewer
// bytes than its length.
int64_t UnpackData(uint8_t *Dest, const uint8_t *Stream, size_t StreamSize);
