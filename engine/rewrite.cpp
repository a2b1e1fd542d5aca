// Rewriting the open archive compactly into another stream, and writing an empty archive.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"

namespace {

// A descriptor whose CRC-32 equals the descriptor signature reads back as a signed one; the
// rewrite writes such a descriptor signed, so that it reads back with the same values.
bool WritesSigned(const TLocalFile& Record) {
    return Record.SignedDescriptor || Record.Crc == DataDescriptorSignature;
}

uint32_t DescriptorSize(const TLocalFile& Record) {
    if (!(Record.Flags & 8)) return 0;
    return (Record.Zip64Descriptor ? 20 : 12) + (WritesSigned(Record) ? 4 : 0);
}

}  // namespace

void TTorva::SaveToStream(TStream& Stream) {
    if (!FIsZipFile || !FZipStream) throw EZipError("No archive is open");
    if (&Stream == FZipStream.get()) throw EZipError("An archive cannot be rewritten into itself");

    // Refuse before writing anything when the result could not be described by the format.
    int64_t Total = Stream.Position();
    for (const auto& Entry : FEntries.FItems) {
        const TLocalFile& L = Entry->LocalRecord();
        const TCentralDirectoryFile& C = Entry->CentralRecord();
        Total += 30 + L.NameLength + L.ExtraLength + static_cast<int64_t>(Entry->PackedSize()) + DescriptorSize(L);
        Total += 46 + int64_t{C.NameLength} + C.ExtraLength + C.CommentLength;
    }
    Total += 22 + FEndOfCentralDir.CommentLength;
    torva::CheckedOffset(Total);

    RebuildLocalFiles(Stream);
    RebuildCentralDirectory(Stream);
    RebuildEndOfCentralDirectory(Stream);
}

void TTorva::RebuildLocalFiles(TStream& Stream) {
    if (!FZipStream) throw EZipError("No archive is open");
    if (FEntries.Count() > MaxEntries) throw EZipError("An archive holds at most 65535 entries");
    for (const auto& Entry : FEntries.FItems)
        if (Entry->LocalRecord().Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry->FileName() + " is missing");

    FLocalHeaderOffsets.assign(FEntries.FItems.size() + 1, 0);
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        TTorvaEntriesEntry& Entry = *FEntries.FItems[i];
        const TCentralDirectoryFile& C = Entry.CentralRecord();
        FLocalHeaderOffsets[i] = torva::CheckedOffset(Stream.Position());

        TLocalFile Local;
        torva::ReadEntryLocalRecord(*FZipStream, Entry, Local, true);
        if (Local.Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry.FileName() + " is missing");
        const int64_t DataStart = static_cast<int64_t>(Entry.LocalOffset()) + 30 + Local.NameLength + Local.ExtraLength;
        const auto Packed = static_cast<int64_t>(Entry.PackedSize());
        if (Packed > FZipStream->Size() - DataStart)
            throw EZipError("The archive ends inside the data of " + Entry.FileName());

        // The data copied is the central directory's PackedSize bytes; the header written
        // says so, also where the local header or descriptor disagreed.
        if (!(Local.Flags & 8) &&
            (Local.Crc != C.Crc || Local.PackedSize != C.PackedSize || Local.UnpackedSize != C.UnpackedSize)) {
            Local.Crc = C.Crc;
            Local.PackedSize = C.PackedSize;
            Local.UnpackedSize = C.UnpackedSize;
        }
        if (Local.Flags & 8) Local.PackedSize = C.PackedSize;

        torva::WriteLocalHeader(Stream, Local);
        torva::CopyRange(*FZipStream, DataStart, Packed, Stream);
        if (Local.Flags & 8) {
            std::string Descriptor;
            if (WritesSigned(Local)) torva::AppendU32(Descriptor, DataDescriptorSignature);
            torva::AppendU32(Descriptor, Local.Crc);
            if (Local.Zip64Descriptor) {
                torva::AppendU64(Descriptor, Entry.PackedSize());
                torva::AppendU64(Descriptor, Entry.UnpackedSize());
            } else {
                torva::AppendU32(Descriptor, Local.PackedSize);
                torva::AppendU32(Descriptor, Local.UnpackedSize);
            }
            Stream.WriteBuffer(Descriptor.data(), static_cast<int64_t>(Descriptor.size()));
        }
    }
}

void TTorva::RebuildCentralDirectory(TStream& Stream) {
    if (FLocalHeaderOffsets.size() < FEntries.FItems.size())
        throw EZipError("The local records have not been written");
    FNewEndOfCentralDir = FEndOfCentralDir;
    if (FHasZip64End) {
        // The all-ones fields pointed to the Zip64 end record; its disk numbers are the true ones.
        FNewEndOfCentralDir.DiskNumber = static_cast<uint16_t>(FZip64EndOfCentralDir.DiskNumber);
        FNewEndOfCentralDir.CentralDirDisk = static_cast<uint16_t>(FZip64EndOfCentralDir.CentralDirDisk);
    }
    FNewEndOfCentralDir.EntriesOnDisk = static_cast<uint16_t>(FEntries.Count());
    FNewEndOfCentralDir.EntriesTotal = static_cast<uint16_t>(FEntries.Count());
    const int64_t Start = Stream.Position();
    FNewEndOfCentralDir.CentralDirOffset = torva::CheckedOffset(Start);
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        TCentralDirectoryFile Copy = FEntries.FItems[i]->CentralRecord();
        Copy.HeaderOffset = FLocalHeaderOffsets[i];
        torva::WriteCentralHeader(Stream, Copy);
    }
    FNewEndOfCentralDir.CentralDirSize = torva::CheckedOffset(Stream.Position() - Start);
}

void TTorva::RebuildEndOfCentralDirectory(TStream& Stream) {
    // The comment goes over exactly as stored, so its length field always matches it.
    const std::string Comment = torva::StoredCommentBytes(*this);
    FNewEndOfCentralDir.CommentLength = static_cast<uint16_t>(Comment.size());
    FNewEndOfCentralDirOffset = torva::CheckedOffset(Stream.Position());
    const auto Fixed = FNewEndOfCentralDir.Encode();
    Stream.WriteBuffer(Fixed.data(), Fixed.size());
    FNewZipCommentOffset = torva::CheckedOffset(Stream.Position());
    if (!Comment.empty()) Stream.WriteBuffer(Comment.data(), static_cast<int64_t>(Comment.size()));
    torva::CheckedOffset(Stream.Position());
}

void TTorva::WriteEmptyArchive(TStream& Stream) {
    TEndOfCentralDir End;
    End.Signature = EndOfCentralDirSignature;
    const auto Fixed = End.Encode();
    Stream.WriteBuffer(Fixed.data(), Fixed.size());
}
