// The files of a tree on disk that an add takes, with the names relative to the tree's parent.
#pragma once

#include <string>
#include <vector>

namespace ops {

struct TTreeFile {
    enum TKind { File, Folder, Link };
    std::string Path;      // as found below the folder given: "docs/a/b.txt"
    std::string Relative;  // below the folder's parent, "/"-separated: "docs/a/b.txt" for the folder "docs"
    TKind Kind = File;
};

// What a walk takes besides regular files.
struct TTreeWalk {
    bool Folders = false;  // every folder, the one given and empty ones included
    bool Links = false;    // symbolic links as themselves, not as what they point to
};

struct TTreeListing {
    std::vector<TTreeFile> Files;  // sorted by Relative
    std::string Error;             // why the walk stopped early, "" when it did not
};

// The regular files at or below Folder, recursively, hidden ones included, and what Walk
// asks for. Unless Walk takes links, a link to a file counts as the file it points to; links
// to folders are never walked into (the walk could loop); pipes, sockets and devices are
// left out.
TTreeListing FilesBelow(const std::string& Folder, TTreeWalk Walk = {});

}  // namespace ops
