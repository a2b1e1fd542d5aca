// Added entries beyond plain deflate: the other compression methods (stored, BZip2, LZMA,
// Zstandard, XZ) and WinZip AES-256 encryption (AE-2) of the prepared data.
#pragma once

#include "internal/archive_writer.h"

#include <string>

namespace torva {

// The methods entries may be added with.
bool AddableMethod(uint16_t Method);

// Compresses Count bytes of Source with Method (not 8) into Data's scratch, setting Method,
// Flags, Crc and PackedSize. OnCompressFile fires after each block of input.
void EncodeWithMethod(TTorva& Archive, uint16_t Method, TStream& Source, int64_t Count, TPreparedData& Data);

// Replaces Data's bytes by their WinZip AES-256 encryption under Password: a random salt,
// the password verifier, the encrypted data and the authentication code. The entry becomes
// method 99 with its real method in the extra field 0x9901, AE-2 (its CRC-32 is not stored).
void EncryptPrepared(const std::string& Password, TPreparedData& Data);

}  // namespace torva
