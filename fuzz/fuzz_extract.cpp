// Fuzz target: parse an archive held in memory, then extract and test every entry.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTorva Zip;
    if (!fuzz::OpenFromMemory(Zip, Data, Size)) return 0;

    TTorvaEntries& Entries = Zip.Entries();
    const int Count = std::min(Entries.Count(), fuzz::MaxEntries);
    for (int I = 0; I < Count; ++I) {
        TTorvaEntriesEntry& Entry = Entries.Items(I);
        {
            TMemoryStream Framed;
            try {
                const int32_t Written = Entry.GetCompressedData(Framed);
                FUZZ_CHECK(Written == Framed.Size());
            } catch (const Exception&) {
            }
        }
        std::string Out;
        const bool Extracted = fuzz::ExtractToMemory(Entry, Out);
        if (Extracted) {
            // All or nothing: the entry's whole data, or no byte when the data ended early.
            FUZZ_CHECK(Out.empty() || Out.size() == Entry.UnpackedSize());
        }
        // Test only a few entries per input: each one goes through a temporary file.
        if (I < 4) {
            bool Passed = false;
            bool TestThrew = false;
            try {
                Passed = Entry.Test();
            } catch (const Exception&) {
                TestThrew = true;
            }
            if (Entry.Encrypted()) {
                FUZZ_CHECK(Passed && !TestThrew);
            } else if (Extracted) {
                FUZZ_CHECK(!TestThrew);
                FUZZ_CHECK(Passed == (TTorvaEntries::CalculateCRCFromString(Out) == Entry.Crc()));
            } else {
                FUZZ_CHECK(TestThrew);
            }
        }
    }
    return 0;
}
