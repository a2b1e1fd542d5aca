// Fuzz target: salvage a damaged archive (the input, as a file) into a new one. The new
// archive always opens, holds one entry for each one the salvage wrote, and every entry it
// calls recovered tests OK.
#include "FuzzCommon.h"
#include "TorvaSalvage.h"

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const int Fd = ::memfd_create("salvage", 0);
    FUZZ_CHECK(Fd >= 0);
    for (size_t Done = 0; Done < Size;) {
        const ssize_t N = ::write(Fd, Data + Done, Size - Done);
        FUZZ_CHECK(N > 0);
        Done += static_cast<size_t>(N);
    }
    TFileStream Damaged("/proc/self/fd/" + std::to_string(Fd), fmOpenRead);
    ::close(Fd);
    TMemoryStream Out;
    const TSalvageResult Result = SalvageArchive(Damaged, Out);

    TTorva Zip;
    Zip.OpenStream(std::make_unique<TMemoryStream>(Out.Bytes()));
    FUZZ_CHECK(Zip.IsZipFile());
    FUZZ_CHECK(static_cast<size_t>(Zip.Entries().Count()) == Result.Written());
    for (int I = 0; I < Zip.Entries().Count() && I < fuzz::MaxEntries; ++I) {
        TTorvaEntriesEntry& Entry = Zip.Entries().Items(I);
        const TSalvagedEntry& Told = Result.Entries[static_cast<size_t>(I)];
        FUZZ_CHECK(Told.Name == Entry.FileName());
        if (Told.Verdict == svRecovered) FUZZ_CHECK(CheckEntry(Entry).Verdict == cvPassed);
    }
    return 0;
}
