// Fuzz target: parse an archive held in memory, rewrite it with SaveToStream, and open the
// result again: it must list the same names and give the same data, and rewriting the
// rewritten archive must give the same bytes.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTorva Zip;
    if (!fuzz::OpenFromMemory(Zip, Data, Size)) return 0;

    TMemoryStream Out;
    try {
        Zip.SaveToStream(Out);
    } catch (const Exception& E) {
        FUZZ_CHECK(E.what()[0] != '\0');
        return 0;  // refused, with a clear error: an entry the rewrite cannot copy
    }
    const std::string Rewritten = Out.Bytes();

    TTorva Again;
    const bool Reopened =
        fuzz::OpenFromMemory(Again, reinterpret_cast<const uint8_t*>(Rewritten.data()), Rewritten.size());
    if (!Reopened) {
        // Only an end record beyond the search's reach may hide: the rewrite drops bytes in
        // front of the records, and a smaller file is searched less far back (a comment of
        // more than 256 bytes is found only in files of 1024 bytes or more).
        const int64_t S = static_cast<int64_t>(Rewritten.size());
        const int64_t Distance = S - 22 - Zip.NewEndOfCentralDirOffset();
        const bool Reachable = Distance <= 256 || (S >= 1024 && Distance <= 1280) || (S >= 65536 && Distance <= 66560);
        FUZZ_CHECK(!Reachable);
        return 0;
    }
    FUZZ_CHECK(fuzz::EntryNames(Again) == fuzz::EntryNames(Zip));

    const int Count = std::min(Zip.Entries().Count(), fuzz::MaxEntries);
    for (int I = 0; I < Count; ++I) {
        TTorvaEntriesEntry& Before = Zip.Entries().Items(I);
        TTorvaEntriesEntry& After = Again.Entries().Items(I);
        FUZZ_CHECK(Before.Crc() == After.Crc());
        FUZZ_CHECK(Before.PackedSize() == After.PackedSize());
        FUZZ_CHECK(Before.UnpackedSize() == After.UnpackedSize());
        std::string A, B;
        const bool OkA = fuzz::ExtractToMemory(Before, A);
        const bool OkB = fuzz::ExtractToMemory(After, B);
        FUZZ_CHECK(OkA == OkB);
        FUZZ_CHECK(A == B);
    }

    TMemoryStream Twice;
    Again.SaveToStream(Twice);
    FUZZ_CHECK(Twice.Bytes() == Rewritten);
    return 0;
}
