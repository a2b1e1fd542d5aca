// Split archives read as one: finding the parts by their names, and joining them.
//
// zip -s writes parts "NAME.z01", "NAME.z02", ... and last "NAME.zip" (disk 0 is the first
// part); every offset in its directory counts from the start of the disk it names, and the
// first part begins with the 4-byte split marker 50 4B 07 08. 7-Zip's volumes are a plain
// byte split of one archive. The joined stream presents both as one ordinary archive.
#include "TorvaJoined.h"

#include "Torva.h"
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"
#include "internal/zip64.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace torva {

namespace {

bool IsFile(const std::string& Path) {
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool AllDigits(const std::string& Text) {
    return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

std::string Padded(uint64_t Number, size_t Width) {
    std::string Text = std::to_string(Number);
    if (Text.size() < Width) Text.insert(0, Width - Text.size(), '0');
    return Text;
}

std::string MissingMessage(size_t Part, const std::string& Name) {
    return "part " + std::to_string(Part) + " of the split archive is missing: " + Name;
}

// The file name part of Path (after its last "/").
std::string BaseName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The end record of the last part: the one nearest the end of the file within the reach of
// a comment. Its position, or -1.
template <typename TSource>
int64_t FindEndRecord(const TSource& File, int64_t Size, TEndOfCentralDir& End) {
    constexpr int64_t Fixed = TEndOfCentralDir::FixedSize;
    if (Size < Fixed) return -1;
    const int64_t Lowest = std::max<int64_t>(0, Size - Fixed - 0xFFFF);
    std::string Tail(static_cast<size_t>(Size - Lowest), '\0');
    Tail.resize(static_cast<size_t>(File.ReadAt(Lowest, Tail.data(), static_cast<int64_t>(Tail.size()))));
    for (int64_t P = static_cast<int64_t>(Tail.size()) - Fixed; P >= 0; --P) {
        if (std::memcmp(Tail.data() + P, "PK\x05\x06", 4) != 0) continue;
        End.Decode(reinterpret_cast<const uint8_t*>(Tail.data()) + P);
        return Lowest + P;
    }
    return -1;
}

// The disk number the end record of the file at Path names (the count of parts before it),
// or -1 when it has none.
int64_t LastDiskOf(const std::string& Path) {
    try {
        TFileStream File(Path, fmOpenRead);
        TEndOfCentralDir End;
        const int64_t At = FindEndRecord(File, File.Size(), End);
        if (At < 0) return -1;
        if (End.DiskNumber != 0xFFFF) return End.DiskNumber;
        // All ones: the Zip64 locator before the end record counts the disks.
        uint8_t Bytes[TZip64EndLocator::FixedSize];
        TZip64EndLocator Locator;
        if (At < 20 || File.ReadAt(At - 20, Bytes, sizeof Bytes) != sizeof Bytes) return 0;
        Locator.Decode(Bytes);
        return Locator.Signature == Zip64EndLocatorSignature && Locator.TotalDisks > 1 ? Locator.TotalDisks - 1 : 0;
    } catch (const Exception&) {
        return -1;
    }
}

// zip -s parts of Stem, whose last part is Last and whose part names use the letter Z ("z"
// or "Z").
TSplitParts ZipSplitParts(const std::string& Stem, const std::string& Last, char Z, int64_t HighestSeen) {
    TSplitParts Split;
    Split.Scheme = TSplitScheme::ZipSplit;
    const int64_t Disk = IsFile(Last) ? LastDiskOf(Last) : -1;
    const int64_t Before = Disk > 0 ? Disk : HighestSeen;
    for (int64_t N = 1; N <= Before; ++N) {
        const std::string Part = Stem + "." + Z + Padded(static_cast<uint64_t>(N), 2);
        if (!IsFile(Part) && Split.Missing.empty())
            Split.Missing = MissingMessage(static_cast<size_t>(N), BaseName(Part));
        Split.Parts.push_back(Part);
    }
    if (!IsFile(Last) && Split.Missing.empty())
        Split.Missing = MissingMessage(static_cast<size_t>(Before + 1), BaseName(Last));
    Split.Parts.push_back(Last);
    return Split;
}

}  // namespace

TSplitParts FindSplitParts(const std::string& Path) {
    const std::string Name = BaseName(Path);
    const size_t Dot = Name.rfind('.');
    if (Dot == std::string::npos || Dot == 0) return {};
    const std::string Stem = Path.substr(0, Path.size() - (Name.size() - Dot));
    const std::string Extension = Name.substr(Dot + 1);

    // "NAME.zNN": a part of zip -s before the last.
    if (Extension.size() >= 3 && (Extension[0] == 'z' || Extension[0] == 'Z') && AllDigits(Extension.substr(1))) {
        const char Z = Extension[0];
        std::string Last = Stem + (Z == 'Z' ? ".ZIP" : ".zip");
        if (!IsFile(Last) && IsFile(Stem + (Z == 'Z' ? ".zip" : ".ZIP"))) Last = Stem + (Z == 'Z' ? ".zip" : ".ZIP");
        int64_t Highest = std::stoll(Extension.substr(1).substr(0, 9));
        while (Highest < 999999 && IsFile(Stem + "." + Z + Padded(static_cast<uint64_t>(Highest + 1), 2))) ++Highest;
        return ZipSplitParts(Stem, Last, Z, Highest);
    }

    // "NAME.NNN": a volume of 7-Zip's plain split.
    if (Extension.size() >= 3 && Extension.size() <= 9 && AllDigits(Extension)) {
        const uint64_t Opened = std::stoull(Extension);
        const auto VolumeName = [&](uint64_t N) { return Stem + "." + Padded(N, 3); };
        TSplitParts Split;
        Split.Scheme = TSplitScheme::Volumes;
        uint64_t N = 1;
        for (; N < Opened || IsFile(VolumeName(N)); ++N) {
            if (!IsFile(VolumeName(N)) && Split.Missing.empty())
                Split.Missing = MissingMessage(static_cast<size_t>(N), BaseName(VolumeName(N)));
            Split.Parts.push_back(VolumeName(N));
        }
        // A gap with more volumes behind it names the first one missing.
        if (Split.Missing.empty() && IsFile(VolumeName(N + 1)))
            Split.Missing = MissingMessage(static_cast<size_t>(N), BaseName(VolumeName(N)));
        // A lone volume that holds a whole archive, or a file whose name only looks like a
        // volume's, opens as it is.
        const bool Alone = std::count_if(Split.Parts.begin(), Split.Parts.end(), IsFile) <= 1;
        if (Alone && LastDiskOf(Path) == 0) return {};
        if (Split.Parts.size() < 2 && Split.Missing.empty()) Split.Missing = MissingMessage(2, BaseName(VolumeName(2)));
        return Split;
    }

    // "NAME.zip" whose end record counts the disks before it. Without a first part beside
    // it (the usual archive) its tail is not read here.
    const bool Lower = IsFile(Stem + ".z01");
    if (!Lower && !IsFile(Stem + ".Z01")) return {};
    const int64_t Disk = LastDiskOf(Path);
    if (Disk <= 0) return {};
    const char Z = Lower ? 'z' : 'Z';
    return ZipSplitParts(Stem, Path, Z, Disk);
}

std::string SplitArchiveReadOnlyMessage(const std::string& Path, size_t Parts) {
    return "\"" + Path + "\" is a split archive of " + std::to_string(Parts) +
           " parts, read as one: it cannot be changed. Save it as one joined archive first "
           "(Save As, or torva-cli copy), and change that one";
}

namespace {

// zip -s parts: the data as it lies, without the split marker, then the directory and end
// records rebased onto the joined archive.
void JoinZipSplit(TJoinedStream& Joined, const std::vector<std::shared_ptr<TFileStream>>& Files,
                  const std::string& LastName) {
    // The parts end to end, marker and all, to read the directory wherever it lies.
    TJoinedStream Raw("");
    std::vector<int64_t> RawStart;
    for (const auto& File : Files) {
        RawStart.push_back(Raw.JoinedSize());
        Raw.AddFileRange(File, 0, File->Size());
    }
    const auto Disks = static_cast<uint32_t>(Files.size());
    uint8_t Marker[4] = {};
    const int64_t Skip = Raw.ReadAt(0, Marker, 4) == 4 &&
                                 (std::memcmp(Marker, "PK\x07\x08", 4) == 0 || std::memcmp(Marker, "PK00", 4) == 0)
                             ? 4
                             : 0;
    const auto Damaged = [&](const std::string& What) {
        return EZipError("The split archive " + LastName + " cannot be read: " + What);
    };
    // A position in the joined archive from a disk and an offset on it; -1 when impossible.
    const auto Joined64 = [&](uint64_t Disk, uint64_t Offset) -> int64_t {
        if (Disk >= Disks || Offset > static_cast<uint64_t>(Files[Disk]->Size())) return -1;
        return RawStart[Disk] + static_cast<int64_t>(Offset);
    };

    TEndOfCentralDir End;
    const std::shared_ptr<TFileStream>& LastFile = Files.back();
    const int64_t EndInLast = FindEndRecord(*LastFile, LastFile->Size(), End);
    if (EndInLast < 0) throw Damaged("its last part holds no end record");
    const int64_t EndAt = RawStart.back() + EndInLast;
    uint64_t DirectoryDisk = End.CentralDirDisk, DirectoryOffset = End.CentralDirOffset,
             DirectorySize = End.CentralDirSize, Count = End.EntriesTotal;
    int64_t DirectoryLimit = EndAt;
    // The Zip64 end record, when a locator lies right before the end record.
    uint8_t LocatorBytes[TZip64EndLocator::FixedSize];
    if (EndAt >= 20 && Raw.ReadAt(EndAt - 20, LocatorBytes, 20) == 20) {
        TZip64EndLocator Locator;
        Locator.Decode(LocatorBytes);
        if (Locator.Signature == Zip64EndLocatorSignature) {
            const int64_t At = Joined64(Locator.EndRecordDisk, Locator.EndRecordOffset);
            uint8_t Bytes[TZip64EndOfCentralDir::FixedSize];
            TZip64EndOfCentralDir Record;
            if (At < 0 || Raw.ReadAt(At, Bytes, sizeof Bytes) != sizeof Bytes)
                throw Damaged("its Zip64 end record is missing");
            Record.Decode(Bytes);
            if (Record.Signature != Zip64EndOfCentralDirSignature) throw Damaged("its Zip64 end record is damaged");
            DirectoryDisk = Record.CentralDirDisk;
            DirectoryOffset = Record.CentralDirOffset;
            DirectorySize = Record.CentralDirSize;
            Count = Record.EntriesTotal;
            DirectoryLimit = At;
        }
    }
    const int64_t Start = Joined64(DirectoryDisk, DirectoryOffset);
    if (Start < Skip || Start > DirectoryLimit || DirectorySize > static_cast<uint64_t>(DirectoryLimit - Start))
        throw Damaged("its central directory lies outside the parts");
    if (Count > DirectorySize / TCentralDirectoryFile::FixedSize) throw Damaged("its central directory is damaged");

    // The data: everything in front of the directory, the marker left out.
    for (size_t D = 0; D < Files.size(); ++D) {
        const int64_t From = std::max(RawStart[D], Skip), To = std::min(RawStart[D] + Files[D]->Size(), Start);
        if (To > From) Joined.AddFileRange(Files[D], From - RawStart[D], To - From);
    }
    const auto Rebased = [&](int64_t RawPosition) { return static_cast<uint64_t>(RawPosition - Skip); };

    std::string Directory(static_cast<size_t>(DirectorySize), '\0');
    if (Raw.ReadAt(Start, Directory.data(), static_cast<int64_t>(DirectorySize)) != static_cast<int64_t>(DirectorySize))
        throw Damaged("its central directory is cut short");
    std::string Rewritten;
    Rewritten.reserve(Directory.size() + 64);
    ByteReader R(Directory);
    uint64_t Records = 0;
    for (; Records < Count; ++Records) {
        const std::string_view Fixed = R.Bytes(TCentralDirectoryFile::FixedSize);
        if (!R.Ok()) throw Damaged("its central directory is cut short");
        TCentralDirectoryFile Record;
        Record.Decode(reinterpret_cast<const uint8_t*>(Fixed.data()));
        if (Record.Signature != CentralFileSignature)
            throw Damaged("record " + std::to_string(Records + 1) + " of its central directory has no signature");
        Record.Name = std::string(R.Bytes(Record.NameLength));
        Record.Extra = std::string(R.Bytes(Record.ExtraLength));
        Record.Comment = std::string(R.Bytes(Record.CommentLength));
        if (!R.Ok()) throw Damaged("its central directory is cut short");
        TZip64Values Values{Record.UnpackedSize, Record.PackedSize, Record.HeaderOffset, Record.DiskStart};
        if (ReadZip64Extra(Record.Extra, Values) == TZip64Extra::CutShort)
            throw Damaged("the Zip64 extra field of " + Record.Name + " is cut short");
        const int64_t Local = Joined64(Values.Disk, Values.Offset);
        // A record naming a disk or an offset that does not exist points behind the data,
        // where no local header is: the entry is listed and its reading fails.
        const uint64_t At = Local >= Skip && Local < Start ? Rebased(Local) : Rebased(Start);
        Record.DiskStart = 0;
        if (Record.HeaderOffset != 0xFFFFFFFF) Record.HeaderOffset = 0;
        AppendCentralHeader(Rewritten, Record, Values.Unpacked, Values.Packed, At);
    }
    TDirectoryEnd NewEnd;
    NewEnd.EntriesOnDisk = NewEnd.EntriesTotal = Records;
    NewEnd.DirectoryOffset = Rebased(Start);
    NewEnd.DirectorySize = Rewritten.size();
    std::string Comment(End.CommentLength, '\0');
    Comment.resize(static_cast<size_t>(LastFile->ReadAt(EndInLast + static_cast<int64_t>(TEndOfCentralDir::FixedSize),
                                                        Comment.data(), End.CommentLength)));
    AppendDirectoryEnd(Rewritten, NewEnd, Comment, false, static_cast<int64_t>(Rebased(Start) + NewEnd.DirectorySize));
    Joined.AddBytes(std::move(Rewritten));
}

}  // namespace

std::unique_ptr<TJoinedStream> OpenSplitArchive(const TSplitParts& Split) {
    if (!Split.Missing.empty()) throw EZipError(Split.Missing);
    if (Split.Parts.empty()) throw EZipError("Not a split archive");
    const std::string& Last = Split.Parts.back();
    auto Joined = std::make_unique<TJoinedStream>(SplitArchiveReadOnlyMessage(Last, Split.Parts.size()));
    Joined->PartNames = Split.Parts;
    std::vector<std::shared_ptr<TFileStream>> Files;
    for (const std::string& Part : Split.Parts) Files.push_back(std::make_shared<TFileStream>(Part, fmOpenRead));
    if (Split.Scheme == TSplitScheme::ZipSplit) {
        JoinZipSplit(*Joined, Files, BaseName(Last));
        return Joined;
    }
    for (const auto& File : Files) Joined->AddFileRange(File, 0, File->Size());
    // Volumes whose last one holds no end record: the next volume is missing.
    TEndOfCentralDir End;
    if (FindEndRecord(*Joined, Joined->JoinedSize(), End) < 0) {
        const std::string Dotted = BaseName(Last);
        const std::string Next = Dotted.substr(0, Dotted.rfind('.') + 1) + Padded(Split.Parts.size() + 1, 3);
        throw EZipError(MissingMessage(Split.Parts.size() + 1, Next));
    }
    return Joined;
}

const TJoinedStream* SplitArchiveOf(const TTorva& Archive) {
    const auto* Joined = dynamic_cast<const TJoinedStream*>(Archive.ZipStream());
    return Joined && !Joined->PartNames.empty() ? Joined : nullptr;
}

}  // namespace torva
