#include "ExtractAll.h"

#include "NameCodec.h"
#include "SafeExtract.h"
#include "Torva.h"

#include <algorithm>

int ExtractAllEntries(TTorvaEntries& Entries, const QString& Target) {
    TFolderWriter Folder(Target);
    int Skipped = 0;
    for (int i = 0; i < Entries.Count(); ++i) {
        TTorvaEntriesEntry& Entry = Entries.Items(i);
        if (Entry.ExternalAttributes() & 0x10) continue;
        std::string Stored = Entry.FileName();
        std::replace(Stored.begin(), Stored.end(), '/', '\\');
        const QString Name = DecodeName(Stored);
        const qsizetype Cut = std::max(Name.lastIndexOf(u'\\'), Name.lastIndexOf(u':'));
        const QString P = Name.left(Cut + 1);
        const QString N = Name.mid(Cut + 1);
        const auto Path = TFolderWriter::ResolveInside(P);
        if (!Path || N == u"." || N == u"..") {
            ++Skipped;
            continue;
        }
        const bool Done = N.isEmpty() ? Folder.MakeFolders(*Path) : Folder.ExtractEntry(Entry, *Path + QStringList{N});
        if (!Done) ++Skipped;
    }
    return Skipped;
}
