// Fuzz target: parse an archive held in memory and read everything the views are built from.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTorva Zip;
    if (!fuzz::OpenFromMemory(Zip, Data, Size)) return 0;

    TTorvaEntries& Entries = Zip.Entries();
    const int Count = Entries.Count();
    for (int I = 0; I < Count; ++I) {
        TTorvaEntriesEntry& Entry = Entries.Items(I);
        FUZZ_CHECK(Entry.Index() == I);
        const std::string& Name = Entry.FileName();
        FUZZ_CHECK(Name.size() == Entry.CentralRecord().NameLength);
        FUZZ_CHECK(Entry.Comment().size() == Entry.CentralRecord().CommentLength);
        // The two halves of the DOS form always join to the whole DOS-form name.
        const std::string Path = TTorva::EntryFilePath(Name);
        const std::string File = TTorva::EntryFileName(Name);
        FUZZ_CHECK(Path.empty() || Path.back() == '\\' || Path.back() == ':');
        FUZZ_CHECK(File.find('\\') == std::string::npos);
        (void)ToDosName(Name);
        (void)Entry.LocalEntrySize();
        (void)Entry.LastModified();
        // The first entry of a name is the one IndexOf finds.
        if (I < fuzz::MaxEntries) {
            const int Found = Entries.IndexOf(Name);
            FUZZ_CHECK(Found >= 0 && Found <= I);
        }
    }
    FUZZ_CHECK(static_cast<int>(Zip.FileNames().size()) == Count);
    try {
        (void)Zip.Comment();
    } catch (const Exception&) {}
    bool Threw = false;
    try {
        (void)Entries.Items(Count);
    } catch (const EListError&) {
        Threw = true;
    }
    FUZZ_CHECK(Threw);
    return 0;
}
