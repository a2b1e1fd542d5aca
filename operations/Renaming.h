// What a user means by renaming an entry or a folder of an archive, once for both front
// ends: the new stored names of the entries a rename moves, for TTorvaEntries::RenameBatch,
// which checks each name and makes the change. New names are made from the names as a
// person sees them (ShownNames.h), so a renamed entry reads as before but for what changed.
#pragma once

#include "Torva.h"

#include <string>
#include <string_view>
#include <vector>

namespace ops {

// The stored name of a file named File (shown form) in the folder the views show as Folder
// ("docs\a\", "" for the top): "docs/a/" followed by File.
std::string StoredNameIn(std::string_view Folder, std::string_view File);

// The renamings that move the folder the views show as Folder ("docs\a\", ending with "\")
// to NewFolder (the same form): every entry at or below Folder (EntriesInFolder) takes
// NewFolder and its shown name below Folder. EZipError for a folder moved into itself, or
// to a folder or file name that entries outside it have already (letter case ignored).
// Empty when NewFolder is Folder exactly.
std::vector<TTorvaEntries::TRenaming> FolderRenamings(const TTorvaEntries& Entries, std::string_view Folder,
                                                      std::string_view NewFolder);

// torva-cli's rename OLD NEW. OLD names an entry by its shown name ("/" between folders),
// or a folder when it ends in "/" or no entry has that name but entries lie below it; the
// exact name first, else ignoring letter case (and the separator for an entry). An entry
// takes NEW; a folder's entries take NEW (with its final "/" or without) and their shown
// names below OLD, refused as FolderRenamings refuses. Found is false when OLD names nothing.
struct TNamedRename {
    bool Found = true;
    bool Folder = false;
    std::vector<TTorvaEntries::TRenaming> Renamings;
};
TNamedRename NamedRenamings(const TTorvaEntries& Entries, const std::string& Old, const std::string& New);

}  // namespace ops
