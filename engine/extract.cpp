// Extraction and the integrity test.
//
// Entry data streams from the archive through bounded buffers: compressed input is read in
// 65536-byte blocks (the decompressor's progress cadence) and output leaves in blocks of the
// same size. A deflated entry that inflates to fewer bytes than its stated size produces no
// output at all: what was written is cut back.
#include "Torva.h"
#include "TorvaZlib.h"
#include "internal/EngineInternal.h"
#include "internal/write_archive.h"
#include "internal/RecordEncoding.h"

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int64_t BlockSize = 65536;
// Deflate expands at most about 1032:1; anything claiming more is a lie about its size.
constexpr uint64_t MaxDeflateRatio = 1032;
constexpr uint64_t DeflateSlack = 1024;

using Sink = std::function<void(const char* Data, size_t Size)>;

// The compressed data of an entry as a stream: a window on the archive. Reads fill the
// whole request unless the window ends.
class TEntrySource : public TStream {
public:
    TEntrySource(TStream& Archive, int64_t Start, int64_t Length) : FArchive(Archive), FStart(Start), FLength(Length) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t Want = std::min(Count, FLength - FPos);
        if (Want <= 0) return 0;
        torva::ReadExactAt(FArchive, FStart + FPos, Buffer, Want);
        FPos += Want;
        return Want;
    }
    int64_t Write(const void*, int64_t) override { throw EStreamError("Invalid stream operation"); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return FPos;
        throw EStreamError("Invalid stream operation");
    }
    void SetSize(int64_t) override { throw EStreamError("Invalid stream operation"); }

private:
    TStream& FArchive;
    int64_t FStart, FLength;
    int64_t FPos = 0;
};

// Checks that the engine can extract Item at all and that its sizes are possible, before
// anything is read or allocated.
void CheckExtractable(const TTorvaEntriesEntry& Item, const TStream* Zip) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    const bool Supported = (C.Method == 0 || C.Method == 8) && !Item.Encrypted();
    const bool StoredSizesAgree = C.Method != 0 || Item.PackedSize() == Item.UnpackedSize();
    const uint64_t Unpacked = Item.UnpackedSize();
    const bool DeflatePossible =
        C.Method != 8 || (Unpacked - std::min(Unpacked, DeflateSlack)) / MaxDeflateRatio <= Item.PackedSize();
    if (!Supported || !StoredSizesAgree || !DeflatePossible) throw EZipError(torva::RefusedMessage(Item.FileName()));
    if (!Zip) throw EZipError("No archive is open");
}

// Produces Item's uncompressed data into Out. False when deflate data ended before the
// stated size came out (Out has then received a part).
bool ExtractData(const TTorvaEntriesEntry& Item, const Sink& Out, const torva::TEntryReading& How) {
    CheckExtractable(Item, How.Archive);
    TStream& Zip = *How.Archive;
    const TCentralDirectoryFile& C = Item.CentralRecord();
    const auto Packed = static_cast<int64_t>(Item.PackedSize());
    const auto Unpacked = static_cast<int64_t>(Item.UnpackedSize());
    const int64_t Start = Packed > 0 ? torva::EntryDataOffset(Item, Zip) : 0;
    const auto Emit = [&](const char* Data, int64_t Size) {
        Out(Data, static_cast<size_t>(Size));
        if (How.OnData) How.OnData(Size);
    };

    if (C.Method == 0) {
        if (Packed == 0) return true;
        if (How.CurrentDataSize) *How.CurrentDataSize = Unpacked;
        std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Packed, BlockSize)));
        for (int64_t Done = 0; Done < Packed;) {
            const int64_t Chunk = std::min<int64_t>(Packed - Done, BlockSize);
            torva::ReadExactAt(Zip, Start + Done, Buffer.data(), Chunk);
            Emit(Buffer.data(), Chunk);
            Done += Chunk;
        }
        return true;
    }

    if (How.CurrentDataSize) *How.CurrentDataSize = Unpacked;
    TEntrySource Source(Zip, Start, Packed);
    TDecompressionStream Inflater(Source, TZlibFormat::Raw);
    if (How.OnInflateProgress) Inflater.OnProgress = How.OnInflateProgress;
    std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Unpacked, BlockSize)));
    for (int64_t Left = Unpacked; Left > 0;) {
        const int64_t Want = std::min(Left, BlockSize);
        const int64_t Got = Inflater.Read(Buffer.data(), Want);
        if (Got > 0) Emit(Buffer.data(), Got);
        if (Got < Want) return false;
        Left -= Got;
    }
    return true;
}

void CutBack(TStream& Stream, int64_t Size) {
    Stream.SetSize(Size);
    Stream.SetPosition(Size);
}

void CreateFolders(const std::string& Path) {
    for (size_t Pos = 1; Pos <= Path.size(); ++Pos) {
        if (Pos == Path.size() || Path[Pos] == '/') {
            const std::string Part = Path.substr(0, Pos);
            ::mkdir(Part.c_str(), 0777);  // a folder that cannot be made is passed over
        }
    }
}

}  // namespace

namespace torva {

int64_t EntryDataOffset(TTorvaEntriesEntry& Item) {
    TStream* Zip = Item.Collection().Archive().ZipStream();
    if (!Zip) throw EZipError("No archive is open");
    return EntryDataOffset(Item, *Zip);
}

int64_t EntryDataOffset(const TTorvaEntriesEntry& Item, TStream& Zip) {
    TLocalFile Local;
    ReadEntryLocalRecord(Zip, Item, Local, true);
    if (Local.Signature != LocalFileSignature) throw EZipError("The local header of " + Item.FileName() + " is missing");
    const int64_t Start = static_cast<int64_t>(Item.LocalOffset()) + LocalHeaderSize(Local);
    if (static_cast<int64_t>(Item.PackedSize()) > Zip.Size() - Start)
        throw EZipError("The archive ends inside the data of " + Item.FileName());
    return Start;
}

void WriteEntryData(const TTorvaEntriesEntry& Item, TStream& Stream, const TEntryReading& How) {
    RefuseOverlapping(Item);
    // Streams that end where the data goes are written directly and cut back on failure;
    // others receive the data only once it is complete.
    bool Direct = false;
    int64_t Start = 0;
    try {
        Start = Stream.Position();
        Direct = Start == Stream.Size();
    } catch (const EStreamError&) {
        Direct = false;
    }

    if (!Direct) {
        // Memory for small data, a nameless temporary file for more: bounded either way.
        TScratch Spool(Item.UnpackedSize());
        TStream& Held = Spool.Stream();
        if (ExtractData(Item, [&Held](const char* D, size_t N) { Held.WriteBuffer(D, static_cast<int64_t>(N)); }, How))
            Stream.CopyFrom(Held, 0);
        return;
    }

    bool Complete;
    try {
        Complete = ExtractData(
            Item, [&Stream](const char* D, size_t N) { Stream.WriteBuffer(D, static_cast<int64_t>(N)); }, How);
    } catch (...) {
        try {
            CutBack(Stream, Start);
        } catch (const Exception&) {
            // The first error is the one to report.
        }
        throw;
    }
    if (!Complete) {
        try {
            CutBack(Stream, Start);
        } catch (const EStreamError&) {
            // A pipe or a terminal keeps what it got: the short result shows the damage to
            // a caller that counts, and no error about resizing hides it.
        }
    }
}

bool EntryMatchesCrc(const TTorvaEntriesEntry& Item, const TEntryReading& How) {
    if (Item.Encrypted()) return true;
    RefuseOverlapping(Item);
    uint32_t Crc = 0;
    const bool Complete = ExtractData(
        Item, [&Crc](const char* Data, size_t Size) { Crc = UpdateCrc32(Crc, Data, Size); }, How);
    if (!Complete) Crc = 0;  // nothing counts as extracted
    return Crc == Item.Crc();
}

}  // namespace torva

int64_t TTorvaEntriesEntry::GetCompressedData(TStream& Stream) {
    TTorva& Archive = FCollection->Archive();
    if (!Archive.ZipStream()) throw EZipError("No archive is open");
    int64_t Written = 0;
    if (FCentralRecord.Method == 8) {
        // The one place that hands out deflate data in zlib form: the header, no trailer.
        uint8_t Header[ZlibHeaderSize];
        torva::ZlibHeaderFor(FCentralRecord.Flags, Header);
        Stream.WriteBuffer(Header, ZlibHeaderSize);
        Written = ZlibHeaderSize;
    }
    if (FPackedSize > 0) {
        torva::CopyRange(*Archive.ZipStream(), torva::EntryDataOffset(*this), static_cast<int64_t>(FPackedSize), Stream);
        Written += static_cast<int64_t>(FPackedSize);
    }
    return Written;
}

void TTorvaEntriesEntry::ExtractToStream(TStream& Stream) { FCollection->ExtractToStream(*this, Stream); }

void TTorvaEntriesEntry::ExtractToFile(const std::string& FileName) { FCollection->ExtractToFile(*this, FileName); }

bool TTorvaEntriesEntry::Test() {
    if (FEncrypted) return true;
    TTorva& Archive = FCollection->Archive();
    torva::TEntryReading How;
    How.Archive = Archive.ZipStream();
    How.OnInflateProgress = [&Archive](TCustomZlibStream& Sender) { Archive.DecompressProgress(Sender); };
    How.CurrentDataSize = &Archive.FCurrentDataSize;
    return torva::EntryMatchesCrc(*this, How);
}

uint64_t TTorvaEntriesEntry::LocalEntrySize() const {
    return static_cast<uint64_t>(torva::LocalRecordSize(FLocalRecord, PackedSize()));
}

void TTorvaEntries::ExtractToStream(TTorvaEntriesEntry& Item, TStream& Stream) {
    TTorva& Archive = *FArchive;
    torva::TEntryReading How;
    How.Archive = Archive.ZipStream();
    How.OnInflateProgress = [&Archive](TCustomZlibStream& Sender) { Archive.DecompressProgress(Sender); };
    How.CurrentDataSize = &Archive.FCurrentDataSize;
    torva::WriteEntryData(Item, Stream, How);
}

void TTorvaEntries::ExtractToFile(TTorvaEntriesEntry& Item, const std::string& FileName) {
    if (Item.IsDirectory()) {
        if (FileName.empty()) throw EInOutError("Unable to create directory");
        CreateFolders(FileName);
        return;
    }
    TFileStream File(FileName, fmCreate);
    ExtractToStream(Item, File);
}
