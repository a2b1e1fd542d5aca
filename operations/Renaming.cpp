/*
 * Works out new stored names for the entries a rename touches, without changing the collection.
 * FolderRenamings takes its members from EntriesInFolder, NamedRenamings finds them itself by
 * trying looser matches in turn, and both hand a folder's members to MoveFolder, which refuses
 * clashes and puts the new prefix before what remains of each name. Folder prefixes end in "/"
 * there, so that a starts_with test respects the borders between folders.
 */
#include "Renaming.h"

#include "FolderMembers.h"
#include "ShownNames.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace ops {

namespace {

std::string WithSlashes(std::string_view Name) {
    std::string Result(Name);
    std::replace(Result.begin(), Result.end(), '\\', '/');
    return Result;
}

// Name with exactly one "/" at its end.
std::string AsFolder(std::string_view Name) {
    while (!Name.empty() && Name.back() == '/') Name.remove_suffix(1);
    return std::string(Name) + '/';
}

struct TMember {
    int Index;
    std::string Below;  // the shown name below the folder, "/" between folders
};

// The renamings that move Members from the folder OldPrefix to NewPrefix (both ending in
// "/", "/" between folders); Shown is the folder as the user named it, for messages.
std::vector<TTorvaEntries::TRenaming> MoveFolder(const TTorvaEntries& Entries, const std::vector<TMember>& Members,
                                                 const std::string& OldPrefix, const std::string& NewPrefix,
                                                 std::string_view Shown, std::string_view NewShown) {
    // Only the exact same text counts as no change: "docs/" to "Docs/" goes on, as a change of
    // letter case is a real rename.
    if (OldPrefix == NewPrefix) return {};
    const std::string FoldOld = FoldCase(OldPrefix), FoldNew = FoldCase(NewPrefix);
    const std::string Refused =
        "Cannot rename the folder \"" + std::string(Shown) + "\" to \"" + std::string(NewShown) + "\"";
    // Equal folded prefixes pass, for a change of case. "a/" to "a/b/" is refused, while "a/" to
    // "ab/" is not, thanks to the final "/".
    if (FoldNew != FoldOld && FoldNew.starts_with(FoldOld)) throw EZipError(Refused + ": it would lie inside itself");
    // Entries that stay where they are may not lie in the new folder, nor have its name.
    std::unordered_set<int> Moving;
    // The members are left out of the clash test below, or a change of case would clash with the
    // folder's own entries.
    for (const TMember& M : Members) Moving.insert(M.Index);
    // FoldNew without its final "/": "docs/" gives "docs", the name a file in its place would
    // have.
    const std::string_view FileName = std::string_view(FoldNew).substr(0, FoldNew.size() - 1);
    for (int I = 0; I < Entries.Count(); ++I) {
        if (Moving.count(I)) continue;
        const std::string Other = FoldCase(ToZipName(WithSlashes(ShownEntryName(Entries.Items(I)))));
        if (Other.starts_with(FoldNew)) throw EZipError(Refused + ": a folder of that name exists");
        if (Other == FileName) throw EZipError(Refused + ": a file of that name exists");
    }
    std::vector<TTorvaEntries::TRenaming> Renamings;
    Renamings.reserve(Members.size());
    for (const TMember& M : Members) Renamings.push_back({M.Index, NewPrefix + M.Below});
    return Renamings;
}

// Where Name's first Parts folders end (after the Parts-th "/"), or npos.
size_t AfterFolders(std::string_view Name, size_t Parts) {
    size_t Pos = 0;
    for (size_t I = 0; I < Parts; ++I) {
        // For "a/b/c.txt" and 2 Parts the searches stop at 1 and 3, and Pos ends at 4, where
        // "c.txt" starts.
        Pos = Name.find('/', Pos);
        if (Pos == std::string_view::npos) return Pos;
        ++Pos;
    }
    return Pos;
}

}  // namespace

std::string StoredNameIn(std::string_view Folder, std::string_view File) {
    // Only Folder is converted; a "\" within File stays part of the file's name.
    return WithSlashes(Folder) + std::string(File);
}

std::vector<TTorvaEntries::TRenaming> FolderRenamings(const TTorvaEntries& Entries, std::string_view Folder,
                                                      std::string_view NewFolder) {
    std::vector<TMember> Members;
    for (TFolderMember& M : EntriesInFolder(Entries, Folder)) Members.push_back({M.Index, WithSlashes(M.Below)});
    const auto Trimmed = [](std::string_view F) { return F.substr(0, F.size() - (F.ends_with('\\') ? 1 : 0)); };
    return MoveFolder(Entries, Members, AsFolder(WithSlashes(Folder)), AsFolder(WithSlashes(NewFolder)),
                      Trimmed(Folder), Trimmed(NewFolder));
}

TNamedRename NamedRenamings(const TTorvaEntries& Entries, const std::string& Old, const std::string& New) {
    std::vector<std::string> Shown;
    Shown.reserve(static_cast<size_t>(Entries.Count()));
    for (int I = 0; I < Entries.Count(); ++I) Shown.push_back(ShownEntryName(Entries.Items(I)));
    const bool AsNamedFolder = Old.ends_with('/');
    // A final "/" in Old can only mean a folder. Otherwise the first entry of exactly that name
    // wins, even when entries lie below it too, and takes New as it stands.
    if (!AsNamedFolder)
        for (int I = 0; I < Entries.Count(); ++I)
            if (Shown[static_cast<size_t>(I)] == Old) return {true, false, {{I, New}}};

    const std::string OldPrefix = AsFolder(Old), NewPrefix = AsFolder(New);
    const auto Move = [&](std::vector<TMember> Members) {
        return TNamedRename{true, true, MoveFolder(Entries, Members, OldPrefix, NewPrefix, OldPrefix, NewPrefix)};
    };
    std::vector<TMember> Members;
    for (int I = 0; I < Entries.Count(); ++I)
        if (const std::string& S = Shown[static_cast<size_t>(I)]; S.starts_with(OldPrefix))
            Members.push_back({I, S.substr(OldPrefix.size())});
    // Exact matches end the search: with "docs/a" and "Docs/b", Old "docs" moves only the first.
    // Members is empty whenever the code goes on from here, so the last loop can fill it again.
    if (!Members.empty()) return Move(std::move(Members));

    if (!AsNamedFolder) {
        const std::string Wanted = FoldCase(ToZipName(Old));
        for (int I = 0; I < Entries.Count(); ++I)
            if (FoldCase(ToZipName(Shown[static_cast<size_t>(I)])) == Wanted) return {true, false, {{I, New}}};
    }
    // The cut is found by counting folders, as texts equal but for case may differ in length.
    // "Docs/Sub/" has 2, so "docs/sub/x.txt" is cut at 9 and keeps "x.txt"; a name with fewer
    // folders gives npos and is passed over.
    const size_t Parts = static_cast<size_t>(std::count(OldPrefix.begin(), OldPrefix.end(), '/'));
    for (int I = 0; I < Entries.Count(); ++I) {
        const std::string& S = Shown[static_cast<size_t>(I)];
        const size_t Cut = AfterFolders(S, Parts);
        if (Cut != std::string::npos && SameTextIgnoringCase(std::string_view(S).substr(0, Cut), OldPrefix))
            Members.push_back({I, S.substr(Cut)});
    }
    if (!Members.empty()) return Move(std::move(Members));
    return {false, false, {}};
}

}  // namespace ops
