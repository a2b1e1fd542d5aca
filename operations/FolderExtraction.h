// One extraction into a folder, entry by entry, in the order that keeps it inside the folder:
// files and folders as they come, symbolic links once every file is written (so that no
// entry goes through a link the archive made), then the folders' modes and times.
#pragma once

#include "EntryFacts.h"
#include "ExtractionFolder.h"

#include <exception>
#include <functional>
#include <vector>

namespace ops {

class TFolderExtraction {
public:
    // Told of each link at Finish: what came of it, or the error that stopped it (Error set;
    // Result says nothing then). An error it raises ends Finish.
    using TLinkReport =
        std::function<void(TTorvaEntriesEntry& Entry, const TExtractResult& Result, std::exception_ptr Error)>;

    TFolderExtraction(TExtractionFolder& Folder, TExtractOptions Options)
        : FFolder(Folder), FOptions(std::move(Options)) {}

    TExtractionFolder& Folder() { return FFolder; }

    // Entry at Target (Target.File empty: the folder Target.Folders). A folder entry makes its
    // folder, a file is written; a link waits for Finish and gives Extracted now. Raises what
    // TExtractionFolder raises.
    TExtractResult Add(TTorvaEntriesEntry& Entry, const TEntryTarget& Target);
    // Makes the links, then gives the folders their modes and times.
    void Finish(const TLinkReport& Report);

private:
    struct TLink {
        TTorvaEntriesEntry* Entry;
        TEntryTarget Target;
    };
    TExtractionFolder& FFolder;
    TExtractOptions FOptions;
    std::vector<TLink> FLinks;
};

}  // namespace ops
