// WinZip AES primitives on OpenSSL's libcrypto (loaded on first use).
#include "internal/winzip_aes.h"

#include "internal/crypto_library.h"

#include "TorvaClasses.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>

namespace torva {
namespace {

// Derives keys from a password, encrypts or decrypts with AES in counter mode, and authenticates
// with a shortened HMAC-SHA1. DeriveAesKeys cuts one PBKDF2 result into two keys and a verifier.
// TAesCtr and THmacSha1 carry state from call to call, so data must reach them in order, though in
// pieces of any size. SameMac compares two finished codes.
constexpr int KeyIterations = 1000;

[[noreturn]] void CryptoFailed() { throw EZipError("The encryption library failed"); }

}  // namespace

TAesKeys::~TAesKeys() {
    WipeSecret(Encryption.data(), Encryption.size());
    WipeSecret(Authentication.data(), Authentication.size());
}

TAesKeys DeriveAesKeys(const std::string& Password, const uint8_t* Salt, int Strength) {
    const size_t KeySize = AesKeySize(Strength);
    // Layout: encryption key, authentication key, verifier. With a KeySize of 32 they start at
    // bytes 0, 32 and 64.
    std::vector<uint8_t> Derived(2 * KeySize + AesVerifierSize);
    if (Crypto().PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt,
                                        static_cast<int>(AesSaltSize(Strength)), KeyIterations,
                                        static_cast<int>(Derived.size()), Derived.data()) != 1)
        CryptoFailed();
    TAesKeys Keys;
    Keys.Encryption.assign(Derived.begin(), Derived.begin() + static_cast<long>(KeySize));
    Keys.Authentication.assign(Derived.begin() + static_cast<long>(KeySize),
                               Derived.begin() + static_cast<long>(2 * KeySize));
    std::memcpy(Keys.Verifier, Derived.data() + 2 * KeySize, AesVerifierSize);
    // Freeing the vector would leave the keys in memory, so they are cleared first.
    WipeSecret(Derived.data(), Derived.size());
    return Keys;
}

TAesCtr::TAesCtr(const std::vector<uint8_t>& Key) : FCipher(Crypto().EVP_CIPHER_CTX_new()) {
    // ECB only supplies the block cipher; the counter mode is built in NextKeyStream, because
    // OpenSSL's own CTR counts big-endian. Any size other than 16 or 24 selects AES-256, so such a
    // key must hold 32 bytes.
    const EVP_CIPHER* Kind = Key.size() == 16   ? Crypto().EVP_aes_128_ecb()
                             : Key.size() == 24 ? Crypto().EVP_aes_192_ecb()
                                                : Crypto().EVP_aes_256_ecb();
    auto* Ctx = static_cast<EVP_CIPHER_CTX*>(FCipher);
    if (!Ctx || Crypto().EVP_EncryptInit_ex(Ctx, Kind, nullptr, Key.data(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        Crypto().EVP_CIPHER_CTX_free(Ctx);
        CryptoFailed();
    }
    Crypto().EVP_CIPHER_CTX_set_padding(Ctx, 0);
}

TAesCtr::~TAesCtr() {
    WipeSecret(FStream, sizeof FStream);
    Crypto().EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(FCipher));
}

void TAesCtr::NextKeyStream() {
    // The counter blocks (little-endian, from 1), encrypted in one call.
    uint8_t Counters[sizeof FStream] = {};
    for (size_t Block = 0; Block < sizeof FStream / 16; ++Block) {
        const uint64_t Value = ++FCounter;
        // Lowest byte first: a counter of 258 gives 2, 1 and then zeros. The upper eight bytes of
        // each block stay zero.
        for (int B = 0; B < 8; ++B) Counters[Block * 16 + B] = static_cast<uint8_t>(Value >> (8 * B));
    }
    int Length = 0;
    if (Crypto().EVP_EncryptUpdate(static_cast<EVP_CIPHER_CTX*>(FCipher), FStream, &Length, Counters,
                                   sizeof Counters) != 1 ||
        Length != static_cast<int>(sizeof FStream))
        CryptoFailed();
    FStreamPos = 0;
}

void TAesCtr::Apply(uint8_t* Data, size_t Size) {
    for (size_t I = 0; I < Size; ++I) {
        // The position outlives the call, so a 10-byte piece followed by a 6-byte one gives the
        // same result as 16 bytes at once. XOR makes this both encryption and decryption.
        if (FStreamPos == sizeof FStream) NextKeyStream();
        Data[I] ^= FStream[FStreamPos++];
    }
}

THmacSha1::THmacSha1(const std::vector<uint8_t>& Key) : FMac(nullptr) {
    EVP_MAC* Mac = Crypto().EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!Mac) CryptoFailed();
    auto* Ctx = Crypto().EVP_MAC_CTX_new(Mac);
    // The context holds its own reference to the algorithm, so this one can go at once.
    Crypto().EVP_MAC_free(Mac);
    char Digest[] = "SHA1";
    // A length of 0 makes OpenSSL measure the string itself.
    const OSSL_PARAM Params[] = {Crypto().OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, Digest, 0),
                                 Crypto().OSSL_PARAM_construct_end()};
    if (!Ctx || Crypto().EVP_MAC_init(Ctx, Key.data(), Key.size(), Params) != 1) {
        Crypto().EVP_MAC_CTX_free(Ctx);
        CryptoFailed();
    }
    FMac = Ctx;
}

THmacSha1::~THmacSha1() { Crypto().EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX*>(FMac)); }

void THmacSha1::Update(const uint8_t* Data, size_t Size) {
    if (Size > 0 && Crypto().EVP_MAC_update(static_cast<EVP_MAC_CTX*>(FMac), Data, Size) != 1) CryptoFailed();
}

void THmacSha1::Final(uint8_t Mac[AesMacSize]) {
    uint8_t Full[EVP_MAX_MD_SIZE];
    size_t Length = 0;
    if (Crypto().EVP_MAC_final(static_cast<EVP_MAC_CTX*>(FMac), Full, &Length, sizeof Full) != 1 || Length < AesMacSize)
        CryptoFailed();
    // Only the first AesMacSize bytes of the full code are kept.
    std::memcpy(Mac, Full, AesMacSize);
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how much
// matched.
bool SameMac(const uint8_t* A, const uint8_t* B) { return Crypto().CRYPTO_memcmp(A, B, AesMacSize) == 0; }

}  // namespace torva
