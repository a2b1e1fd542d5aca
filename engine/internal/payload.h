// The bytes a decoder reads for an entry: a window on its data in the archive, behind a
// decrypting layer when the entry is encrypted (traditional PKWARE encryption, or WinZip AES
// with its real method in the extra field 0x9901).
#pragma once

#include "Torva.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torva {

// The WinZip AES extra field: AE-1 (1) or AE-2 (2), strength 1-3 (AES-128/192/256) and the
// compression method of the data under the encryption.
struct TAesField {
    uint16_t Version = 0;
    int Strength = 0;
    uint16_t Method = 0;
};
constexpr uint16_t AesMethod = 99;
constexpr uint16_t AesExtraId = 0x9901;

// The field in an extra block; none when it is missing or malformed.
std::optional<TAesField> FindAesField(const std::string& Extra);
// The 0x9901 field with a vendor version, vendor "AE", strength and method (11 bytes).
std::string AesExtraField(const TAesField& Field);

struct TEntryPayload {
    uint16_t Method = 0;              // the compression method of the bytes Stream gives
    int64_t Length = 0;               // their count, less any encryption header and trailer
    bool CrcChecked = true;           // false for AE-2, whose data the authentication code covers
    std::unique_ptr<TStream> Stream;  // reads the Length bytes from the start
    // Called once the data came out whole: AES checks that the authentication code still
    // matches what was read (it is checked before the first byte too).
    std::function<void()> Finish;
};

// Opens the data of Item, which begins at Start in Archive. Encrypted entries need a
// password: EPasswordRequired without one, EWrongPassword when it does not open the entry,
// EZipError when the encryption header is cut short or the AES field is missing or damaged,
// or when the AES authentication code does not match (nothing is decrypted then).
// With VerifyOnly, stops once the password is known to open the entry (no data is read and
// the payload has no stream).
TEntryPayload OpenPayload(const TTorvaEntriesEntry& Item, TStream& Archive, int64_t Start,
                          const std::optional<std::string>& Password, bool VerifyOnly = false);

}  // namespace torva
