// The primitives of WinZip AES encryption, on OpenSSL's libcrypto: the keys derived from a
// password (PBKDF2-HMAC-SHA1, 1000 iterations), AES in counter mode as the format defines
// it (a 16-byte little-endian block counter starting at 1, so not OpenSSL's big-endian CTR),
// and the HMAC-SHA1 authentication code over the encrypted data, of which 10 bytes are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torva {

constexpr size_t AesVerifierSize = 2;
constexpr size_t AesMacSize = 10;

// Strength 1, 2, 3: AES-128, -192, -256; the salt is half the key long.
inline size_t AesKeySize(int Strength) { return 8 + 8 * static_cast<size_t>(Strength); }
inline size_t AesSaltSize(int Strength) { return AesKeySize(Strength) / 2; }

struct TAesKeys {
    std::vector<uint8_t> Encryption, Authentication;
    uint8_t Verifier[AesVerifierSize] = {};
    ~TAesKeys();  // wipes the keys
};
TAesKeys DeriveAesKeys(const std::string& Password, const uint8_t* Salt, int Strength);

// XORs the key stream into data; the same call encrypts and decrypts.
class TAesCtr {
public:
    TAesCtr(const std::vector<uint8_t>& Key);
    ~TAesCtr();
    TAesCtr(const TAesCtr&) = delete;
    TAesCtr& operator=(const TAesCtr&) = delete;
    void Apply(uint8_t* Data, size_t Size);

private:
    void NextKeyStream();
    void* FCipher;  // EVP_CIPHER_CTX
    uint64_t FCounter = 0;
    uint8_t FStream[4096];
    size_t FStreamPos = sizeof FStream;
};

class THmacSha1 {
public:
    explicit THmacSha1(const std::vector<uint8_t>& Key);
    ~THmacSha1();
    THmacSha1(const THmacSha1&) = delete;
    THmacSha1& operator=(const THmacSha1&) = delete;
    void Update(const uint8_t* Data, size_t Size);
    // The first 10 bytes of the code, as the format stores them.
    void Final(uint8_t Mac[AesMacSize]);

private:
    void* FMac;  // EVP_MAC_CTX
};

// Compares two codes in constant time.
bool SameMac(const uint8_t* A, const uint8_t* B);

}  // namespace torva
