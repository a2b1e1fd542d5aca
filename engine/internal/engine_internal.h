// Helpers shared by the engine's source files; not part of the public API.
#pragma once

#include "Torva.h"
#include "TorvaZlib.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torva {

// "Cannot process this file: NAME ": the error for an entry the engine refuses to extract.
std::string RefusedMessage(const std::string& Name);

// Reads up to Count bytes at Offset and returns how many were read (fewer only at the end
// of the stream). The stream's position is left unchanged (pread for file streams).
int64_t ReadAtMost(TStream& Stream, int64_t Offset, void* Buffer, int64_t Count);
// Exactly Count bytes at Offset, or EReadError "Stream read error".
void ReadExactAt(TStream& Stream, int64_t Offset, void* Buffer, int64_t Count);
// Copies Count bytes from Source at Offset to Dest's position, through the kernel
// (copy_file_range) between plain file streams, else through a bounded buffer.
void CopyRange(TStream& Source, int64_t Offset, int64_t Count, TStream& Dest);
// Copies from Source at From to Dest at To with copy_file_range, Done counting the bytes
// copied so far (it starts where the caller stands). Stops early, leaving the rest to the
// caller's buffer, where the kernel cannot copy (streams that are no plain TFileStream,
// subclasses included; overlapping ranges of one file; file systems or files it refuses)
// and at any failure, which the buffer's read or write then raises. Never raises itself;
// the file positions stay as they are.
void KernelCopy(TStream& Source, int64_t From, TStream& Dest, int64_t To, int64_t Count, int64_t& Done);
// Starts writing Count bytes of Stream's file from Offset to the disk, without waiting
// (sync_file_range): a flush that follows waits only for what is still in flight. Nothing
// for other streams; never raises (the flush reports what fails).
void StartWriteback(TStream& Stream, int64_t Offset, int64_t Count);

// EZipError when Item's archive is an overlap bomb (TTorvaEntries::Overlapping).
void RefuseOverlapping(const TTorvaEntriesEntry& Item);
// Where a local record starts and how much data it holds, as its directory record says.
struct TRecordSpan {
    uint64_t Offset, PackedSize;
};
// Whether records with these spans overlap each other or the directory of Archive (see
// TTorvaEntries::Overlapping).
bool RecordSpansOverlap(const TTorva& Archive, const std::vector<TRecordSpan>& Records);

// Running CRC-32 of the ZIP format (start with 0).
uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Size);

// The archive comment exactly as stored: CommentLength bytes at ZipCommentOffset, or the
// bytes the stream still holds when it ends first; "" when no archive is open.
std::string StoredCommentBytes(TTorva& Archive);

// An entry is a folder when its name ends in a separator, or when it carries the DOS folder
// attribute (0x10) and no data: an entry with data is a file whatever its attributes say.
bool IsFolderRecord(const TCentralDirectoryFile& Record);

// True when the end record End followed by the comment Text would hold the end record's
// signature anywhere but at its start: readers that search for the signature from the end
// (this engine's window search among them) would then take a wrong end record.
bool CommentHidesEndRecord(const TEndOfCentralDir& End, const std::string& Text);

// Writes a local header with its name and extra field (see internal/record_encoding.h).
void WriteLocalHeader(TStream& Stream, const TLocalFile& Record);

// The local record of Entry (ReadLocalFile with the entry's offset and compressed size; the
// data descriptor of a Zip64 entry read with 8-byte sizes).
void ReadEntryLocalRecord(TStream& Stream, const TTorvaEntriesEntry& Entry, TLocalFile& LocalRecord, bool HeaderOnly);

// Reads the local headers of Entries (ReadEntryLocalRecord for each, a cleared record for one
// that the end of the stream cuts off) in the order they lie in Stream, one read serving the
// headers that lie close together, and hands each to Take with its position in Entries.
// Without Names the records come without their names and extra fields (the lengths are set:
// enough for LocalRecordSize).
void ReadLocalHeaders(TStream& Stream, const std::vector<TTorvaEntriesEntry*>& Entries,
                      const std::function<void(size_t Index, TLocalFile& Record)>& Take, bool Names = true);

// Current and Total of a progress event: the 64-bit counts scaled down together until Total
// fits the events' signed 32 bits, so that progress over 2 GiB still moves evenly.
void ScaleProgress(int64_t Current, int64_t Total, int32_t& ScaledCurrent, int32_t& ScaledTotal);

// The two zlib header bytes for an entry's deflate option (flag bits 1-2).
void ZlibHeaderFor(uint16_t Flags, uint8_t Header[2]);

// Position of an entry's compressed data in the archive: after its local header, name and
// extra field. EZipError when the local header is missing or the data runs past the end.
int64_t EntryDataOffset(TTorvaEntriesEntry& Item);
// The same on a given archive stream (the archive file or another descriptor on it).
int64_t EntryDataOffset(const TTorvaEntriesEntry& Item, TStream& Zip);

// How an entry's data is read: the component's extraction reads its ZipStream, reports to
// its progress hook and records the entry's size in CurrentDataSize; a reader on another
// thread brings its own stream and leaves the component alone.
struct TEntryReading {
    TStream* Archive = nullptr;                                        // none: "No archive is open"
    std::function<void(TCustomZlibStream& Sender)> OnInflateProgress;  // the decompressor's hook
    std::function<void(int64_t Produced)> OnDecodeProgress;            // the same for the other methods' decoders
    int64_t* CurrentDataSize = nullptr;                                // set to UnpackedSize before data is produced
    std::function<void(int64_t Bytes)> OnData;                         // after each block of uncompressed data
};
// How the component reads: its ZipStream, progress events and CurrentDataSize.
TEntryReading ComponentReading(TTorva& Archive);
// The work of ExtractToStream and of Test, on the archive stream that How names, with the
// password of Item's component. EntryMatchesCrc reads encrypted entries too: Test and
// TestEntry answer true for them before calling it.
void WriteEntryData(const TTorvaEntriesEntry& Item, TStream& Stream, const TEntryReading& How);
bool EntryMatchesCrc(const TTorvaEntriesEntry& Item, const TEntryReading& How);
// The compression method of Item's data: its Method, or the one in its WinZip AES field
// (99 itself when that field is missing or damaged).
uint16_t DataMethod(const TTorvaEntriesEntry& Item);
// An AE-2 entry: its data is covered by the AES authentication code, not by a CRC-32.
bool AuthenticatedOnly(const TTorvaEntriesEntry& Item);

// The errors of the classic fields' limits, one text each: what an encoder raises should a
// value reach a field of the classic form that cannot hold it (the Zip64 form is chosen
// before that). Adding names the entry being added; the message then begins with
// "Cannot add "NAME": ".
[[noreturn]] void RaiseBeyondSizeLimit(const std::string& Adding = {});   // 4 GiB
[[noreturn]] void RaiseBeyondEntryLimit(const std::string& Adding = {});  // 65535 entries
[[noreturn]] void RaiseCommentTooLong();                                  // 65535 bytes

}  // namespace torva

namespace torva {

// Unicode simple case folding of one code point (casefold.cpp, generated).
uint32_t FoldCodePoint(uint32_t CodePoint);

// Where the last part of a name begins: after its last "\" or ":" (0 when it has neither).
inline size_t LastPartStart(std::string_view Name) { return Name.find_last_of("\\:") + 1; }

}  // namespace torva
