#include "FolderExtraction.h"

namespace ops {

TExtractResult TFolderExtraction::Add(TTorvaEntriesEntry& Entry, const TEntryTarget& Target) {
    const TEntryKind Kind = KindOf(Entry);
    if (Kind == TEntryKind::Folder || Target.File.empty()) {
        std::vector<std::string> Parts = Target.Folders;
        if (!Target.File.empty()) Parts.push_back(Target.File);
        return FFolder.MakeFolder(Parts, Entry, ComponentWriter(Entry), FOptions);
    }
    if (Kind == TEntryKind::Link) {
        FLinks.push_back({&Entry, Target});
        return {};
    }
    return FFolder.Extract(Target, Entry, ComponentWriter(Entry), FOptions);
}

void TFolderExtraction::Finish(const TLinkReport& Report) {
    for (TLink& Link : FLinks) {
        TExtractResult Result;
        std::exception_ptr Error;
        try {
            Result = FFolder.MakeLink(Link.Target, *Link.Entry, ComponentWriter(*Link.Entry), FOptions);
        } catch (...) {
            Error = std::current_exception();
        }
        if (Report) Report(*Link.Entry, Result, Error);
    }
    FLinks.clear();
    FFolder.FinishFolders();
}

}  // namespace ops
