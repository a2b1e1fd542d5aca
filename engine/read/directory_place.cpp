// Placing the central directory: the end record, the Zip64 end record and its locator, split
// archives, and archives whose offsets do not count the data in front of them.
#include "internal/directory_place.h"

#include "internal/engine_internal.h"

#include <cstring>

namespace torva {

namespace {

uint32_t SignatureAt(TStream& Stream, int64_t Position) {
    if (Position < 0) return 0;
    uint8_t B[4];
    if (ReadAtMost(Stream, Position, B, 4) != 4) return 0;
    return uint32_t{B[0]} | uint32_t{B[1]} << 8 | uint32_t{B[2]} << 16 | uint32_t{B[3]} << 24;
}

// The Zip64 end record at Position, when it is one and ends at or before Limit.
bool ReadZip64End(TStream& Stream, int64_t Position, int64_t Limit, TZip64EndOfCentralDir& Record) {
    constexpr auto Size = static_cast<int64_t>(TZip64EndOfCentralDir::FixedSize);
    if (Position < 0 || Position > Limit - Size) return false;
    uint8_t Bytes[TZip64EndOfCentralDir::FixedSize];
    if (ReadAtMost(Stream, Position, Bytes, Size) != Size) return false;
    Record.Decode(Bytes);
    return Record.Signature == Zip64EndOfCentralDirSignature;
}

}  // namespace

std::string SplitPartMessage(uint64_t Part) {
    return "part " + std::to_string(Part) + " of a split archive; join the parts first";
}

bool StartsAsSplitPart(TStream& Stream) {
    return SignatureAt(Stream, 0) == DataDescriptorSignature && SignatureAt(Stream, 4) == LocalFileSignature;
}

bool PlaceDirectory(TStream& Stream, int64_t EndAt, const TEndOfCentralDir& End, TDirectoryPlace& Place,
                    std::string& Error) {
    Place = {};
    // The 16- and 32-bit fields that say "see the Zip64 end record".
    const bool Markers = End.EntriesOnDisk == 0xFFFF || End.EntriesTotal == 0xFFFF ||
                         End.CentralDirSize == 0xFFFFFFFF || End.CentralDirOffset == 0xFFFFFFFF ||
                         End.DiskNumber == 0xFFFF || End.CentralDirDisk == 0xFFFF;
    uint64_t Offset = End.CentralDirOffset;
    uint64_t Size = End.CentralDirSize;
    uint64_t Count = End.EntriesOnDisk;
    uint64_t Disk = End.DiskNumber;
    int64_t Limit = EndAt;

    // A locator right before the end record, unless those bytes belong to the directory
    // itself (a name or comment that holds the same four bytes).
    const int64_t LocatorAt = EndAt - static_cast<int64_t>(TZip64EndLocator::FixedSize);
    uint8_t LocatorBytes[TZip64EndLocator::FixedSize];
    if (LocatorAt >= 0 && ReadAtMost(Stream, LocatorAt, LocatorBytes, sizeof LocatorBytes) == sizeof LocatorBytes) {
        TZip64EndLocator Locator;
        Locator.Decode(LocatorBytes);
        if (Locator.Signature == Zip64EndLocatorSignature &&
            (Markers || int64_t{End.CentralDirOffset} + End.CentralDirSize <= LocatorAt)) {
            if (Locator.TotalDisks > 1) {
                Error = SplitPartMessage(Locator.TotalDisks);
                return false;
            }
            // Where the locator says; else right before the locator (offsets shifted by data
            // in front of the archive, or a locator that lies; no extensible data).
            const int64_t Stored =
                Locator.EndRecordOffset > INT64_MAX ? -1 : static_cast<int64_t>(Locator.EndRecordOffset);
            const int64_t Adjacent = LocatorAt - static_cast<int64_t>(TZip64EndOfCentralDir::FixedSize);
            TZip64EndOfCentralDir Record;
            int64_t RecordAt = -1;
            if (ReadZip64End(Stream, Stored, LocatorAt, Record))
                RecordAt = Stored;
            else if (Adjacent != Stored && ReadZip64End(Stream, Adjacent, LocatorAt, Record))
                RecordAt = Adjacent;
            if (RecordAt >= 0) {
                Place.Zip64 = true;
                Place.Zip64End = Record;
                Place.Zip64At = RecordAt;
                Offset = Record.CentralDirOffset;
                Size = Record.CentralDirSize;
                Count = Record.EntriesOnDisk;
                Disk = Record.DiskNumber;
                Limit = RecordAt;
            } else if (Markers) {
                Error = "The Zip64 end record is missing or damaged";
                return false;
            }
            // Else a stray locator before a complete end record: the end record stands.
        }
    }

    // The last part of a split archive holds the end record; its disk number counts the parts
    // before it. (A directory disk other than 0 on disk 0 is a writer's slip: carried, as
    // other readers do.)
    if (Disk != 0 && Disk != 0xFFFF) {
        Error = SplitPartMessage(Disk + 1);
        return false;
    }
    const auto Room = static_cast<uint64_t>(Limit);
    Error = "The central directory is damaged";  // unless a place is found below
    // A size that overstates (more than lies between the directory's offset and the end
    // records) hides no record: where a directory record begins at the offset, the directory
    // runs up to the end records, and its records say how far they really go.
    if (Offset <= Room && Size > Room - Offset &&
        SignatureAt(Stream, static_cast<int64_t>(Offset)) == CentralFileSignature)
        Size = Room - Offset;
    if (Size > Room) return false;

    // The directory begins where its offset says, or, when no record begins there, where
    // it really lies: right before the end records. A positive difference is data put in
    // front of the archive without fixing its offsets; every stored offset moves by it.
    if (Size > 0 && (Offset > Room || SignatureAt(Stream, static_cast<int64_t>(Offset)) != CentralFileSignature)) {
        const uint64_t Real = Room - Size;
        if (Real > Offset && SignatureAt(Stream, static_cast<int64_t>(Real)) == CentralFileSignature) {
            Place.Shift = static_cast<int64_t>(Real - Offset);
            Offset = Real;
        }
    }
    if (Offset > Room) return false;
    Error.clear();
    const auto Start = static_cast<int64_t>(Offset);
    Place.Start = Start;
    Place.Size = static_cast<int64_t>(Size);
    Place.Count = Count;
    return true;
}

}  // namespace torva
