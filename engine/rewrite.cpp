// Rewriting the open archive compactly into another stream, and writing an empty archive.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"
#include "internal/RecordEncoding.h"

namespace {

// A descriptor whose CRC-32 equals the descriptor signature reads back as a signed one; the
// rewrite writes such a descriptor signed, so that it reads back with the same values.
bool WritesSigned(const TLocalFile& Record) {
    return Record.SignedDescriptor || Record.Crc == DataDescriptorSignature;
}

// The local record as the rewrite writes it.
TLocalFile AsWritten(const TLocalFile& Record) {
    TLocalFile Written = Record;
    Written.SignedDescriptor = WritesSigned(Record);
    return Written;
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
        Total += torva::LocalRecordSize(AsWritten(L), C.PackedSize) + torva::CentralHeaderSize(C);
    }
    Total += torva::EndRecordSize(FEndOfCentralDir.CommentLength);
    torva::CheckedOffset(Total);

    RebuildLocalFiles(Stream);
    RebuildCentralDirectory(Stream);
    RebuildEndOfCentralDirectory(Stream);
}

void TTorva::RebuildLocalFiles(TStream& Stream) {
    if (!FZipStream) throw EZipError("No archive is open");
    if (FEntries.Count() > MaxEntries) torva::RaiseBeyondEntryLimit();
    for (const auto& Entry : FEntries.FItems)
        if (Entry->LocalRecord().Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry->FileName() + " is missing");

    FLocalHeaderOffsets.assign(FEntries.FItems.size() + 1, 0);
    for (size_t i = 0; i < FEntries.FItems.size(); ++i) {
        TTorvaEntriesEntry& Entry = *FEntries.FItems[i];
        const TCentralDirectoryFile& C = Entry.CentralRecord();
        FLocalHeaderOffsets[i] = torva::CheckedOffset(Stream.Position());

        TLocalFile Local;
        FEntries.ReadLocalFile(*FZipStream, C.HeaderOffset, Local, true, C.PackedSize);
        if (Local.Signature != LocalFileSignature)
            throw EZipError("Cannot rewrite the archive: the local header of " + Entry.FileName() + " is missing");
        const int64_t DataStart = int64_t{C.HeaderOffset} + torva::LocalHeaderSize(Local);
        if (DataStart + C.PackedSize > FZipStream->Size())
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

        torva::WriteLocalHeader(Stream, Local);
        torva::CopyRange(*FZipStream, DataStart, C.PackedSize, Stream);
        if (Local.Flags & torva::DataDescriptorFlag) {
            std::string Descriptor;
            torva::AppendDataDescriptor(Descriptor, Local.Crc, Local.PackedSize, Local.UnpackedSize, WritesSigned(Local));
            torva::WriteBytes(Stream, Descriptor);
        }
    }
}

void TTorva::RebuildCentralDirectory(TStream& Stream) {
    if (FLocalHeaderOffsets.size() < FEntries.FItems.size())
        throw EZipError("The local records have not been written");
    torva::TDirectoryEnd End = torva::TDirectoryEnd::Of(FEndOfCentralDir);
    End.EntriesOnDisk = End.EntriesTotal = FEntries.FItems.size();
    const int64_t Start = Stream.Position();
    End.DirectoryOffset = torva::CheckedOffset(Start);
    std::string Directory;
    for (size_t i = 0; i < FEntries.FItems.size(); ++i)
        torva::AppendCentralHeader(Directory, FEntries.FItems[i]->CentralRecord(), FLocalHeaderOffsets[i]);
    torva::WriteBytes(Stream, Directory);
    End.DirectorySize = torva::CheckedOffset(Stream.Position() - Start);
    // The comment length is settled when the end record is written.
    FNewEndOfCentralDir = torva::EndRecordFor(End, FEndOfCentralDir.CommentLength);
}

void TTorva::RebuildEndOfCentralDirectory(TStream& Stream) {
    // The comment goes over exactly as stored, so its length field always matches it.
    const std::string Comment = torva::StoredCommentBytes(*this);
    FNewEndOfCentralDirOffset = torva::CheckedOffset(Stream.Position());
    std::string Bytes;
    FNewEndOfCentralDir = torva::AppendDirectoryEnd(Bytes, torva::TDirectoryEnd::Of(FNewEndOfCentralDir), Comment);
    torva::WriteBytes(Stream, Bytes);
    FNewZipCommentOffset = torva::CheckedOffset(FNewEndOfCentralDirOffset + static_cast<int64_t>(TEndOfCentralDir::FixedSize));
    torva::CheckedOffset(Stream.Position());
}

void TTorva::WriteEmptyArchive(TStream& Stream) {
    std::string Bytes;
    torva::AppendDirectoryEnd(Bytes, {}, {});
    torva::WriteBytes(Stream, Bytes);
}
