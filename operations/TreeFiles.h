// The files of a tree on disk that an add takes, with the names relative to the tree's parent.
#pragma once

#include <string>
#include <vector>

namespace ops {

struct TTreeFile {
    std::string Path;      // as found below the folder given: "docs/a/b.txt"
    std::string Relative;  // below the folder's parent, "/"-separated: "docs/a/b.txt" for the folder "docs"
};

struct TTreeListing {
    std::vector<TTreeFile> Files;  // sorted by Relative
    std::string Error;             // why the walk stopped early, "" when it did not
};

// The regular files at or below Folder, recursively, hidden ones included. A link to a file
// counts as the file it points to; links to folders are not walked into (the walk could
// loop); pipes, sockets and devices are left out.
TTreeListing FilesBelow(const std::string& Folder);

}  // namespace ops
