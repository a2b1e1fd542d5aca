#include "ExtractAll.h"

#include "Cancelled.h"
#include "NameCodec.h"
#include "ShownNames.h"
#include "Torva.h"

void ExtractShown(ops::TExtractionFolder& Folder, TTorvaEntriesEntry& Entry, const std::string& ShownPath,
                  TExtractReport& Report) {
    // Qt writes file names in UTF-8, so the shown name is the file-system name as it stands.
    const std::string File = TTorva::EntryFileName(ShownPath);
    std::string Reason;
    auto Folders = ops::ResolveInside(TTorva::EntryFilePath(ShownPath), Reason);
    if (!Folders || File == "." || File == "..") {
        Report.AddOutside();
        return;
    }
    const QString Name = DecodeName(Entry.FileName());
    if (File.empty() || Entry.IsDirectory()) {
        if (!File.empty()) Folders->push_back(File);
        Report.Add(Folder.MakeFolders(*Folders), Name);
        return;
    }
    // An entry the engine cannot read is reported with the others at the end; the rest goes on.
    try {
        Report.Add(Folder.Extract({*Folders, File}, Entry, ops::ComponentWriter(Entry)), Name);
    } catch (const ECancelled&) {
        throw;  // Cancel ends the whole extraction
    } catch (const std::exception& Error) {
        Report.AddFailed(Name, QString::fromUtf8(Error.what()));
    }
}

void ExtractAllEntries(TTorvaEntries& Entries, const std::string& Target, TExtractReport& Report) {
    ops::TExtractionFolder Folder(Target, false);
    for (int i = 0; i < Entries.Count(); ++i) {
        TTorvaEntriesEntry& Entry = Entries.Items(i);
        if (Entry.ExternalAttributes() & 0x10) continue;
        const ops::TShownName Shown = ops::ShownName(Entry.FileName());
        ExtractShown(Folder, Entry, Shown.Folder + Shown.File, Report);
    }
}
