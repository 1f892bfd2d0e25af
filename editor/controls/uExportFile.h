#pragma once
// Writing a block to a file exactly as the document holds it.
#include <QString>

#include <cstdint>

// Writes Size bytes as FileName, replacing it only once all are written;
// ENcError when it can't. Never over Document (the open data file) or one of
// its companion, work or backup files: the document would be lost on disk.
void WriteBytesToFile(const uint8_t *Data, uint32_t Size, const QString &FileName, const QString &Document);
