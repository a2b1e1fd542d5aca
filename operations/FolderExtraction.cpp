/*
 * Put sends each entry down one of three paths: folders are made at once, files are written at
 * once through a folder descriptor kept in the caller's cache, and links are queued under a mutex.
 * Add is Put with a fresh cache and a running index. Finish must come after every writing thread
 * is done: it goes through the queue without the lock, makes the links and then completes the
 * folders.
 */
#include "FolderExtraction.h"

#include <algorithm>

namespace ops {

TExtractResult TFolderExtraction::Add(TTorvaEntriesEntry& Entry, const TEntryTarget& Target) {
    TFolderCache Fresh;  // each entry's folders opened afresh
    return Put(FAdded++, Entry, Target, ComponentWriter(Entry), Fresh).value_or(TExtractResult());
}

std::optional<TExtractResult> TFolderExtraction::Put(size_t Index, TTorvaEntriesEntry& Entry,
                                                     const TEntryTarget& Target, const TDataWriter& Write,
                                                     TFolderCache& Cache) {
    const TEntryKind Kind = KindOf(Entry);
    if (Kind == TEntryKind::Folder || Target.File.empty()) {
        std::vector<std::string> Parts = Target.Folders;
        if (!Target.File.empty()) Parts.push_back(Target.File);
        return FFolder.MakeFolder(Parts, Entry, Write, FOptions);
    }
    if (Kind == TEntryKind::Link) {
        std::lock_guard<std::mutex> Guard(FLinksLock);
        // Entry is kept by address, so it must stay alive until Finish.
        FLinks.push_back({Index, &Entry, Target});
        return std::nullopt;
    }
    // FHas tells a fresh cache from one that holds the top folder: both have an empty FFolders,
    // but the fresh one has no descriptor.
    if (!Cache.FHas || Cache.FFolders != Target.Folders) {
        // Cleared first, so that an error from OpenFolders leaves no folder marked as held.
        Cache.FHas = false;
        try {
            Cache.FDir = FFolder.OpenFolders(Target.Folders);
        } catch (const EOutsideFolder& Error) {
            return TExtractResult{TOutcome::Outside, Error.what()};
        }
        Cache.FFolders = Target.Folders;
        Cache.FHas = true;
    }
    return FFolder.WriteFile(Cache.FDir.Get(), Target, Entry, Write, FOptions);
}

void TFolderExtraction::Finish(const TLinkReport& Report,
                               const std::function<TDataWriter(TTorvaEntriesEntry&)>& WriterFor) {
    std::sort(FLinks.begin(), FLinks.end(), [](const TLink& A, const TLink& B) { return A.Index < B.Index; });
    for (TLink& Link : FLinks) {
        TExtractResult Result;
        std::exception_ptr Error;
        try {
            const TDataWriter Write = WriterFor ? WriterFor(*Link.Entry) : ComponentWriter(*Link.Entry);
            Result = FFolder.MakeLink(Link.Target, *Link.Entry, Write, FOptions);
        } catch (...) {
            Error = std::current_exception();
        }
        if (Report) Report(*Link.Entry, Result, Error);
    }
    FLinks.clear();
    // Comes after the links, because creating a link changes the time of the folder it lies in.
    FFolder.FinishFolders();
}

}  // namespace ops
