// Loading libcrypto on first use (see internal/crypto_library.h).
#include "internal/crypto_library.h"

#include "TorvaClasses.h"

#include <openssl/opensslv.h>

#include <string.h>

#include <string>

namespace torva {
namespace {

// Opens the libcrypto whose major version matches the headers, for example libcrypto.so.3, and
// fills a table of its functions. Crypto() does this once, on its first successful call, and then
// returns the same table.
TCryptoLibrary Load() {
    const std::string What = "encryption";
    void* Handle = OpenLibrary("libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR), What);
    TCryptoLibrary Library{};
    TORVA_CRYPTO_FUNCTIONS(TORVA_FIND_FUNCTION)
    return Library;
}

}  // namespace

const TCryptoLibrary& Crypto() {
    static const TCryptoLibrary Library = Load();
    return Library;
}

// explicit_bzero is not optimised away, as a plain memset before a free can be.
void WipeSecret(void* Data, size_t Size) { ::explicit_bzero(Data, Size); }

}  // namespace torva
