// The entry collection: an ordered list that owns its entries.
#include "Torva.h"
#include "internal/EngineInternal.h"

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
    if (!FFoldedNameValid) {
        FFoldedName = FoldCase(ToZipName(FileName()));
        FFoldedNameValid = true;
    }
    return FFoldedName;
}

int TTorvaEntries::IndexOf(const std::string& FileName) const {
    const std::string Wanted = FoldCase(ToZipName(FileName));
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FoldedName() == Wanted) return static_cast<int>(i);
    return -1;
}
