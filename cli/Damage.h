// What is wrong with an entry that failed its check, in words a person can act on: the
// stored and the computed CRC-32 (and sizes) of data that reads but differs, or why the
// data could not be read at all.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <string>

namespace cli {

// Counts and checksums what is written through it, passing it on to Target (or nowhere).
class TCrcCount : public TStream {
public:
    explicit TCrcCount(TStream* Target = nullptr) : FTarget(Target) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t, TSeekOrigin) override { return Size; }
    void SetSize(int64_t) override {}
    uint32_t Crc = 0;
    int64_t Size = 0;

private:
    TStream* FTarget;
};

// "CRC-32 mismatch: stored 1234ABCD, computed 89EF0123" (with the sizes when they differ
// too: "size mismatch: stored 10 bytes, read 7").
std::string MismatchText(const TTorvaEntriesEntry& Entry, uint32_t Computed, uint64_t Size);
std::string MismatchText(uint32_t StoredCrc, uint64_t StoredSize, uint32_t Computed, uint64_t Size);

// The reason to show for an entry whose check failed with EngineReason: for a mismatch the
// entry is read again through Source to tell both CRCs; a decoder's bare "Error" becomes
// "the compressed data is damaged".
std::string DamageReason(TStream& Source, const TTorvaEntriesEntry& Entry, const std::string& EngineReason);

// The same for an error raised while the entry was being read.
std::string ReadErrorText(const std::string& What);

}  // namespace cli
