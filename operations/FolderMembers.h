// Which entries a folder of the views holds, and the entries of a selection of list items:
// one rule for every command that works on folders (extracting, deleting). A folder is what
// the views show: the shown folder part of an entry's name (see ShownName) lies at or below
// it, letter case ignored.
#pragma once

#include "Torva.h"

#include <string>
#include <string_view>
#include <vector>

namespace ops {

struct TFolderMember {
    int Index;          // in the collection
    std::string Below;  // the shown name below the folder: "sub\b.txt", "sub\" for a folder entry
};

// The entries at or below Folder (shown form, UTF-8, ending with "\"; "" is the top, which
// holds every entry), in the collection's order.
std::vector<TFolderMember> EntriesInFolder(const TTorvaEntries& Entries, std::string_view Folder);

// One selected item of the file list.
struct TSelectedItem {
    bool IsFolder;        // a folder item; ".." is never one of them
    int Index;            // a file item's entry
    std::string Caption;  // the item's caption (UTF-8)
};

struct TSelectedEntry {
    int Index;
    std::string Target;  // the shown name below the list's folder: "b.txt", "docs\sub\c.txt"
};

// The entries of the items selected in the list that shows Folder: a file item's entry
// under its caption, a folder item's entries under Caption\ and their names below it. Each
// entry once, in the order of the items.
std::vector<TSelectedEntry> SelectedEntries(const TTorvaEntries& Entries, std::string_view Folder,
                                            const std::vector<TSelectedItem>& Items);

// The indexes of Selected, for Remove.
std::vector<int> IndexesOf(const std::vector<TSelectedEntry>& Selected);
std::vector<int> IndexesOf(const std::vector<TFolderMember>& Members);

}  // namespace ops
