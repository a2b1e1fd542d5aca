// The entry collection: an ordered list that owns its entries.
#include "Torva.h"
#include "internal/engine_internal.h"

TTorvaEntriesEntry::TTorvaEntriesEntry(TTorvaEntries& Collection) : FCollection(&Collection) {}

int TTorvaEntriesEntry::Index() const {
    for (int i = 0; i < FCollection->Count(); ++i)
        if (&FCollection->Items(i) == this) return i;
    return -1;
}

TTorvaEntries::TTorvaEntries(TTorva& Archive) : FArchive(&Archive) {}

TTorvaEntriesEntry& TTorvaEntries::Items(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListError(Index);
    return *FItems[static_cast<size_t>(Index)];
}

TTorvaEntriesEntry& TTorvaEntries::Add() {
    FOverlapping = -1;
    FItems.push_back(std::make_unique<TTorvaEntriesEntry>(*this));
    return *FItems.back();
}

void TTorvaEntries::Delete(int Index) {
    if (Index < 0 || Index >= Count()) RaiseListError(Index);
    FItems.erase(FItems.begin() + Index);
    FOverlapping = -1;
}

void TTorvaEntries::Clear() {
    FItems.clear();
    FOverlapping = -1;
}

const std::string& TTorvaEntriesEntry::FoldedName() const {
    if (!FFoldedName) FFoldedName = std::make_unique<std::string>(FoldCase(ToZipName(FileName())));
    return *FFoldedName;
}

namespace {

enum class TFoldedMatch { Same, Differs, Unknown };

// Whether Name, in the form IndexOf compares (ToZipName, case folded), is Folded, decided
// without making that form: for the usual name, ASCII without a backslash, a doubled slash or
// a drive in front, ToZipName keeps it as it is and folding lowers its ASCII letters. Unknown
// for the other names.
TFoldedMatch CompareFolded(std::string_view Name, std::string_view Folded) {
    const auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    if (Name.size() >= 3 && Name[1] == ':' && Name[2] == '/' && IsLetter(Name[0])) return TFoldedMatch::Unknown;
    bool Same = Name.size() == Folded.size();
    char Previous = 0;
    for (size_t i = 0; i < Name.size(); ++i) {
        const char C = Name[i];
        if (static_cast<uint8_t>(C) >= 0x80 || C == '\\' || (C == '/' && Previous == '/')) return TFoldedMatch::Unknown;
        if (Same && (C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C) != Folded[i]) Same = false;
        Previous = C;
    }
    return Same ? TFoldedMatch::Same : TFoldedMatch::Differs;
}

}  // namespace

int TTorvaEntries::IndexOf(const std::string& FileName) const {
    const std::string Wanted = FoldCase(ToZipName(FileName));
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TTorvaEntriesEntry& Item = *FItems[i];
        // A single look-up need not fold and keep every name.
        const TFoldedMatch Match = Item.FFoldedName ? TFoldedMatch::Unknown : CompareFolded(Item.FileName(), Wanted);
        if (Match == TFoldedMatch::Same || (Match == TFoldedMatch::Unknown && Item.FoldedName() == Wanted))
            return static_cast<int>(i);
    }
    return -1;
}
