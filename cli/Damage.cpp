/*
 * Words the reason an entry failed its check: DamageReason extracts the entry again into a
 * TCrcCount without a target, which drops the data but keeps its CRC-32 and size, and MismatchText
 * compares these with the stored values.
 */
#include "Damage.h"

#include "Format.h"

namespace cli {
int64_t TCrcCount::Write(const void* Buffer, int64_t Count) {
    // The target goes first: when its write throws, Crc and Size stay without these bytes.
    if (FTarget) FTarget->WriteBuffer(Buffer, Count);
    Crc = torva::UpdateCrc32(Crc, Buffer, static_cast<size_t>(Count));
    Size += Count;
    return Count;
}

std::string MismatchText(uint32_t StoredCrc, uint64_t StoredSize, uint32_t Computed, uint64_t Size) {
    std::string Text;
    if (Computed != StoredCrc)
        Text = "CRC-32 mismatch: stored " + FormatCrc(StoredCrc) + ", computed " + FormatCrc(Computed);
    if (Size != StoredSize) {
        if (!Text.empty()) Text += "; ";
        Text += "size mismatch: stored " + std::to_string(StoredSize) + " bytes, read " + std::to_string(Size);
    }
    // Both values can agree, as when the second read succeeds; the general text is used then.
    return Text.empty() ? "CRC-32 or size mismatch" : Text;
}

std::string MismatchText(const TTorvaEntriesEntry& Entry, uint32_t Computed, uint64_t Size) {
    // An AES entry (AE-2) carries no CRC-32: only its size can differ.
    return MismatchText(EntryCrcMatches(Entry, Computed) ? Computed : Entry.Crc(), Entry.UnpackedSize(), Computed,
                        Size);
}

std::string ReadErrorText(const std::string& What) { return What == "Error" ? "the compressed data is damaged" : What; }

std::string DamageReason(TStream& Source, const TTorvaEntriesEntry& Entry, const std::string& EngineReason) {
    // Other reasons need no computed values, so the entry is not read again.
    if (EngineReason != "CRC-32 or size mismatch") return ReadErrorText(EngineReason);
    TCrcCount Sink;
    try {
        ExtractEntryToStream(Source, Entry, Sink);
    } catch (const std::exception& Error) {
        return ReadErrorText(Error.what());
    }
    return MismatchText(Entry, Sink.Crc, static_cast<uint64_t>(Sink.Size));
}

}  // namespace cli
