// Loading libcrypto on first use (see internal/CryptoLibrary.h).
#include "internal/CryptoLibrary.h"

#include "TorvaClasses.h"

#include <openssl/opensslv.h>

#include <dlfcn.h>
#include <string.h>

#include <string>

namespace torva {
namespace {

// Binds libcrypto at run time: the first call of Crypto runs Load, which opens the library and
// fills a table with the address of each listed function, and later calls return that same table.
// A failed load throws and leaves the static unset, so the next call tries again.
TCryptoLibrary Load() {
    // A build against major version 3 asks for libcrypto.so.3, matching the headers it was
    // compiled with.
    const std::string Name = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    void* Handle = ::dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char* Reason = ::dlerror();
        throw EZipError("The encryption library cannot be loaded: " + std::string(Reason ? Reason : Name));
    }
    TCryptoLibrary Library{};
#define TORVA_CRYPTO_LOOKUP(Function)                                                            \
    Library.Function = reinterpret_cast<decltype(Library.Function)>(::dlsym(Handle, #Function)); \
    if (!Library.Function) throw EZipError("The encryption library lacks the function " #Function);
    TORVA_CRYPTO_FUNCTIONS(TORVA_CRYPTO_LOOKUP)
#undef TORVA_CRYPTO_LOOKUP
    return Library;  // the library stays loaded for the rest of the process
}

}  // namespace

const TCryptoLibrary& Crypto() {
    static const TCryptoLibrary Library = Load();
    return Library;
}

// A plain memset of a dying buffer may be optimised away.
void WipeSecret(void* Data, size_t Size) { ::explicit_bzero(Data, Size); }

}  // namespace torva
