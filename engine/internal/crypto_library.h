// OpenSSL's libcrypto, loaded when encryption is first used: most runs never encrypt or
// decrypt, and loading the library at start-up costs every run a few milliseconds.
#pragma once

#include "internal/loaded_library.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace torva {

// clang-format off
#define TORVA_CRYPTO_FUNCTIONS(F) \
    F(PKCS5_PBKDF2_HMAC_SHA1) \
    F(EVP_CIPHER_CTX_new) \
    F(EVP_CIPHER_CTX_free) \
    F(EVP_CIPHER_CTX_set_padding) \
    F(EVP_EncryptInit_ex) \
    F(EVP_EncryptUpdate) \
    F(EVP_aes_128_ecb) \
    F(EVP_aes_192_ecb) \
    F(EVP_aes_256_ecb) \
    F(EVP_MAC_fetch) \
    F(EVP_MAC_free) \
    F(EVP_MAC_CTX_new) \
    F(EVP_MAC_CTX_free) \
    F(EVP_MAC_init) \
    F(EVP_MAC_update) \
    F(EVP_MAC_final) \
    F(OSSL_PARAM_construct_utf8_string) \
    F(OSSL_PARAM_construct_end) \
    F(CRYPTO_memcmp) \
    F(RAND_bytes)
// clang-format on

// The library's functions this program calls, by their own names.
struct TCryptoLibrary {
    TORVA_CRYPTO_FUNCTIONS(TORVA_FUNCTION_POINTER)
};

// Loads the library on the first call (safe from several threads); EZipError when it or
// one of its functions cannot be found.
const TCryptoLibrary& Crypto();

// Overwrites Size bytes at Data with zeros in a way the compiler keeps.
void WipeSecret(void* Data, size_t Size);

}  // namespace torva
