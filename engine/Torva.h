// Torva engine: the public API.
//
// TTorva owns one open ZIP archive (a seekable stream) and an in-memory model of its
// central directory: TTorvaEntries, an ordered collection of TTorvaEntriesEntry, one per
// central directory record, in central directory order. It parses archives, extracts and
// tests stored and deflated entries, rewrites archives compactly, and adds and removes
// entries at once in the archive file, in place (FastSave) or through a temporary file
// (RebuildAll). It reports back only through its events.
//
// Names, comments and extra fields are byte strings (no character-set conversion).
// Positions, sizes and counts are 64-bit inside the engine and in the entry model; the records
// keep the format's 16- and 32-bit fields, and a value that does not fit them is read from
// (and written to) the Zip64 extra field and end records.
#pragma once

#include "TorvaClasses.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCustomZlibStream;
class TTorva;
class TTorvaEntries;
namespace torva {
class TArchiveWriter;  // adds and removes entries (engine/internal/archive_writer.h)
struct TDirectoryEnd;  // the end records' values and the one encoder of them
struct TWrittenEnd;    // (engine/internal/record_encoding.h)
void AdoptEnd(TTorva& Archive, const TDirectoryEnd& End, const TWrittenEnd& Written);
class TChangeGuard;    // the lock and the freshness check around a change (engine/internal/change_guard.h)
struct TEntryReading;  // how extraction reads an entry (engine/internal/engine_internal.h)
TEntryReading ComponentReading(TTorva& Archive);
}  // namespace torva

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

enum TZipSaveMethod { FastSave = 0, RebuildAll = 1 };
enum TZipCompressionType { ctNormal = 0, ctMaximum = 1, ctFast = 2, ctSuperFast = 3, ctNone = 4, ctUnknown = 5 };

// Change codes of OnZipChange.
enum : int { zcClosed = 0, zcOpened = 1, zcAdded = 2, zcRemoved = 3, zcBatchRemoved = 4 };

// ---------------------------------------------------------------------------------------
// Records. The fixed parts are fields in disk order with the disk widths; Encode/Decode
// translate them to and from the little-endian bytes of the archive.
// ---------------------------------------------------------------------------------------

constexpr uint32_t LocalFileSignature = 0x04034b50;
constexpr uint32_t CentralFileSignature = 0x02014b50;
constexpr uint32_t EndOfCentralDirSignature = 0x06054b50;
constexpr uint32_t DataDescriptorSignature = 0x08074b50;
constexpr uint32_t Zip64EndOfCentralDirSignature = 0x06064b50;
constexpr uint32_t Zip64EndLocatorSignature = 0x07064b50;
// Header ID of the Zip64 extended information extra field.
constexpr uint16_t Zip64ExtraId = 0x0001;

struct TLocalFile {
    static constexpr size_t FixedSize = 30;

    uint32_t Signature = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0;
    uint32_t Crc = 0;
    uint32_t PackedSize = 0;
    uint32_t UnpackedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    std::string Name;
    std::string Extra;
    std::string Data;
    // Not disk fields. The data descriptor (flag bit 3) began with its optional signature
    // 50 4B 07 08, so it occupies 4 bytes more and is written back the same way.
    bool SignedDescriptor = false;
    // The descriptor holds 8-byte sizes (a Zip64 entry): 20 bytes, or 24 with the signature.
    // PackedSize and UnpackedSize then hold its values up to 0xFFFFFFFF.
    bool Zip64Descriptor = false;

    void Clear() { *this = TLocalFile(); }
    std::array<uint8_t, FixedSize> Encode() const;
    void Decode(const uint8_t* Bytes);  // FixedSize bytes
};

struct TCentralDirectoryFile {
    static constexpr size_t FixedSize = 46;

    uint32_t Signature = 0;
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0;
    uint32_t Crc = 0;
    uint32_t PackedSize = 0;
    uint32_t UnpackedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint16_t DiskStart = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t HeaderOffset = 0;
    std::string Name;
    std::string Extra;
    std::string Comment;

    void Clear() { *this = TCentralDirectoryFile(); }
    std::array<uint8_t, FixedSize> Encode() const;
    void Decode(const uint8_t* Bytes);
};

struct TEndOfCentralDir {
    static constexpr size_t FixedSize = 22;

    uint32_t Signature = 0;
    uint16_t DiskNumber = 0;
    uint16_t CentralDirDisk = 0;
    uint16_t EntriesOnDisk = 0;
    uint16_t EntriesTotal = 0;
    uint32_t CentralDirSize = 0;
    uint32_t CentralDirOffset = 0;
    uint16_t CommentLength = 0;

    void Clear() { *this = TEndOfCentralDir(); }
    std::array<uint8_t, FixedSize> Encode() const;
    void Decode(const uint8_t* Bytes);
};

// The Zip64 end of central directory record (56 bytes; any extensible data behind it is not
// kept) and its locator (20 bytes), which lies right before the end record.
struct TZip64EndOfCentralDir {
    static constexpr size_t FixedSize = 56;

    uint32_t Signature = 0;
    uint64_t RecordSize = 0;  // bytes after this field: 44 without extensible data
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint32_t DiskNumber = 0;
    uint32_t CentralDirDisk = 0;
    uint64_t EntriesOnDisk = 0;
    uint64_t EntriesTotal = 0;
    uint64_t CentralDirSize = 0;
    uint64_t CentralDirOffset = 0;

    std::array<uint8_t, FixedSize> Encode() const;
    void Decode(const uint8_t* Bytes);
};

struct TZip64EndLocator {
    static constexpr size_t FixedSize = 20;

    uint32_t Signature = 0;
    uint32_t EndRecordDisk = 0;
    uint64_t EndRecordOffset = 0;
    uint32_t TotalDisks = 0;

    std::array<uint8_t, FixedSize> Encode() const;
    void Decode(const uint8_t* Bytes);
};

// ---------------------------------------------------------------------------------------
// Free functions: names and dates.
// ---------------------------------------------------------------------------------------

// Stored form: "\" becomes "/", and a drive ("C:/") or a network host and share in front
// (the first "//" and the two components after it) is removed.
std::string ToZipName(const std::string& Name);
// The same conversion with "\" as the separator of the result.
std::string ToDosName(const std::string& Name);

// DOS date-time (time in the low 16 bits, date in the high 16) to a date-time value.
// Raises EConvertError "Invalid argument to date encode" / "... to time encode".
TDateTime DosToDateTime(uint32_t Value);
// 0 for a year before 1980 or after 2107; odd seconds round down, milliseconds drop.
uint32_t DateTimeToDos(TDateTime Value);
// The nearest valid DOS date-time: DateTimeToDos, clamped to 1980-01-01 00:00:00 ..
// 2107-12-31 23:59:58. What the engine stores for new entries.
uint32_t DateTimeToDosClamped(TDateTime Value);
// The moment a date-time value in local time stands for, in seconds since 1970-01-01 UTC,
// by the system's time zone and its daylight saving rule of that day; none when the system
// cannot say. Safe to call from several threads.
std::optional<int64_t> LocalDateTimeToUnixTime(TDateTime Value);
// Helpers for the date-time value (local calendar, no time zone).
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Millisecond = 0);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second,
                    int& Millisecond);

// ls's form of a Unix st_mode: the type letter ("-", "d", "l", ...) and three rwx triplets,
// with s/S and t/T where the setuid, setgid and sticky bits stand: "-rwxr-xr-x".
std::string UnixModeText(uint32_t Mode);

// Letter-case-insensitive equality that does not depend on the process locale: Unicode
// simple case folding for valid UTF-8, ASCII folding for other bytes.
bool SameTextIgnoringCase(std::string_view A, std::string_view B);
std::string FoldCase(std::string_view Text);

// String list text: every line followed by CR LF.
std::string StringListText(const TStringList& Lines);
// Splits at CR LF, lone CR or lone LF; a NUL byte ends the text.
TStringList SplitStringListText(std::string_view Text);

// ---------------------------------------------------------------------------------------
// The entry
// ---------------------------------------------------------------------------------------

class TTorvaEntriesEntry {
public:
    explicit TTorvaEntriesEntry(TTorvaEntries& Collection);

    TTorvaEntries& Collection() const { return *FCollection; }
    int Index() const;  // position in the collection

    const TCentralDirectoryFile& CentralRecord() const { return FCentralRecord; }
    // Read on first use when the archive was opened with DeferLocalHeaders: cleared when
    // the record is missing or cut off by the end of the stream.
    const TLocalFile& LocalRecord() const;
    const std::string& FileName() const { return FCentralRecord.Name; }
    const std::string& Comment() const { return FCentralRecord.Comment; }
    // The true sizes and the position of the local header in the stream: from the Zip64
    // extra field where the record's fields are all ones, and with the shift of an archive
    // whose offsets do not count the data in front of it (TTorva::OffsetShift). At most
    // INT64_MAX.
    uint64_t UnpackedSize() const { return FUnpackedSize; }
    uint64_t PackedSize() const { return FPackedSize; }
    uint32_t Crc() const { return FCentralRecord.Crc; }
    uint32_t ExternalAttributes() const { return FCentralRecord.ExternalAttributes; }
    uint64_t LocalOffset() const { return FLocalOffset; }
    // 0 when the stored DOS date-time is impossible (the entry is still listed).
    TDateTime LastModified() const { return FLastModified; }
    bool Encrypted() const { return FEncrypted; }
    bool IsDirectory() const { return FIsDirectory; }
    TZipCompressionType CompressionKind() const { return FCompressionKind; }
    bool Marked() const { return FMarked; }
    void SetMarked(bool Value) { FMarked = Value; }

    // What the system that made the entry recorded beyond the DOS fields. HostSystem is the
    // high byte of "version made by" (0 DOS, 3 Unix, 10 NTFS, 19 macOS, ...). Entries made on
    // Unix or macOS keep the file's st_mode in the upper 16 bits of the external attributes:
    // UnixMode gives it (type and permission bits), 0 for entries from other hosts. A mode of
    // 0 says nothing (some writers leave it so): such entries take the DOS defaults.
    uint8_t HostSystem() const { return static_cast<uint8_t>(FCentralRecord.VersionMadeBy >> 8); }
    bool UnixMade() const;
    uint32_t UnixMode() const;
    // A Unix-made entry of type symbolic link (its data is the link's target).
    bool IsSymbolicLink() const;
    // The exact modification time the extra fields give, in seconds since 1970-01-01 UTC: the
    // extended timestamp (0x5455), else the NTFS times (0x000A), else Info-ZIP's old Unix
    // field (0x5855); none when neither record carries one.
    std::optional<int64_t> UnixTime() const;
    // The name of Info-ZIP's Unicode Path extra field (0x7075, UTF-8) in the central record
    // when the CRC-32 it carries matches the stored name; "" when there is none or it does
    // not match.
    std::string UnicodePath() const;

    // Writes the zlib-framed compressed data (a two-byte zlib header for method 8, then the
    // entry's PackedSize bytes) into Stream; returns the bytes written.
    int64_t GetCompressedData(TStream& Stream);
    void ExtractToStream(TStream& Stream);
    void ExtractToFile(const std::string& FileName);
    // True when the extracted data has the stored CRC-32; true at once for an encrypted entry.
    // Raises what extraction raises.
    bool Test();
    // Bytes of the local record: header, name, extra, data and any data descriptor.
    uint64_t LocalEntrySize() const;

private:
    friend class TTorvaEntries;
    friend class TTorva;
    friend class torva::TArchiveWriter;

    // The members are ordered so that the small ones share one word: an archive of a million
    // entries holds a million of these.
    TTorvaEntries* FCollection;
    TCentralDirectoryFile FCentralRecord;
    // Held apart from the entry, and only once it is read or written: an archive opened for
    // a change of a few entries never builds the local records of the others.
    mutable std::unique_ptr<TLocalFile> FLocalRecord;
    // Keeps Record as the entry's local record, read now.
    const TLocalFile& AdoptLocalRecord(TLocalFile&& Record) const;
    uint64_t FUnpackedSize = 0;
    uint64_t FPackedSize = 0;
    uint64_t FLocalOffset = 0;
    TDateTime FLastModified = 0;
    // The name as IndexOf compares it (stored form, case folded), made on first use: a name
    // never changes once the entry is filled, and folding every name on every look-up made
    // adding many files quadratic in folding work. Held apart from the entry (most entries
    // never need it), null until made.
    mutable std::unique_ptr<std::string> FFoldedName;
    const std::string& FoldedName() const;
    TZipCompressionType FCompressionKind = ctUnknown;
    // False while a deferred local record is still to be read (see LocalRecord); set, with
    // release order, only once FLocalRecord holds the record.
    mutable std::atomic<bool> FLocalRecordRead{true};
    bool FEncrypted = false;
    bool FIsDirectory = false;
    bool FMarked = false;
    // Moves the entry's local header to Offset: the 64-bit value and the record's field
    // (all ones when it does not fit 32 bits).
    void PlaceAt(uint64_t Offset) {
        FLocalOffset = Offset;
        FCentralRecord.HeaderOffset = Offset >= 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(Offset);
    }
};

// ---------------------------------------------------------------------------------------
// The collection
// ---------------------------------------------------------------------------------------

class TTorvaEntries {
public:
    explicit TTorvaEntries(TTorva& Archive);
    TTorvaEntries(const TTorvaEntries&) = delete;
    TTorvaEntries& operator=(const TTorvaEntries&) = delete;

    TTorva& Archive() const { return *FArchive; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TTorvaEntriesEntry& Items(int Index) const;
    TTorvaEntriesEntry& Add();  // a new, empty entry at the end
    void Delete(int Index);     // frees the entry; the ones behind move up
    void Clear();

    // Result of the last parse: the end record was found and the directory read whole.
    bool IsZipFile() const { return FIsZipFile; }
    // True when the local records of two entries overlap, or one reaches into the central
    // directory (judged by the fixed header and compressed data each record at least
    // holds): the layout of an overlap bomb, whose few bytes extract to far more than any
    // archive could hold. Such an archive is listed, but its entries are neither extracted
    // nor tested (EZipError), and it is not changed (EZipError, before anything is written).
    bool Overlapping() const;
    // Index of the first entry whose name (both through ToZipName) equals FileName
    // ignoring case, or -1.
    int IndexOf(const std::string& FileName) const;

    // Parsing. Never raises for a stream that is no archive: the outcome is IsZipFile.
    void ParseZip(TStream& Stream);
    bool FindEndOfCentralDirectory(TStream& Stream);
    bool ParseCentralDirectory(TStream& Stream);
    // The same reading of the directory, with the same checks of every record and the same
    // outcome, but the collection receives only the entries whose stored name Keep accepts
    // (in directory order): a reader of a few named entries need not build every entry.
    // Keep is asked about the name of a matching Unicode Path field too.
    // Overlapping() is judged over every record of the directory all the same.
    using TNameFilter = std::function<bool(std::string_view StoredName)>;
    bool ParseCentralDirectory(TStream& Stream, const TNameFilter& Keep);
    // The same reading and checks of every record once more, after ParseCentralDirectory
    // succeeded, but nothing is kept: Visit is called for each record in directory order with
    // one entry object that is refilled for the next record (valid only during the call).
    // A listing of a million entries so costs the memory of one. False, with
    // LastParseError, when the directory no longer reads as it did.
    using TEntryVisitor = std::function<void(const TTorvaEntriesEntry& Entry)>;
    bool VisitCentralDirectory(TStream& Stream, const TEntryVisitor& Visit);
    void LoadLocalHeaders(TStream& Stream);
    // Reads the local record at Offset. A missing signature leaves LocalRecord cleared.
    // PackedSize (the central directory's) is the length of the data, with or without flag
    // bit 3; with bit 3 the data descriptor's values (signed or unsigned form) replace Crc,
    // PackedSize and UnpackedSize. EZipError when the record runs past the end of the stream.
    void ReadLocalFile(TStream& Stream, uint64_t Offset, TLocalFile& LocalRecord, bool HeaderOnly, uint64_t PackedSize);

    // Extraction of stored, deflated, Deflate64, BZip2, LZMA, Zstandard and XZ entries, also
    // encrypted ones (traditional PKWARE encryption, WinZip AES) with the component's
    // Password. Refused entries: EZipError "Cannot process this file: NAME " (stored sizes
    // that differ, a deflated size beyond what deflate can expand to), EPasswordRequired with
    // that text for an encrypted entry without a password, EUnsupportedMethod (that text and
    // the reason) for other methods; EWrongPassword "wrong password for NAME"; EZipError when
    // the AES authentication code does not match (nothing is written then). Data streams
    // through 65536-byte blocks. Data that ends early writes nothing (a stream that ends at
    // its position is written and cut back; others receive the data once complete); corrupt
    // data raises EDecompressionError ("Error" for deflate).
    void ExtractToStream(TTorvaEntriesEntry& Item, TStream& Stream);
    void ExtractToFile(TTorvaEntriesEntry& Item, const std::string& FileName);

    static uint32_t CalculateCRCFromString(std::string_view Data);
    static uint32_t CalculateCRCFromStream(TStream& Stream);

    // Adding. Each returns the new entry (owned by the collection), or nullptr from AddFile
    // when no file matches FileName. Replaces an entry of the same name ignoring case.
    // New entries are stored as Info-ZIP stores them on Unix: "version made by" host 3, the
    // source's st_mode in the upper 16 bits of the external attributes above the DOS
    // attribute byte, and an extended timestamp extra field with the modification time in
    // UTC in both records. AddStreamFast and AddStreamRebuild have no file behind them: the
    // mode is 0100644 (0100444 with the read-only bit, 040755 with the folder bit) and the
    // UTC time is LastModified taken as local time.
    TTorvaEntriesEntry* AddFile(const std::string& FileName);
    TTorvaEntriesEntry* AddFile(const std::string& FileName, const std::string& NewFileName);
    // One batch; false when one add raised an error (the error is swallowed).
    bool AddFiles(const TStringList& FileNames);
    // A file of a batch: read from FileName and stored under NewFileName, as AddFile's two
    // arguments.
    struct TFileToAdd {
        std::string FileName;
        std::string NewFileName;
    };
    struct TBatchResult {
        // For each file processed, in order: its new entry, or nullptr for a file that does
        // not exist (skipped, as AddFile does), one OnUnopened skipped, or one whose entry a
        // later file of the batch replaced.
        std::vector<TTorvaEntriesEntry*> Entries;
        // Why the batch stopped ("" when every file was processed). When a file failed (it
        // could not be read, or the format's limits), it is the one at Entries.size(): the
        // files before it were added, the ones from it on not. When writing the archive
        // failed, nothing of the batch was added and Entries is empty.
        std::string Error;
    };
    // The adds that AddFile would make for each file in turn inside AddFiles, made as one
    // change: BatchMode is on meanwhile, DoChange(2) fires once at the end, and an error
    // ends the batch with the entries before the failing file added (it is reported in the
    // result, not raised). The files are read and compressed on several threads at once and
    // written in order: every new local record, then one central directory and end record,
    // with one safety bridge and one pair of flushes for each 64 MiB of new records. Entries
    // of the same names are replaced after the new records are written, in one removal.
    // A process killed meanwhile leaves the archive as it was before the batch (or, when
    // entries are replaced, with every new entry and the old ones of the same names).
    // OnFile, when set, is called on the caller's thread as each file's turn comes.
    // OnUnopened, when set, is asked in the file's turn about a file that exists but cannot
    // be opened (Errno from open) or that is the archive itself (Errno 0); when it returns
    // true the file is skipped (nullptr in Entries) instead of ending the batch. Each file
    // is opened once, and its attributes come from the opened file.
    struct TUnopenedFile {
        size_t Index;
        int Errno;
    };
    TBatchResult AddFileBatch(const std::vector<TFileToAdd>& Files,
                              const std::function<void(size_t Index)>& OnFile = {},
                              const std::function<bool(const TUnopenedFile&)>& OnUnopened = {});
    TTorvaEntriesEntry* AddStreamFast(const std::string& Name, uint16_t ExternalAttributes, TStream& Stream,
                                      TDateTime LastModified);
    TTorvaEntriesEntry* AddStreamRebuild(const std::string& Name, uint16_t ExternalAttributes, TStream& Stream,
                                         TDateTime LastModified);
    // Adds the folder FolderName from disk as a folder entry "NewFolderName/" (no data) with
    // the folder's mode and time; nullptr when no folder is there. Under the save method.
    TTorvaEntriesEntry* AddFolder(const std::string& FolderName, const std::string& NewFolderName);

    // Removing. Index errors come before anything changes.
    void Remove(int Index);
    void RemoveBatch(std::vector<int>& IndexList);  // sorted in place
    static void SortList(std::vector<int>& List);

private:
    friend class TTorva;
    friend class torva::TArchiveWriter;
    friend class torva::TChangeGuard;
    // ParseCentralDirectory; KeepTail: the directory is read with the end records and the
    // comment in one piece, which the component then keeps for its freshness check.
    // Visit: every record goes to it in one reused entry and none is kept (Keep unused).
    bool ReadCentralDirectory(TStream& Stream, const TNameFilter& Keep, bool KeepTail,
                              const TEntryVisitor* Visit = nullptr);

    TTorva* FArchive;
    std::vector<std::unique_ptr<TTorvaEntriesEntry>> FItems;
    bool FIsZipFile = false;
    // Overlapping, once known: -1 not yet, else 0 or 1. Readers on several threads may ask
    // at once; every change of the collection forgets it.
    mutable std::atomic<int> FOverlapping{-1};
};

// ---------------------------------------------------------------------------------------
// Reading entries on several threads at once
// ---------------------------------------------------------------------------------------

// Called after each block of uncompressed data (at most 65536 bytes) with its size, on the
// thread that reads.
using TEntryDataHook = std::function<void(int64_t Bytes)>;

// Item.ExtractToStream(Stream) and Item.Test(), reading the archive through Source instead
// of the component's ZipStream: the same bytes, refusals, messages and results (deflate data
// that ends early writes nothing; the same CRC-32 verdict). Source is the archive file opened
// by the caller (read-only is enough) or a TJoinedStream (TorvaJoined.h); it is read only with positioned reads
// (ReadAt), so its position does not matter. Neither touches the component: CurrentDataSize stays as it is and no event
// fires. Several threads may call them at once for entries of one archive, each with its own Source and Stream, while
// nobody adds, removes, parses or closes meanwhile. Memory is bounded: data moves through fixed 65536-byte buffers (a
// Stream that does not end at its position receives the data once complete, through an in-memory spool).
void ExtractEntryToStream(TStream& Source, const TTorvaEntriesEntry& Item, TStream& Stream,
                          const TEntryDataHook& OnData = {});
bool TestEntry(TStream& Source, const TTorvaEntriesEntry& Item, const TEntryDataHook& OnData = {});

// Running CRC-32 of the ZIP format (start with 0), for callers that check data they write.
namespace torva {
uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Size);
}

// ---------------------------------------------------------------------------------------
// Checking entries for a report
// ---------------------------------------------------------------------------------------

// Why the engine cannot read Item as things stand, or "" when it can: "encrypted, no
// password" (the component has no Password), "method N not supported" (also for the method
// inside a WinZip AES field), "strong encryption not supported".
std::string UnreadableReason(const TTorvaEntriesEntry& Item);

// The name of compression method Method as archivers show it ("Stored", "Deflate", "BZip2",
// "PPMd", ...); "" for a method without a known name.
std::string CompressionMethodName(uint16_t Method);

// The compression method of Item's data: the method of its WinZip AES field for an AES
// entry (99 itself when that field is missing or damaged), else the record's method.
uint16_t EntryDataMethod(const TTorvaEntriesEntry& Item);

// What is wrong when Item's local header, read from Source, names it otherwise than its
// central directory record: extraction goes by the central name; the test and extraction
// report the difference. "" when the names agree or there is no local header to compare.
std::string LocalNameMismatch(TStream& Source, const TTorvaEntriesEntry& Item);

// Whether Crc, computed over Item's extracted data, is right: equal to the stored CRC-32, or
// any value for an AE-2 entry, whose data the AES authentication code covers instead (its
// stored CRC-32 is 0).
bool EntryCrcMatches(const TTorvaEntriesEntry& Item, uint32_t Crc);

enum TCheckVerdict { cvPassed = 0, cvFailed = 1, cvSkipped = 2 };
struct TEntryCheck {
    TCheckVerdict Verdict = cvFailed;
    std::string Reason;  // skipped: UnreadableReason; failed: the error or "CRC-32 or size mismatch"
};
// The test a report shows: unlike Test, an encrypted entry is really read (with the
// component's Password) and one that cannot be read is skipped with its reason. Raises
// nothing an entry can cause. The first form reads through Source like TestEntry; the
// second through the component's ZipStream with its progress events.
TEntryCheck CheckEntry(TStream& Source, const TTorvaEntriesEntry& Item, const TEntryDataHook& OnData = {});
TEntryCheck CheckEntry(TTorvaEntriesEntry& Item);

// Whether the component's Password opens the encrypted entry Item, by its encryption header
// alone (ZipCrypto checks one byte: one wrong password in 256 passes it, and the data's
// CRC-32 catches it later). True for an entry that is not encrypted, false without a
// password. Raises EZipError for a header cut short or a damaged AES field.
bool PasswordOpens(TTorvaEntriesEntry& Item);

// ---------------------------------------------------------------------------------------
// The component
// ---------------------------------------------------------------------------------------

class TTorva {
public:
    TTorva();
    virtual ~TTorva();  // frees ZipStream without a change event
    TTorva(const TTorva&) = delete;
    TTorva& operator=(const TTorva&) = delete;

    // Published properties.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value) { FFileName = Value; }
    bool IsZipFile() const { return FIsZipFile; }
    TZipSaveMethod SaveMethod() const { return FSaveMethod; }
    void SetSaveMethod(TZipSaveMethod Value) { FSaveMethod = Value; }
    bool StoreRelativePath() const { return FStoreRelativePath; }
    void SetStoreRelativePath(bool Value) { FStoreRelativePath = Value; }
    TZipCompressionType CompressionType() const { return FCompressionType; }
    void SetCompressionType(TZipCompressionType Value);  // ctUnknown is stored as ctNormal
    // The archive comment, read from the archive on every call.
    const TStringList& Comment();
    // Rewrites the comment in the archive, unless its text equals the cached one.
    void SetComment(const TStringList& Value);
    // The archive comment as the bytes it is, NUL bytes and line ends included.
    std::string CommentBytes();
    // Stores Bytes as the comment exactly (no line end added), unless it is the comment
    // already. The same errors as SetComment (longer than 65535 bytes, the end signature).
    void SetCommentBytes(const std::string& Bytes);
    const TStringList& FileNames();  // DOS-form names of all entries
    bool Active() const { return FIsZipFile; }
    void SetActive(bool Value);
    // Threads that compress the data of one added entry; 1 after construction. With 1, an
    // add compresses through one zlib stream on the caller's thread (OnCompressFile after
    // each full 65536-byte output buffer). With more, data of over 128 KiB is cut into
    // blocks (64 to 256 KiB) deflated at once on that many threads and joined into one raw
    // deflate stream: the entry is the same normal deflated entry (same CRC-32, flags and
    // records; the data within a few bytes a block of zlib's), and OnCompressFile fires on
    // the caller's thread after each block written, Current rising up to Total. 0 is stored
    // as 1; at most 256.
    unsigned CompressionThreads() const { return FCompressionThreads; }
    void SetCompressionThreads(unsigned Value);
    // Whether an in-place add or removal flushes the archive to disk (fsync) before and
    // after it drops its safety copy of the directory; true after construction. Without
    // it a killed process still leaves a readable archive, but a power loss or a system
    // crash during the change may not; it saves two flushes per change, which on a large
    // compaction is most of its time.
    bool SyncWrites() const { return FSyncWrites; }
    void SetSyncWrites(bool Value) { FSyncWrites = Value; }
    // Opening reads each entry's local header when it is first asked for rather than all
    // of them up front: for a program that shows or changes a few entries of a large
    // archive. The first read of a deferred record may come from any thread.
    bool DeferLocalHeaders() const { return FDeferLocalHeaders; }
    void SetDeferLocalHeaders(bool Value) { FDeferLocalHeaders = Value; }
    // Whether AddFile stores a symbolic link as a link (mode 0120000, the data its target, as
    // zip -y does) instead of the file it points to; false after construction.
    bool StoreSymbolicLinks() const { return FStoreSymbolicLinks; }
    void SetStoreSymbolicLinks(bool Value) { FStoreSymbolicLinks = Value; }

    // Every change of an archive file (add, remove, comment) holds an exclusive lock on it
    // (TFileStream::Lock) from its first read to its last write, unless the caller holds
    // one already, and first checks that the file still is the one last read or written
    // (ChangedOnDisk); if not, the archive is read again (change code 1) and the change is
    // refused with EArchiveChanged. When another program holds the lock, a change waits for
    // it (OnLockWait fires first), or with WaitForLock false raises EArchiveBusy at once.
    bool WaitForLock() const { return FWaitForLock; }
    void SetWaitForLock(bool Value) { FWaitForLock = Value; }
    std::function<void(TTorva& Sender)> OnLockWait;
    // True when the open archive file no longer holds what the engine last read or wrote:
    // another size, other bytes from the central directory to the end of the comment, a
    // later modification or status change time (to the nanosecond: a write of the same size
    // anywhere in the file), or its name now names another file. False when no archive file
    // is open.
    bool ChangedOnDisk();

    // The compression method of added entries: 8 deflate after construction (at the level
    // of CompressionType), 0 stored, 12 BZip2, 14 LZMA, 93 Zstandard, 95 XZ. Empty data is
    // stored whatever the method. EZipError for a method the engine cannot write.
    uint16_t AddMethod() const { return FAddMethod; }
    void SetAddMethod(uint16_t Value);
    // Whether added entries are encrypted with WinZip AES-256 (AE-2) under Password, which
    // must be set then (EZipError otherwise); false after construction.
    bool EncryptAdded() const { return FEncryptAdded; }
    void SetEncryptAdded(bool Value);

    // The password of encrypted entries for extraction and CheckEntry (also on other
    // threads); none after construction and after Close. An empty password is a password.
    // Kept in memory only, and wiped when replaced or forgotten.
    const std::optional<std::string>& Password() const { return FPassword; }
    void SetPassword(std::optional<std::string> Value);

    std::function<void(TTorva& Sender, int32_t Current, int32_t Total)> OnDecompressFile;
    std::function<void(TTorva& Sender, int32_t Current, int32_t Total)> OnCompressFile;
    std::function<void(TTorva& Sender, int ChangeType)> OnZipChange;

    TTorvaEntries& Entries() { return FEntries; }

    // Close, then OpenFile, then FileName := FileName (also when it is no archive).
    void Open(const std::string& FileName);
    // Opens read-write and parses; EFOpenError when the file cannot be opened so.
    void OpenFile(const std::string& FileName);
    // Takes ownership of Stream and parses it; change code 1 in both outcomes.
    void OpenStream(std::unique_ptr<TStream> Stream);
    void Close();  // change code 0, also when nothing is open
    virtual void DoChange(int ChangeType);

    // Why the last parse found no archive ("" after a successful one): for example
    // "Not a ZIP archive" or "part 2 of a split archive; join the parts first".
    const std::string& LastParseError() const { return FLastParseError; }

    void ExtractToFile(TTorvaEntriesEntry& Item, const std::string& FileName);
    void Remove(std::vector<int>& IndexList);

    static std::string EntryFileName(const std::string& ZipName);
    static std::string EntryFilePath(const std::string& ZipName);
    // A new, empty file of mode 0600 with a unique name in $TMPDIR or /tmp.
    static std::string NewTempFileName();

    // Rewriting into another stream, from its current position; no event.
    void SaveToStream(TStream& Stream);
    static void WriteEmptyArchive(TStream& Stream);
    void RebuildLocalFiles(TStream& Stream);
    void RebuildCentralDirectory(TStream& Stream);
    void RebuildEndOfCentralDirectory(TStream& Stream);

    // Progress hooks of the compressor and the decompressor.
    void CompressProgress(TCustomZlibStream& Sender);
    void DecompressProgress(TCustomZlibStream& Sender);

    // Engine state, readable for callers and tests.
    TStream* ZipStream() const { return FZipStream.get(); }
    const TEndOfCentralDir& EndOfCentralDir() const { return FEnd.EndOfCentralDir; }
    int64_t EndOfCentralDirOffset() const { return FEnd.EndOfCentralDirOffset; }
    int64_t ZipCommentOffset() const { return FEnd.ZipCommentOffset; }
    // The central directory as the last parse placed it: its position in the stream (with
    // OffsetShift), its size and its count of records, from the Zip64 end record when the
    // archive has one.
    int64_t CentralDirOffset() const { return FEnd.CentralDirOffset; }
    int64_t CentralDirSize() const { return FEnd.CentralDirSize; }
    uint64_t CentralDirEntries() const { return FEnd.EntryCount; }
    // The archive has a Zip64 end record (at Zip64EndOfCentralDirOffset, with a locator
    // right before the end record).
    bool HasZip64End() const { return FEnd.HasZip64End; }
    const TZip64EndOfCentralDir& Zip64EndOfCentralDir() const { return FEnd.Zip64EndOfCentralDir; }
    int64_t Zip64EndOfCentralDirOffset() const { return FEnd.Zip64EndOfCentralDirOffset; }
    // Bytes of data in front of the archive that its stored offsets do not count (a stub
    // prepended without fixing the offsets): every stored offset is read this much further on.
    // 0 for a usual archive.
    int64_t OffsetShift() const { return FEnd.OffsetShift; }
    // The directory held more records than the end records count (most often a 16-bit count
    // that wrapped: more than 65535 records without Zip64): every record was read, and
    // CentralDirEntries is the number of records.
    bool EntryCountDisagrees() const { return FEnd.EntryCountDisagrees; }
    int64_t CurrentDataSize() const { return FCurrentDataSize; }
    bool BatchMode() const { return FBatchMode; }
    const std::vector<uint64_t>& LocalHeaderOffsets() const { return FLocalHeaderOffsets; }
    const TEndOfCentralDir& NewEndOfCentralDir() const { return FNewEndOfCentralDir; }
    int64_t NewEndOfCentralDirOffset() const { return FNewEndOfCentralDirOffset; }
    int64_t NewZipCommentOffset() const { return FNewZipCommentOffset; }

private:
    friend class TTorvaEntries;
    friend class TTorvaEntriesEntry;
    friend class torva::TArchiveWriter;
    friend void torva::AdoptEnd(TTorva& Archive, const torva::TDirectoryEnd& End, const torva::TWrittenEnd& Written);
    friend class torva::TChangeGuard;

    // Writes Text as the comment (the caller holds the change guard); false when no archive
    // is open, which clears the cached comment.
    bool WriteComment(const std::string& Text);
    // Remembers what ChangedOnDisk compares with, from the archive file as it is now. The
    // tail's bytes are taken from a TakeKnownTail since the last call when they are what the
    // file now holds there, and read from the file otherwise.
    void RememberFileState();
    // The tail (central directory, end records, comment) that a parse has just read or a
    // change has just written, starting at Offset: the next RememberFileState need not read it.
    void TakeKnownTail(int64_t Offset, std::string Bytes);
    friend torva::TEntryReading torva::ComponentReading(TTorva& Archive);

    std::string FFileName;
    bool FIsZipFile = false;
    TZipSaveMethod FSaveMethod = FastSave;
    bool FStoreRelativePath = true;
    TZipCompressionType FCompressionType = ctMaximum;
    unsigned FCompressionThreads = 1;
    bool FSyncWrites = true;
    bool FDeferLocalHeaders = false;
    bool FStoreSymbolicLinks = false;
    TTorvaEntries FEntries;
    std::unique_ptr<TStream> FZipStream;
    // The end records as read or last written, and where the directory they name lies: one
    // value, so that a change keeps a copy of it and puts it back whole.
    struct TEndState {
        int64_t EndOfCentralDirOffset = 0;
        TEndOfCentralDir EndOfCentralDir;
        int64_t ZipCommentOffset = 0;
        int64_t CentralDirOffset = 0;
        int64_t CentralDirSize = 0;
        uint64_t EntryCount = 0;  // records the end records count
        bool HasZip64End = false;
        TZip64EndOfCentralDir Zip64EndOfCentralDir;
        int64_t Zip64EndOfCentralDirOffset = 0;
        int64_t OffsetShift = 0;
        bool EntryCountDisagrees = false;
    };
    TEndState FEnd;
    TStringList FZipComment;
    TStringList FFileNamesList;
    int64_t FCurrentDataSize = 0;
    bool FBatchMode = false;
    std::vector<uint64_t> FLocalHeaderOffsets;
    TEndOfCentralDir FNewEndOfCentralDir;
    int64_t FNewEndOfCentralDirOffset = 0;
    int64_t FNewZipCommentOffset = 0;
    // The rewritten directory (RebuildCentralDirectory) in 64-bit values, and whether its
    // end records took the Zip64 form.
    int64_t FNewCentralDirOffset = 0;
    int64_t FNewCentralDirSize = 0;
    bool FNewZip64End = false;
    std::string FLastParseError;
    bool FWaitForLock = true;
    // The archive file as last read or written (see ChangedOnDisk); Size -1: nothing known.
    struct TFileState {
        int64_t Size = -1;
        uint64_t Device = 0, Inode = 0;
        // The data's and the inode's last change, to the nanosecond: a write by another
        // program that leaves size and tail as they were still moves them.
        int64_t ModifiedSec = 0, ModifiedNsec = 0, ChangedSec = 0, ChangedNsec = 0;
        int64_t TailOffset = 0;
        std::string Tail;    // the central directory, end record and comment
        bool Taken = false;  // TailOffset and Tail come from TakeKnownTail, the rest is unknown
    } FKnownFile;
    std::optional<std::string> FPassword;
    uint16_t FAddMethod = 8;
    bool FEncryptAdded = false;
};
