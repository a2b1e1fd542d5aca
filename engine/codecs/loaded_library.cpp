// Opening shared libraries at run time (see internal/loaded_library.h).
#include "internal/loaded_library.h"

#include "TorvaClasses.h"

#include <dlfcn.h>

namespace torva {

// Wraps dlopen and dlsym so that a missing library or function becomes an EZipError that names it.
void* OpenLibrary(const std::string& Soname, const std::string& What) {
    // RTLD_NOW resolves undefined functions here, so a broken library fails at loading rather than
    // in the middle of decoding.
    void* Handle = ::dlopen(Soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        // dlerror may return null, hence the fallback to the soname.
        const char* Reason = ::dlerror();
        throw EZipError("The " + What + " library cannot be loaded: " + std::string(Reason ? Reason : Soname));
    }
    return Handle;
}

void* LibraryFunction(void* Handle, const char* Name, const std::string& What) {
    void* Function = ::dlsym(Handle, Name);
    if (!Function) throw EZipError("The " + What + " library lacks the function " + std::string(Name));
    return Function;
}

}  // namespace torva
