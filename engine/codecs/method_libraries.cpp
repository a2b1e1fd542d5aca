// Loading the compression methods' libraries on first use (see internal/method_libraries.h).
// Their sonames come from the build (the libraries the headers belong to).
#include "internal/method_libraries.h"

#include "TorvaClasses.h"

#include <atomic>
#include <optional>

namespace torva {
namespace {

// Loads each codec library on the first call of its accessor and keeps the functions found in a
// function-local static, so threads that arrive together wait for a single load. Load opens the
// library and has the Find callback fill the table. BZip2, LZMA and Zstandard throw when they
// cannot be loaded, while ISA-L and libdeflate are optional and yield null.
template <class TLibrary>
TLibrary Load(const char* Soname, const std::string& What, void (*Find)(TLibrary&, void*, const std::string&)) {
    // The handle is not closed or kept: the functions in the table are usable only while the
    // library stays loaded.
    void* Handle = OpenLibrary(Soname, What);
    TLibrary Library{};
    Find(Library, Handle, What);
    return Library;
}

}  // namespace

const TBZip2Library& BZip2Library() {
    // If Load throws, the static stays uninitialized and the next call tries again.
    static const TBZip2Library Library = Load<TBZip2Library>(
        TORVA_BZIP2_SONAME, "BZip2", [](TBZip2Library& Library, void* Handle, const std::string& What) {
            TORVA_BZIP2_FUNCTIONS(TORVA_FIND_FUNCTION)
        });
    return Library;
}

const TLzmaLibrary& LzmaLibrary() {
    static const TLzmaLibrary Library = Load<TLzmaLibrary>(
        TORVA_LZMA_SONAME, "LZMA",
        [](TLzmaLibrary& Library, void* Handle, const std::string& What) { TORVA_LZMA_FUNCTIONS(TORVA_FIND_FUNCTION) });
    return Library;
}

const TZstdLibrary& ZstdLibrary() {
    static const TZstdLibrary Library = Load<TZstdLibrary>(
        TORVA_ZSTD_SONAME, "Zstandard",
        [](TZstdLibrary& Library, void* Handle, const std::string& What) { TORVA_ZSTD_FUNCTIONS(TORVA_FIND_FUNCTION) });
    return Library;
}

#if TORVA_HAVE_ISAL
namespace {
// Lets IsalLibraryIfLoaded look without starting a load.
std::atomic<const TIsalLibrary*> LoadedIsal{nullptr};
}  // namespace

const TIsalLibrary* IsalLibrary() {
    static const std::optional<TIsalLibrary> Library = []() -> std::optional<TIsalLibrary> {
        try {
            return Load<TIsalLibrary>(TORVA_ISAL_SONAME, "ISA-L",
                                      [](TIsalLibrary& Library, void* Handle, const std::string& What) {
                                          TORVA_ISAL_FUNCTIONS(TORVA_FIND_FUNCTION)
                                      });
        } catch (const EZipError&) {
            // Caught inside the initializer, so the failure itself is stored and loading is not
            // tried again.
            return std::nullopt;
        }
    }();
    // Repeated calls store the same address. The release store pairs with the acquire load below,
    // so a thread that sees the pointer also sees the filled table.
    if (Library) LoadedIsal.store(&*Library, std::memory_order_release);
    return Library ? &*Library : nullptr;
}

// Null until a call of IsalLibrary has succeeded.
const TIsalLibrary* IsalLibraryIfLoaded() { return LoadedIsal.load(std::memory_order_acquire); }
#endif

#if TORVA_HAVE_LIBDEFLATE
const TLibdeflateLibrary* LibdeflateLibrary() {
    static const std::optional<TLibdeflateLibrary> Library = []() -> std::optional<TLibdeflateLibrary> {
        try {
            return Load<TLibdeflateLibrary>(TORVA_LIBDEFLATE_SONAME, "libdeflate",
                                            [](TLibdeflateLibrary& Library, void* Handle, const std::string& What) {
                                                TORVA_LIBDEFLATE_FUNCTIONS(TORVA_FIND_FUNCTION)
                                            });
        } catch (const EZipError&) {
            // A single missing function also ends here, so callers get the complete table or null.
            return std::nullopt;
        }
    }();
    return Library ? &*Library : nullptr;
}
#endif

}  // namespace torva
