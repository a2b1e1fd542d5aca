// Fuzz target: decryption of one entry. The input is a byte of choices, a password of up
// to 15 bytes (its length in the second byte's low bits) and the entry's stored data; the
// entry is ZipCrypto or WinZip AES (AE-1 or AE-2, 128/192/256 bits), stored or deflated,
// with or without a data descriptor. Extraction is all or nothing, a passed check means the
// data matched, and no error escapes but the engine's.
#include "FuzzCommon.h"
#include "internal/payload.h"

#include <zlib.h>

namespace {

void Put16(std::string& S, uint32_t V) {
    S.push_back(static_cast<char>(V & 0xFF));
    S.push_back(static_cast<char>((V >> 8) & 0xFF));
}
void Put32(std::string& S, uint32_t V) {
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

// One entry named "f" with the stored bytes Packed, followed by its central record.
std::string OneEntryArchive(uint16_t Flags, uint16_t Method, uint32_t Crc, uint32_t Unpacked, const std::string& Extra,
                            const std::string& Packed) {
    std::string Z;
    const auto Header = [&](bool Central) {
        Put32(Z, Central ? CentralFileSignature : LocalFileSignature);
        if (Central) Put16(Z, 20);
        Put16(Z, 20);
        Put16(Z, Flags);
        Put16(Z, Method);
        Put32(Z, 0x5A2B6000u);
        Put32(Z, Crc);
        Put32(Z, static_cast<uint32_t>(Packed.size()));
        Put32(Z, Unpacked);
        Put16(Z, 1);
        Put16(Z, static_cast<uint32_t>(Extra.size()));
        if (Central) {
            Put16(Z, 0);
            Put16(Z, 0);
            Put16(Z, 0);
            Put32(Z, 0);
            Put32(Z, 0);
        }
        Z += 'f';
        Z += Extra;
    };
    Header(false);
    Z += Packed;
    const auto CentralStart = static_cast<uint32_t>(Z.size());
    Header(true);
    const auto CentralSize = static_cast<uint32_t>(Z.size()) - CentralStart;
    Put32(Z, EndOfCentralDirSignature);
    Put32(Z, 0);
    Put16(Z, 1);
    Put16(Z, 1);
    Put32(Z, CentralSize);
    Put32(Z, CentralStart);
    Put16(Z, 0);
    return Z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) return 0;
    const uint8_t Choice = Data[0];
    const size_t PasswordLength = std::min<size_t>(Data[1] & 15, Size - 2);
    const std::string Password(reinterpret_cast<const char*>(Data + 2), PasswordLength);
    const std::string Stored(reinterpret_cast<const char*>(Data + 2 + PasswordLength), Size - 2 - PasswordLength);
    const bool Aes = Choice & 1;
    const uint16_t Inner = (Choice & 2) ? 8 : 0;
    const uint16_t Flags = static_cast<uint16_t>(1 | ((Choice & 4) ? 8 : 0));
    const int Strength = 1 + (Choice >> 3) % 3;
    const uint16_t Version = (Choice & 0x80) ? 2 : 1;
    // The sizes and CRC the entry claims come from the last bytes of the input when there
    // are enough, so the fuzzer can make them agree with the data.
    const uint32_t Unpacked = static_cast<uint32_t>(
        Stored.size() >= 8
            ? (static_cast<uint8_t>(Stored[Stored.size() - 8]) | static_cast<uint8_t>(Stored[Stored.size() - 7]) << 8)
            : 0);
    const uint32_t Crc = Stored.size() >= 4
                             ? static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Stored.data()),
                                                           static_cast<uInt>(Stored.size() / 2)))
                             : 0;
    const std::string Extra = Aes ? torva::AesExtraField({Version, Strength, Inner}) : std::string();
    const std::string Bytes = OneEntryArchive(Flags, Aes ? torva::AesMethod : Inner, Crc, Unpacked, Extra, Stored);

    TTorva Zip;
    if (!fuzz::OpenFromMemory(Zip, reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size())) return 0;
    Zip.SetPassword(Password);
    TTorvaEntriesEntry& Entry = Zip.Entries().Items(0);
    std::string Out;
    const bool Extracted = fuzz::ExtractToMemory(Entry, Out);
    if (Extracted) FUZZ_CHECK(Out.empty() || Out.size() == Entry.UnpackedSize());
    const TEntryCheck Checked = CheckEntry(Entry);
    FUZZ_CHECK(Checked.Verdict != cvSkipped);
    if (Checked.Verdict == cvPassed) {
        FUZZ_CHECK(Extracted);
        FUZZ_CHECK(EntryCrcMatches(Entry, TTorvaEntries::CalculateCRCFromString(Out)));
    } else {
        FUZZ_CHECK(!Checked.Reason.empty());
    }
    return 0;
}
