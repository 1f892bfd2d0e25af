#pragma once
// Writing a block to a file exactly as the document holds it.
#include <QString>

#include <cstdint>

// Creates or truncates FileName and writes Size bytes; ENcError when it can't.
void WriteBytesToFile(const uint8_t *Data, uint32_t Size, const QString &FileName);
