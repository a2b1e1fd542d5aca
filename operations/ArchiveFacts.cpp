/*
 * Sums up an open archive by one pass over its central directory records, without unpacking any
 * entry. The file name, size and part count are set first, so they are there even when the data is
 * not a ZIP archive; the rest needs a directory. The pass keeps running totals and counts names in
 * sorted maps, and the extra field of each entry can change its method and encryption before they
 * are counted. The ratio, the sorted lists and the comment are worked out after it.
 */
#include "ArchiveFacts.h"

#include "TorvaJoined.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace ops {

namespace {

// The blocks of an extra field, by their header IDs.
template <typename TVisit>
void EachExtraBlock(const std::string& Extra, TVisit Visit) {
    size_t Pos = 0;
    while (Pos + 4 <= Extra.size()) {
        // ID and length are little-endian 16-bit values in a four-byte header; each byte goes
        // through uint8_t because a signed char would spread its sign bit over the result.
        const unsigned Id = uint8_t(Extra[Pos]) | uint8_t(Extra[Pos + 1]) << 8;
        const size_t Length = uint8_t(Extra[Pos + 2]) | uint8_t(Extra[Pos + 3]) << 8;
        // A block that claims more bytes than are left ends the walk, so Visit gets complete
        // blocks only; blocks before it have been visited already.
        if (Pos + 4 + Length > Extra.size()) return;
        Visit(Id, std::string_view(Extra).substr(Pos + 4, Length));
        Pos += 4 + Length;
    }
}

std::vector<std::pair<std::string, uint64_t>> MostUsedFirst(const std::map<std::string, uint64_t>& Counts) {
    std::vector<std::pair<std::string, uint64_t>> List(Counts.begin(), Counts.end());
    // The map hands over its names in alphabetical order and the stable sort keeps that order
    // among equal counts, so the result is the same on each run.
    std::stable_sort(List.begin(), List.end(), [](const auto& A, const auto& B) { return A.second > B.second; });
    return List;
}

int64_t FileSizeOf(const std::string& Path) {
    struct stat St {};
    // A file that stat cannot reach adds 0 to the sum instead of raising an error.
    return ::stat(Path.c_str(), &St) == 0 ? static_cast<int64_t>(St.st_size) : 0;
}

}  // namespace

std::string HostSystemName(uint8_t Host) {
    static const char* const Names[] = {"MS-DOS",       "Amiga", "OpenVMS",   "Unix",          "VM/CMS",
                                        "Atari ST",     "OS/2",  "Macintosh", "Z-System",      "CP/M",
                                        "Windows NTFS", "MVS",   "VSE",       "Acorn RISC OS", "VFAT",
                                        "MVS",          "BeOS",  "Tandem",    "OS/400",        "macOS"};
    if (Host < std::size(Names)) return Names[Host];
    return "host " + std::to_string(Host);
}

TArchiveFacts FactsOf(TTorva& Archive) {
    TArchiveFacts F;
    F.FileName = Archive.FileName();
    if (const TJoinedStream* Joined = torva::SplitArchiveOf(Archive)) {
        F.Parts = Joined->PartNames.size();
        for (const std::string& Part : Joined->PartNames) F.FileSize += FileSizeOf(Part);
    } else if (Archive.ZipStream()) {
        F.FileSize = Archive.ZipStream()->Size();
    }
    if (!Archive.IsZipFile()) return F;
    TTorvaEntries& Entries = Archive.Entries();
    std::map<std::string, uint64_t> Methods, Writers;
    std::map<std::string, bool> Encryptions;
    // Starting from the central directory makes an archive without entries report what lies in
    // front of that directory.
    int64_t FirstRecord = Archive.CentralDirOffset();
    F.Zip64 = Archive.HasZip64End();
    for (int I = 0; I < Entries.Count(); ++I) {
        const TTorvaEntriesEntry& E = Entries.Items(I);
        const TCentralDirectoryFile& C = E.CentralRecord();
        ++F.Entries;
        ++(E.IsDirectory() ? F.Folders : F.Files);
        F.Unpacked += E.UnpackedSize();
        F.Packed += E.PackedSize();
        FirstRecord = std::min(FirstRecord, static_cast<int64_t>(E.LocalOffset()));
        uint16_t Method = C.Method;
        std::string Encryption = (C.Flags & 1) ? ((C.Flags & 0x40) ? "strong encryption" : "ZipCrypto") : "";
        EachExtraBlock(C.Extra, [&](unsigned Id, std::string_view Data) {
            if (Id == 0x0001) F.Zip64 = true;
            // WinZip AES: vendor version, "AE", strength (1-3: 128, 192, 256 bits), method.
            if (Id == 0x9901 && C.Method == 99 && Data.size() >= 7) {
                const int Strength = uint8_t(Data[4]);
                // Strength 3 gives 64 + 64 * 3 = 256, so "WinZip AES-256"; a strength outside 1 to
                // 3 leaves the number off.
                Encryption =
                    "WinZip AES" +
                    std::string(Strength >= 1 && Strength <= 3 ? "-" + std::to_string(64 + 64 * Strength) : "");
                Method = static_cast<uint16_t>(uint8_t(Data[5]) | uint8_t(Data[6]) << 8);
            }
        });
        if (C.Method == 99 && Encryption.empty()) Encryption = "WinZip AES";
        const std::string Name = CompressionMethodName(Method);
        ++Methods[Name.empty() ? "method " + std::to_string(Method) : Name];
        if (!Encryption.empty()) {
            ++F.Encrypted;
            Encryptions[Encryption] = true;
        }
        const uint8_t Version = static_cast<uint8_t>(C.VersionMadeBy & 0xFF);
        // The low byte holds the version times ten: 63 becomes "6.3".
        ++Writers[HostSystemName(E.HostSystem()) + ", ZIP " + std::to_string(Version / 10) + "." +
                  std::to_string(Version % 10)];
        const TDateTime When = E.LastModified();
        if (When != 0) {
            // The strict comparison keeps the first entry in directory order when several share
            // the same time.
            if (!F.Oldest || When < *F.Oldest) {
                F.Oldest = When;
                F.OldestName = E.FileName();
            }
            if (!F.Newest || When > *F.Newest) {
                F.Newest = When;
                F.NewestName = E.FileName();
            }
        }
    }
    if (F.Unpacked > 0) {
        const double Saved = 100.0 - 100.0 * static_cast<double>(F.Packed) / static_cast<double>(F.Unpacked);
        // The cast cuts towards zero, so the half is added away from zero: 1016 packed bytes for
        // 1000 unpacked save -1.6 percent, which becomes -2.1 and then -2.
        F.Ratio = static_cast<int>(Saved < 0 ? Saved - 0.5 : Saved + 0.5);
    }
    F.Methods = MostUsedFirst(Methods);
    F.Writers = MostUsedFirst(Writers);
    for (const auto& [Name, Used] : Encryptions) F.Encryptions.push_back(Name);
    F.OffsetShift = Archive.OffsetShift();
    F.DataInFront = std::max<int64_t>(FirstRecord, 0);
    const TStringList& Lines = Archive.Comment();
    for (size_t I = 0; I < Lines.size(); ++I) F.Comment += (I ? "\n" : "") + Lines[I];
    return F;
}

}  // namespace ops
