// Fuzz target: parse an archive held in memory, then extract and test every entry, and
// extract the first entries into a scratch folder as the front ends do (folders, links,
// modes and times): nothing may land outside the folder or carry a setuid, setgid or
// sticky bit.
#include "FolderExtraction.h"
#include "FuzzCommon.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Entries extracted into the folder per input: each one costs a few system calls.
constexpr int MaxOnDisk = 16;

// True when Path, and the target of a link at Path, lie inside Root (lexically, with the
// links on the way as they are on disk).
bool Inside(const fs::path& Root, const fs::path& Path) {
    const fs::path Real = fs::weakly_canonical(Path);
    const auto [End, Unused] = std::mismatch(Root.begin(), Root.end(), Real.begin(), Real.end());
    (void)Unused;
    return End == Root.end();
}

void ExtractIntoFolder(TTorvaEntries& Entries, int Count) {
    const char* Tmp = std::getenv("TMPDIR");
    std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/torva-fuzz-XXXXXX";
    if (!::mkdtemp(Template.data())) return;
    const fs::path Box = fs::canonical(Template);
    const fs::path Root = Box / "out";
    {
        ops::TExtractionFolder Folder(Root.string(), true);
        ops::TFolderExtraction Extraction(Folder, {.SetTimes = true, .SetModes = true, .OnExisting = {}});
        for (int I = 0; I < std::min(Count, MaxOnDisk); ++I) {
            TTorvaEntriesEntry& Entry = Entries.Items(I);
            std::string Reason;
            auto Parts = ops::ResolveInside(ops::ExtractName(Entry), Reason);
            if (!Parts || Parts->empty()) continue;
            ops::TEntryTarget Target;
            if (ops::KindOf(Entry) != ops::TEntryKind::Folder) {
                Target.File = Parts->back();
                Parts->pop_back();
            }
            Target.Folders = *Parts;
            try {
                Extraction.Add(Entry, Target);
            } catch (const Exception&) {}
        }
        Extraction.Finish({});
    }
    std::error_code Error;
    for (fs::recursive_directory_iterator It(Root, Error), End; !Error && It != End; It.increment(Error)) {
        struct stat St {};
        FUZZ_CHECK(::lstat(It->path().c_str(), &St) == 0);
        FUZZ_CHECK((St.st_mode & 07000) == 0);
        FUZZ_CHECK(Inside(Root, It->path()));
    }
    for (const auto& Item : fs::directory_iterator(Box)) FUZZ_CHECK(Item.path() == Root);
    fs::remove_all(Box, Error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTorva Zip;
    if (!fuzz::OpenFromMemory(Zip, Data, Size)) return 0;

    TTorvaEntries& Entries = Zip.Entries();
    const int Count = std::min(Entries.Count(), fuzz::MaxEntries);
    for (int I = 0; I < Count; ++I) {
        TTorvaEntriesEntry& Entry = Entries.Items(I);
        // What the host recorded: read from any bytes without failing.
        FUZZ_CHECK(UnixModeText(Entry.UnixMode()).size() == 10);
        (void)Entry.UnixTime();
        (void)Entry.UnicodePath();
        {
            TMemoryStream Framed;
            try {
                const int32_t Written = Entry.GetCompressedData(Framed);
                FUZZ_CHECK(Written == Framed.Size());
            } catch (const Exception&) {}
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
    ExtractIntoFolder(Entries, Count);
    return 0;
}
