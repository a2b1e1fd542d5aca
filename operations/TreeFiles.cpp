#include "TreeFiles.h"

#include <algorithm>
#include <filesystem>

namespace ops {

namespace fs = std::filesystem;

TTreeListing FilesBelow(const std::string& Folder)
{
    TTreeListing Listing;
    fs::path Top = fs::path(Folder).lexically_normal();
    if (!Top.has_filename()) Top = Top.parent_path();  // "docs/" names the folder "docs"
    const fs::path Base = fs::absolute(Top).parent_path();
    std::error_code Error;
    fs::recursive_directory_iterator It(Folder, fs::directory_options::none, Error), End;
    for (; !Error && It != End; It.increment(Error)) {
        std::error_code TypeError;
        if (!It->is_regular_file(TypeError)) continue;
        const fs::path& Found = It->path();
        Listing.Files.push_back({Found.string(), fs::absolute(Found).lexically_relative(Base).generic_string()});
    }
    if (Error) Listing.Error = Error.message();
    std::sort(Listing.Files.begin(), Listing.Files.end(),
              [](const TTreeFile& A, const TTreeFile& B) { return A.Relative < B.Relative; });
    return Listing;
}

}  // namespace ops
