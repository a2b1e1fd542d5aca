// Rewriting the open archive compactly into another stream, and writing an empty archive.
#include "Torva.h"

#include <algorithm>
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"

namespace {

// A descriptor whose CRC-32 equals the descriptor signature reads back as a signed one; the
// rewrite writes such a descriptor signed, so that it reads back with the same values.
bool WritesSigned(const TLocalFile& Record) { return Record.SignedDescriptor || Record.Crc == DataDescriptorSignature; }

}  // namespace

void TTorva::SaveToStream(TStream& Stream) {
    if (!FIsZipFile || !FZipStream) throw EZipError("No archive is open");
    if (&Stream == FZipStream.get()) throw EZipError("An archive cannot be rewritten into itself");
    if (FEntries.Overlapping())
        throw EZipError(
            "The entries of this archive overlap each other or its central directory (a possible zip "
            "bomb): it is not rewritten");

    RebuildLocalFiles(Stream);
    RebuildCentralDirectory(Stream);
    RebuildEndOfCentralDirectory(Stream);
}

void TTorva::RebuildLocalFiles(TStream& Stream) {
    if (!FZipStream) throw EZipError("No archive is open");
    for (const auto& Entry : FEntries.FItems)
        if (Entry->LocalRecord().Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry->FileName() + " is missing");

    FLocalHeaderOffsets.assign(FEntries.FItems.size() + 1, 0);
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        TTorvaEntriesEntry& Entry = *FEntries.FItems[i];
        const TCentralDirectoryFile& C = Entry.CentralRecord();
        FLocalHeaderOffsets[i] = static_cast<uint64_t>(Stream.Position());

        TLocalFile Local;
        torva::ReadEntryLocalRecord(*FZipStream, Entry, Local, true);
        if (Local.Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry.FileName() + " is missing");
        const int64_t DataStart = static_cast<int64_t>(Entry.LocalOffset()) + torva::LocalHeaderSize(Local);
        const auto Packed = static_cast<int64_t>(Entry.PackedSize());
        if (Packed > FZipStream->Size() - DataStart)
            throw EZipError("The archive ends inside the data of " + Entry.FileName());

        // The data copied is the central directory's PackedSize bytes; the header written
        // says so, also where the local header or descriptor disagreed.
        if (!(Local.Flags & torva::DataDescriptorFlag) &&
            (Local.Crc != C.Crc || Local.PackedSize != C.PackedSize || Local.UnpackedSize != C.UnpackedSize)) {
            Local.Crc = C.Crc;
            Local.PackedSize = C.PackedSize;
            Local.UnpackedSize = C.UnpackedSize;
        }
        if (Local.Flags & torva::DataDescriptorFlag) Local.PackedSize = C.PackedSize;
        if ((Local.Flags & torva::DataDescriptorFlag) && Local.Zip64Descriptor) {
            // Its descriptor is written with the central directory's sizes: so is the header.
            Local.PackedSize = torva::Field32OrAllOnes(Entry.PackedSize());
            Local.UnpackedSize = torva::Field32OrAllOnes(Entry.UnpackedSize());
        }

        torva::WriteLocalHeader(Stream, Local);
        torva::CopyRange(*FZipStream, DataStart, Packed, Stream);
        if (Local.Flags & torva::DataDescriptorFlag) {
            std::string Descriptor;
            if (Local.Zip64Descriptor)
                torva::AppendDataDescriptor(Descriptor, Local.Crc, Entry.PackedSize(), Entry.UnpackedSize(),
                                            WritesSigned(Local), true);
            else
                torva::AppendDataDescriptor(Descriptor, Local.Crc, Local.PackedSize, Local.UnpackedSize,
                                            WritesSigned(Local), false);
            torva::WriteBytes(Stream, Descriptor);
        }
    }
}

void TTorva::RebuildCentralDirectory(TStream& Stream) {
    if (FLocalHeaderOffsets.size() < FEntries.FItems.size()) throw EZipError("The local records have not been written");
    torva::TDirectoryEnd End = torva::TDirectoryEnd::Of(*this);
    End.EntriesOnDisk = End.EntriesTotal = FEntries.FItems.size();
    const int64_t Start = Stream.Position();
    End.DirectoryOffset = static_cast<uint64_t>(Start);
    // Written in pieces of about 1 MiB: a directory of a million entries is never whole in memory.
    std::string Directory;
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        torva::AppendCentralHeader(Directory, *FEntries.FItems[i], FLocalHeaderOffsets[i]);
        if (Directory.size() >= (1u << 20)) {
            torva::WriteBytes(Stream, Directory);
            Directory.clear();
        }
    }
    torva::WriteBytes(Stream, Directory);
    End.DirectorySize = static_cast<uint64_t>(Stream.Position() - Start);
    // The comment length is settled when the end record is written.
    const torva::TWrittenEnd Written = torva::EndRecordsFor(End, FEnd.EndOfCentralDir.CommentLength);
    FNewEndOfCentralDir = Written.Record;
    FNewCentralDirOffset = Start;
    FNewCentralDirSize = static_cast<int64_t>(End.DirectorySize);
    FNewZip64End = Written.Zip64;
}

void TTorva::RebuildEndOfCentralDirectory(TStream& Stream) {
    // The comment goes over exactly as stored, so its length field always matches it.
    const std::string Comment = torva::StoredCommentBytes(*this);
    torva::TDirectoryEnd End = torva::TDirectoryEnd::Of(FNewEndOfCentralDir);
    End.DiskNumber = FNewEndOfCentralDir.DiskNumber;
    End.CentralDirDisk = FNewEndOfCentralDir.CentralDirDisk;
    End.EntriesOnDisk = End.EntriesTotal = FEntries.FItems.size();
    End.DirectoryOffset = static_cast<uint64_t>(FNewCentralDirOffset);
    End.DirectorySize = static_cast<uint64_t>(FNewCentralDirSize);
    std::string Bytes;
    const torva::TWrittenEnd Written = torva::AppendDirectoryEnd(Bytes, End, Comment);
    if (Written.Zip64At != Stream.Position()) throw EZipError("The end records must follow the central directory");
    FNewEndOfCentralDir = Written.Record;
    FNewZip64End = Written.Zip64;
    FNewEndOfCentralDirOffset = Written.EndAt;
    torva::WriteBytes(Stream, Bytes);
    FNewZipCommentOffset = FNewEndOfCentralDirOffset + static_cast<int64_t>(TEndOfCentralDir::FixedSize);
}

void TTorva::WriteEmptyArchive(TStream& Stream) {
    std::string Bytes;
    torva::AppendDirectoryEnd(Bytes, torva::TDirectoryEnd{}, {});
    torva::WriteBytes(Stream, Bytes);
}
