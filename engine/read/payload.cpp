// An entry's data as its decoder reads it: a window on the archive, decrypted when needed.
//
// AES data is authenticated before anything is decrypted: a first pass computes the HMAC
// over the encrypted bytes and compares it with the stored code, so no unauthenticated
// plaintext ever leaves the engine. The decrypting pass computes it again and checks it at
// the end, which catches an archive file that changed between the two passes.
#include "internal/payload.h"

#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/winzip_aes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace torva {
namespace {

constexpr int64_t BlockSize = 65536;
// PackedSize counts these bytes too, so the encrypted data proper is 12 bytes shorter than the
// entry's packed size.
constexpr size_t ZipCryptoHeaderSize = 12;

// Length bytes of the archive from Start, read with positioned reads.
class TArchiveWindow : public TStream {
public:
    // The archive is held by reference and must outlive the window. Each window keeps its own
    // position, counted from Start.
    TArchiveWindow(TStream& Archive, int64_t Start, int64_t Length)
        : FArchive(Archive), FStart(Start), FLength(Length) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        // Clips the request to the window: with FLength 100 and FPos 90, a request for 64 gives
        // 10. At the end Want is 0, and the 0 returned tells the reader that the data is over.
        const int64_t Want = std::min(Count, FLength - FPos);
        if (Want <= 0) return 0;
        ReadExactAt(FArchive, FStart + FPos, Buffer, Want);
        FPos += Want;
        return Want;
    }
    int64_t Write(const void*, int64_t) override { throw EStreamError("Invalid stream operation"); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        // Asking for the position is the one seek allowed. The decrypting subclasses carry state
        // from byte to byte, so a jump would put their keystream out of step with the data.
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return FPos;
        throw EStreamError("Invalid stream operation");
    }
    void SetSize(int64_t) override { throw EStreamError("Invalid stream operation"); }

private:
    TStream& FArchive;
    int64_t FStart, FLength, FPos = 0;
};

// Traditional PKWARE encryption: three 32-bit keys stirred by every plain byte.
class TZipCryptoKeys {
public:
    explicit TZipCryptoKeys(const std::string& Password) {
        for (const char C : Password) Update(static_cast<uint8_t>(C));
    }
    ~TZipCryptoKeys() { FKeys[0] = FKeys[1] = FKeys[2] = 0; }
    // Decrypts in place. The state depends on every byte before, so data must come in order and
    // without gaps, though the sizes of the pieces do not matter. With FKeys[2] at 0x34567890,
    // Temp is 0x34567892, the product's low 16 bits are 0xABD6, and the byte XORed in is 0xAB.
    void Decrypt(uint8_t* Data, size_t Size) {
        for (size_t I = 0; I < Size; ++I) {
            const uint32_t Temp = FKeys[2] | 2;
            Data[I] ^= static_cast<uint8_t>((Temp * (Temp ^ 1)) >> 8);
            // Data[I] is already plain here. The keys are stirred with the plain byte, so this
            // must follow the XOR.
            Update(Data[I]);
        }
    }

private:
    static uint32_t CrcByte(uint32_t Crc, uint8_t Byte) {
        // One step of the CRC-32 register without its pre- and post-inversion.
        uint8_t B = Byte;
        return ~UpdateCrc32(~Crc, &B, 1);
    }
    void Update(uint8_t Byte) {
        // The order matters: FKeys[1] takes the low byte of the new FKeys[0], and FKeys[2] the
        // high byte of the new FKeys[1].
        FKeys[0] = CrcByte(FKeys[0], Byte);
        FKeys[1] = (FKeys[1] + (FKeys[0] & 0xFF)) * 134775813u + 1;
        FKeys[2] = CrcByte(FKeys[2], static_cast<uint8_t>(FKeys[1] >> 24));
    }
    uint32_t FKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

class TZipCryptoStream : public TArchiveWindow {
public:
    // Keys must already have been run over the password and the 12-byte header, and Start must
    // point behind that header.
    TZipCryptoStream(TStream& Archive, int64_t Start, int64_t Length, std::unique_ptr<TZipCryptoKeys> Keys)
        : TArchiveWindow(Archive, Start, Length), FKeys(std::move(Keys)) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t Got = TArchiveWindow::Read(Buffer, Count);
        FKeys->Decrypt(static_cast<uint8_t*>(Buffer), static_cast<size_t>(Got));
        return Got;
    }

private:
    std::unique_ptr<TZipCryptoKeys> FKeys;
};

class TAesStream : public TArchiveWindow {
public:
    TAesStream(TStream& Archive, int64_t Start, int64_t Length, const TAesKeys& Keys)
        : TArchiveWindow(Archive, Start, Length), FCipher(Keys.Encryption), FMac(Keys.Authentication) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        auto* Bytes = static_cast<uint8_t*>(Buffer);
        const int64_t Got = TArchiveWindow::Read(Buffer, Count);
        // The code covers the encrypted bytes, so this comes before Apply, which overwrites them
        // in the same buffer.
        FMac.Update(Bytes, static_cast<size_t>(Got));
        FCipher.Apply(Bytes, static_cast<size_t>(Got));
        return Got;
    }
    // Reads what the decoder left unread and gives the code over all of it.
    void Final(uint8_t Mac[AesMacSize]) {
        std::vector<uint8_t> Rest(BlockSize);
        // A decoder may stop before the end of the window, but the stored code covers all of it.
        // If 90000 of 100000 bytes were read, the last 10000 are added here, without decrypting
        // them.
        while (const int64_t Got = TArchiveWindow::Read(Rest.data(), BlockSize))
            FMac.Update(Rest.data(), static_cast<size_t>(Got));
        FMac.Final(Mac);
    }

private:
    TAesCtr FCipher;
    THmacSha1 FMac;
};

std::string CutShort(const TTorvaEntriesEntry& Item) {
    return "The encryption header of " + Item.FileName() + " is cut short";
}

TEntryPayload OpenZipCrypto(const TTorvaEntriesEntry& Item, TStream& Archive, int64_t Start,
                            const std::string& Password, bool VerifyOnly) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    // Also keeps the subtraction for Payload.Length below from going under zero.
    if (Item.PackedSize() < ZipCryptoHeaderSize) throw EZipError(CutShort(Item));
    auto Keys = std::make_unique<TZipCryptoKeys>(Password);
    uint8_t Header[ZipCryptoHeaderSize];
    ReadExactAt(Archive, Start, Header, sizeof Header);
    // Besides revealing the check byte, this moves the keys on to where the data begins, so the
    // same object has to go on into the stream.
    Keys->Decrypt(Header, sizeof Header);
    // The last header byte repeats the CRC's high byte, or with a data descriptor (whose
    // CRC the writer did not know yet) the high byte of the modification time.
    const uint8_t Check = (C.Flags & 8) ? static_cast<uint8_t>(C.DosDateTime >> 8) : static_cast<uint8_t>(C.Crc >> 24);
    // Only one byte is compared, so about one wrong password in 256 gets past this test and shows
    // only in the decoded data.
    if (Header[ZipCryptoHeaderSize - 1] != Check) throw EWrongPassword("wrong password for " + Item.FileName());
    TEntryPayload Payload;
    if (VerifyOnly) return Payload;
    Payload.Method = C.Method;
    Payload.Length = static_cast<int64_t>(Item.PackedSize() - ZipCryptoHeaderSize);
    Payload.Stream = std::make_unique<TZipCryptoStream>(Archive, Start + static_cast<int64_t>(ZipCryptoHeaderSize),
                                                        Payload.Length, std::move(Keys));
    return Payload;
}

// The packed data is laid out as salt, password verifier, encrypted data, authentication code.
// Only the third part is handed to the decoder.
TEntryPayload OpenAes(const TTorvaEntriesEntry& Item, TStream& Archive, int64_t Start, const std::string& Password,
                      bool VerifyOnly) {
    const std::optional<TAesField> Field = FindAesField(Item.CentralRecord().Extra);
    if (!Field) throw EZipError("The AES encryption field of " + Item.FileName() + " is missing or damaged");
    const size_t SaltSize = AesSaltSize(Field->Strength);
    const int64_t Overhead = static_cast<int64_t>(SaltSize + AesVerifierSize + AesMacSize);
    // Signed, so that an entry too short gives a negative length instead of a huge one. At
    // strength 3 the overhead is 16 + 2 + 10 = 28 bytes, so 128 packed bytes hold 100 of data.
    // Zero is valid: an entry without data.
    const int64_t Length = static_cast<int64_t>(Item.PackedSize()) - Overhead;
    if (Length < 0) throw EZipError(CutShort(Item));

    // 16 is the longest salt, that of strength 3; FindAesField refuses any strength outside 1 to
    // 3.
    uint8_t Head[16 + AesVerifierSize];
    ReadExactAt(Archive, Start, Head, static_cast<int64_t>(SaltSize + AesVerifierSize));
    const TAesKeys Keys = DeriveAesKeys(Password, Head, Field->Strength);
    // The verifier is two bytes, so a rare wrong password matches it and is then reported by the
    // code check below as damaged data.
    if (std::memcmp(Keys.Verifier, Head + SaltSize, AesVerifierSize) != 0)
        throw EWrongPassword("wrong password for " + Item.FileName());
    // Leaves before the authentication pass: this mode checks the password, not the data.
    if (VerifyOnly) return {};

    const int64_t DataStart = Start + static_cast<int64_t>(SaltSize + AesVerifierSize);
    uint8_t Stored[AesMacSize];
    ReadExactAt(Archive, DataStart + Length, Stored, AesMacSize);
    const std::string Damaged =
        "The data of " + Item.FileName() + " is damaged (the authentication code does not match)";
    {
        THmacSha1 Mac(Keys.Authentication);
        // At least one byte and at most BlockSize, so small entries need only a small buffer. With
        // Length 0 the loop is skipped and the code over no bytes is compared.
        std::vector<uint8_t> Block(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Length, 1), BlockSize)));
        for (int64_t Done = 0; Done < Length;) {
            const int64_t Chunk = std::min<int64_t>(Length - Done, BlockSize);
            ReadExactAt(Archive, DataStart + Done, Block.data(), Chunk);
            Mac.Update(Block.data(), static_cast<size_t>(Chunk));
            Done += Chunk;
        }
        uint8_t Computed[AesMacSize];
        Mac.Final(Computed);
        if (!SameMac(Computed, Stored)) throw EZipError(Damaged);
    }

    TEntryPayload Payload;
    // The directory's method only says that the entry is AES encrypted; the compression method is
    // in the extra field.
    Payload.Method = Field->Method;
    Payload.Length = Length;
    // Version 2 entries do not rely on the CRC, so the authentication code alone vouches for their
    // data.
    Payload.CrcChecked = Field->Version != 2;
    auto Stream = std::make_unique<TAesStream>(Archive, DataStart, Length, Keys);
    // Taken before the move, which leaves the object at the same address. Finish uses this
    // pointer, so Payload.Stream must still be alive when it is called.
    TAesStream* Aes = Stream.get();
    Payload.Stream = std::move(Stream);
    // To be called once, after decoding, as it reads the stream to its end and closes the HMAC.
    // The stored code is copied because Stored is a local array.
    Payload.Finish = [Aes, Damaged, StoredMac = std::vector<uint8_t>(Stored, Stored + AesMacSize)] {
        uint8_t Computed[AesMacSize];
        Aes->Final(Computed);
        if (!SameMac(Computed, StoredMac.data())) throw EZipError(Damaged);
    };
    return Payload;
}

}  // namespace

// Walks the blocks of an extra field, each a 2-byte id, a 2-byte size and that many bytes. The
// first AES block decides: if it is malformed, no later one is tried.
std::optional<TAesField> FindAesField(const std::string& Extra) {
    const auto* P = reinterpret_cast<const uint8_t*>(Extra.data());
    for (size_t Pos = 0; Pos + 4 <= Extra.size();) {
        const uint16_t Id = LoadLe16(P + Pos), Size = LoadLe16(P + Pos + 2);
        // A block that claims more bytes than remain ends the walk, so nothing is read past the
        // end of Extra.
        if (Pos + 4 + Size > Extra.size()) break;
        if (Id == AesExtraId) {
            const uint8_t* F = P + Pos + 4;
            // Size is tested first, so F[2] up to F[6] are read only when the block holds them.
            if (Size < 7 || F[2] != 'A' || F[3] != 'E') return std::nullopt;
            TAesField Field;
            Field.Version = LoadLe16(F);
            Field.Strength = F[4];
            Field.Method = LoadLe16(F + 5);
            if ((Field.Version != 1 && Field.Version != 2) || Field.Strength < 1 || Field.Strength > 3)
                return std::nullopt;
            return Field;
        }
        Pos += 4u + Size;
    }
    return std::nullopt;
}

// The counterpart of FindAesField: a 4-byte block header, then 7 bytes holding version, "AE",
// strength and method, numbers low byte first.
std::string AesExtraField(const TAesField& Field) {
    const uint8_t Bytes[11] = {static_cast<uint8_t>(AesExtraId & 0xFF),
                               static_cast<uint8_t>(AesExtraId >> 8),
                               7,
                               0,
                               static_cast<uint8_t>(Field.Version),
                               static_cast<uint8_t>(Field.Version >> 8),
                               'A',
                               'E',
                               static_cast<uint8_t>(Field.Strength),
                               static_cast<uint8_t>(Field.Method & 0xFF),
                               static_cast<uint8_t>(Field.Method >> 8)};
    // The size is passed because the bytes include zeros, where a plain C string would end.
    return std::string(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}

TEntryPayload OpenPayload(const TTorvaEntriesEntry& Item, TStream& Archive, int64_t Start,
                          const std::optional<std::string>& Password, bool VerifyOnly) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    const bool Aes = C.Method == AesMethod;
    // An entry with the AES method goes the encrypted way even if flag bit 0 is clear. For a plain
    // entry VerifyOnly makes no difference: the full payload is returned.
    if (!Aes && !(C.Flags & 1)) {
        TEntryPayload Payload;
        Payload.Method = C.Method;
        Payload.Length = static_cast<int64_t>(Item.PackedSize());
        Payload.Stream = std::make_unique<TArchiveWindow>(Archive, Start, Payload.Length);
        return Payload;
    }
    // Tested before the password, so nobody is asked for one that could not help.
    if (C.Flags & 0x40)
        throw EUnsupportedMethod(RefusedMessage(Item.FileName()) + "(strong encryption is not supported)");
    if (!Password) throw EPasswordRequired(RefusedMessage(Item.FileName()));
    return Aes ? OpenAes(Item, Archive, Start, *Password, VerifyOnly)
               : OpenZipCrypto(Item, Archive, Start, *Password, VerifyOnly);
}

}  // namespace torva
