// One extraction into a folder, entry by entry, in the order that keeps it inside the folder:
// files and folders as they come (on one thread or several), symbolic links once every file
// is written (so that no entry goes through a link the archive made), then the folders'
// modes and times. The window and torva-cli both extract through it.
#pragma once

#include "EntryFacts.h"
#include "ExtractionFolder.h"

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ops {

// What a thread of an extraction keeps from one entry to the next: the folder it wrote into
// last (the next entry usually lies in the same folder). Folders are only ever created in an
// extraction, never removed or replaced, so a folder opened once stays the folder of that path.
class TFolderCache {
    friend class TFolderExtraction;
    bool FHas = false;
    std::vector<std::string> FFolders;
    TUniqueFd FDir;
};

class TFolderExtraction {
public:
    // Told of each link at Finish: what came of it, or the error that stopped it (Error set;
    // Result says nothing then). An error it raises ends Finish.
    using TLinkReport =
        std::function<void(TTorvaEntriesEntry& Entry, const TExtractResult& Result, std::exception_ptr Error)>;

    TFolderExtraction(TExtractionFolder& Folder, TExtractOptions Options)
        : FFolder(Folder), FOptions(std::move(Options)) {}

    TExtractionFolder& Folder() { return FFolder; }

    // Entry at Target (Target.File empty: the folder Target.Folders), its data through the
    // component's own extraction. A folder entry makes its folder, a file is written; a link
    // waits for Finish and gives Extracted now. Raises what TExtractionFolder raises.
    TExtractResult Add(TTorvaEntriesEntry& Entry, const TEntryTarget& Target);
    // The same for a caller that writes the entries on several threads: a file or a folder
    // entry is written now with Write, from any thread, each thread with a cache of its own;
    // a link is kept for Finish (none then), which makes the links in the order of Index.
    std::optional<TExtractResult> Put(size_t Index, TTorvaEntriesEntry& Entry, const TEntryTarget& Target,
                                      const TDataWriter& Write, TFolderCache& Cache);
    // Makes the links, each with the data WriterFor gives for it (the component's own
    // extraction when WriterFor is empty), then gives the folders their modes and times.
    void Finish(const TLinkReport& Report, const std::function<TDataWriter(TTorvaEntriesEntry&)>& WriterFor = {});

private:
    struct TLink {
        size_t Index;
        TTorvaEntriesEntry* Entry;
        TEntryTarget Target;
    };
    TExtractionFolder& FFolder;
    TExtractOptions FOptions;
    size_t FAdded = 0;  // the index of Add's next entry
    std::mutex FLinksLock;
    std::vector<TLink> FLinks;
};

}  // namespace ops
