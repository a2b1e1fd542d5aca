// Shared helpers of the fuzz targets.
//
// A target aborts (FUZZ_CHECK) when an invariant of the engine or the views breaks, so that
// libFuzzer and the corpus replay in CTest both report it as a crash with the failing input.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define FUZZ_CHECK(Condition)                                                                      \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #Condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Entries a target works through per input: enough to reach every code path, few enough
// that one input stays fast.
constexpr int MaxEntries = 64;

// Opens Bytes as an archive held in memory. Errors raised while parsing are part of the
// contract (local headers that cannot be read); anything else escapes and is a finding.
inline bool OpenFromMemory(TTorva& Zip, const uint8_t* Data, size_t Size) {
    try {
        Zip.OpenStream(std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(Data), Size)));
    } catch (const Exception& E) {
        FUZZ_CHECK(E.what()[0] != '\0');
        return false;
    }
    if (!Zip.IsZipFile()) {
        FUZZ_CHECK(Zip.Entries().Count() == 0);
        FUZZ_CHECK(Zip.ZipStream() == nullptr);
        return false;
    }
    // One entry per record the end records count (all of them under a wrapped 16-bit count).
    FUZZ_CHECK(static_cast<uint64_t>(Zip.Entries().Count()) == Zip.CentralDirEntries());
    FUZZ_CHECK(Zip.HasZip64End() || Zip.EntryCountDisagrees() ||
               Zip.Entries().Count() == Zip.EndOfCentralDir().EntriesOnDisk);
    return true;
}

inline std::vector<std::string> EntryNames(TTorva& Zip) {
    std::vector<std::string> Names;
    for (int I = 0; I < Zip.Entries().Count(); ++I) Names.push_back(Zip.Entries().Items(I).FileName());
    return Names;
}

// Extracts one entry into memory. Returns false when extraction raised the engine's error.
inline bool ExtractToMemory(TTorvaEntriesEntry& Entry, std::string& Out) {
    TMemoryStream M;
    try {
        Entry.ExtractToStream(M);
    } catch (const Exception& E) {
        FUZZ_CHECK(E.what()[0] != '\0');
        return false;
    }
    Out = M.Bytes();
    return true;
}

}  // namespace fuzz
