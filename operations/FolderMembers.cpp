/*
 * Entries are matched to a folder by comparing case-folded shown names, and what remains below the
 * folder is cut out by counting separators. SelectedEntries builds on EntriesInFolder: it turns a
 * selected folder into its members and merges them with the selected files, dropping repeats.
 * IndexesOf reduces either result to plain indexes in the same order.
 */
#include "FolderMembers.h"

#include "ShownNames.h"

#include <set>

namespace ops {

namespace {

size_t CountSeparators(std::string_view Folder) {
    size_t Count = 0;
    for (char C : Folder)
        if (C == '\\') ++Count;
    return Count;
}

// Folder without its first Count components (each ending with "\").
std::string DropComponents(const std::string& Folder, size_t Count) {
    size_t Pos = 0;
    for (size_t I = 0; I < Count && Pos != std::string::npos; ++I) {
        Pos = Folder.find('\\', Pos);
        if (Pos != std::string::npos) ++Pos;
    }
    // With too few components nothing is left: "a\b\" gives "b\" for a Count of 1 and "" for 3.
    return Pos == std::string::npos ? std::string() : Folder.substr(Pos);
}

}  // namespace

std::vector<TFolderMember> EntriesInFolder(const TTorvaEntries& Entries, std::string_view Folder) {
    const std::string Prefix = FoldCase(Folder);
    const size_t Depth = CountSeparators(Folder);
    std::vector<TFolderMember> Members;
    for (int I = 0; I < Entries.Count(); ++I) {
        const TShownName Name = ShownName(Entries.Items(I));
        // The final "\" of Folder keeps "docs2\" out of "docs\"; an empty Prefix matches every
        // entry.
        if (!FoldCase(Name.Folder).starts_with(Prefix)) continue;
        // Cut by depth, not by the length of Prefix, since folding may change how many bytes a
        // name takes. For Folder "Docs\" the depth is 1, so "docs\sub\" with "b.txt" gives
        // "sub\b.txt".
        Members.push_back({I, DropComponents(Name.Folder, Depth) + Name.File});
    }
    return Members;
}

std::vector<TSelectedEntry> SelectedEntries(const TTorvaEntries& Entries, std::string_view Folder,
                                            const std::vector<TSelectedItem>& Items) {
    std::vector<TSelectedEntry> Selected;
    std::set<int> Taken;
    auto Take = [&](int Index, std::string Target) {
        // An entry reached twice keeps the Target of the first item that named it; an index
        // outside the collection is skipped.
        if (Index >= 0 && Index < Entries.Count() && Taken.insert(Index).second)
            Selected.push_back({Index, std::move(Target)});
    };
    for (const TSelectedItem& Item : Items) {
        if (!Item.IsFolder) {
            Take(Item.Index, Item.Caption);
            continue;
        }
        if (Item.Caption == "..") continue;
        const std::string Inside = std::string(Folder) + Item.Caption + '\\';
        for (TFolderMember& Member : EntriesInFolder(Entries, Inside))
            Take(Member.Index, Item.Caption + '\\' + Member.Below);
    }
    return Selected;
}

std::vector<int> IndexesOf(const std::vector<TSelectedEntry>& Selected) {
    std::vector<int> Indexes;
    for (const auto& S : Selected) Indexes.push_back(S.Index);
    return Indexes;
}

std::vector<int> IndexesOf(const std::vector<TFolderMember>& Members) {
    std::vector<int> Indexes;
    for (const auto& M : Members) Indexes.push_back(M.Index);
    return Indexes;
}

}  // namespace ops
