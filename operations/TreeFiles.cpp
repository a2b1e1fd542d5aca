/*
 * Walks a folder on disk and lists what it finds under names relative to the folder's parent,
 * sorted by those names.
 */
#include "TreeFiles.h"

#include <algorithm>
#include <filesystem>

namespace ops {

namespace fs = std::filesystem;

TTreeListing FilesBelow(const std::string& Folder, TTreeWalk Walk) {
    TTreeListing Listing;
    fs::path Top = fs::path(Folder).lexically_normal();
    if (!Top.has_filename()) Top = Top.parent_path();  // "docs/" names the folder "docs"
    const fs::path Base = fs::absolute(Top).parent_path();
    // fs::absolute asks for the working folder each time; it is asked once.
    const fs::path Here = fs::current_path();
    const auto Take = [&](const fs::path& Found, TTreeFile::TKind Kind) {
        Listing.Files.push_back({Found.string(),
                                 (Found.is_absolute() ? Found : Here / Found).lexically_relative(Base).generic_string(),
                                 Kind});
    };
    if (Walk.Folders) Take(Top, TTreeFile::Folder);
    // Without the option to follow directory links, the walk doesn't descend into them. A folder
    // that can't be read sets Error and ends the walk, keeping what was found so far.
    std::error_code Error;
    fs::recursive_directory_iterator It(Folder, fs::directory_options::none, Error), End;
    for (; !Error && It != End; It.increment(Error)) {
        // Kept apart from Error, so an entry whose type can't be read is left out without stopping
        // the walk.
        std::error_code TypeError;
        // Links are tested first because is_regular_file looks at the link's target.
        if (Walk.Links && It->is_symlink(TypeError))
            Take(It->path(), TTreeFile::Link);
        else if (It->is_regular_file(TypeError))
            Take(It->path(), TTreeFile::File);
        else if (Walk.Folders && It->is_directory(TypeError) && !It->is_symlink(TypeError))
            Take(It->path(), TTreeFile::Folder);
    }
    if (Error) Listing.Error = Error.message();
    // Directory order is unspecified; sorting makes it repeatable and puts "docs" before "docs/a".
    std::sort(Listing.Files.begin(), Listing.Files.end(),
              [](const TTreeFile& A, const TTreeFile& B) { return A.Relative < B.Relative; });
    return Listing;
}

}  // namespace ops
