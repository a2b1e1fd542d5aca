// Extraction and the integrity test.
//
// Entry data streams from the archive through bounded buffers: compressed input is read in
// 65536-byte blocks (the decompressor's progress cadence); stored data leaves in blocks of
// the same size, inflated data in blocks of 1 MiB. A deflated entry that inflates to fewer
// bytes than its stated size produces no output at all: what was written is cut back.
#include "Torva.h"
#include "TorvaZlib.h"
#include "internal/decoders.h"
#include "internal/engine_internal.h"
#include "internal/archive_writer.h"
#include "internal/payload.h"
#include "internal/record_encoding.h"

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t BlockSize = 65536;
// Inflated output leaves in larger blocks: fewer calls into the sink and the checksum per
// byte. The progress cadence is that of the compressed input, which stays at BlockSize.
constexpr int64_t OutputBlockSize = 1 << 20;
// Deflate expands at most about 1032:1; anything claiming more is a lie about its size.
constexpr uint64_t MaxDeflateRatio = 1032;
constexpr uint64_t DeflateSlack = 1024;

using Sink = std::function<void(const char* Data, size_t Size)>;

std::string LongerMessage(const TTorvaEntriesEntry& Item) {
    return "The data of " + Item.FileName() + " is longer than its stated size";
}

// Refuses a method the engine cannot decode, before anything is read.
void CheckMethod(const TTorvaEntriesEntry& Item, const TStream* Zip) {
    if (!Zip) throw EZipError("No archive is open");
    const uint16_t Method = torva::DataMethod(Item);
    if (Method == torva::AesMethod) return;  // the damaged field is reported when the data is opened
    if (!torva::MethodSupported(Method)) {
        const std::string Name = CompressionMethodName(Method);
        throw EUnsupportedMethod(torva::RefusedMessage(Item.FileName()) + "(" + (Name.empty() ? "" : Name + ", ") +
                                 "method " + std::to_string(Method) + ", is not supported)");
    }
}

// Checks that the sizes are possible before anything is decoded or allocated.
void CheckSizes(const TTorvaEntriesEntry& Item, const torva::TEntryPayload& Payload) {
    const uint64_t Unpacked = Item.UnpackedSize();
    const auto Packed = static_cast<uint64_t>(Payload.Length);
    const bool StoredSizesAgree = Payload.Method != 0 || Packed == Unpacked;
    const bool DeflatePossible =
        Payload.Method != 8 || (Unpacked - std::min(Unpacked, DeflateSlack)) / MaxDeflateRatio <= Packed;
    if (!StoredSizesAgree || !DeflatePossible) throw EZipError(torva::RefusedMessage(Item.FileName()));
}

// Data of at least this size is decoded ahead on a thread of its own (see DecodeAhead).
constexpr int64_t DecodeAheadSize = 16 << 20;

// Reads Unpacked bytes from Decoder in blocks of OutputBlockSize on a thread of its own, a
// few blocks ahead, and passes each to Emit on the calling thread, in order. False when the
// data ended early (the blocks before were emitted); the decoder's error, or "longer than
// its stated size" (Longer) when more data follows, is raised on the calling thread after
// the blocks before it. An error of Emit stops the decoding.
template <typename TEmit>
bool DecodeAhead(TStream& Decoder, int64_t Unpacked, const TEmit& Emit, const std::string& Longer) {
    constexpr int Slots = 3;
    struct TBlock {
        std::vector<char> Data;
        int64_t Got = 0, Want = 0;
        bool Full = false;
    };
    TBlock Blocks[Slots];
    for (TBlock& B : Blocks) B.Data.resize(static_cast<size_t>(std::min<int64_t>(Unpacked, OutputBlockSize)));
    std::mutex Lock;
    std::condition_variable Changed;
    bool Stop = false, Ended = false, IsLonger = false;
    std::exception_ptr Failure;
    int Produced = 0;  // blocks decoded so far; block N lies in slot N % Slots
    std::thread Worker([&] {
        try {
            for (int64_t Left = Unpacked, Next = 0; Left > 0; ++Next) {
                TBlock& B = Blocks[Next % Slots];
                {
                    std::unique_lock<std::mutex> Guard(Lock);
                    Changed.wait(Guard, [&] { return Stop || !B.Full; });
                    if (Stop) return;
                }
                B.Want = std::min(Left, OutputBlockSize);
                B.Got = Decoder.Read(B.Data.data(), B.Want);
                Left -= B.Got;
                const bool Short = B.Got < B.Want;
                {
                    std::lock_guard<std::mutex> Guard(Lock);
                    B.Full = true;
                    ++Produced;
                    if (Short) Ended = true;
                }
                Changed.notify_all();
                if (Short) return;
            }
            // The data must end where its stated size says: more output is damage too.
            char Probe = 0;
            const bool More = Decoder.Read(&Probe, 1) > 0;
            std::lock_guard<std::mutex> Guard(Lock);
            IsLonger = More;
            Ended = true;
        } catch (...) {
            std::lock_guard<std::mutex> Guard(Lock);
            Failure = std::current_exception();
            Ended = true;
        }
        Changed.notify_all();
    });
    const auto Halt = [&] {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Stop = true;
        }
        Changed.notify_all();
        Worker.join();
    };
    try {
        for (int Taken = 0;; ++Taken) {
            TBlock& B = Blocks[Taken % Slots];
            {
                std::unique_lock<std::mutex> Guard(Lock);
                Changed.wait(Guard, [&] { return B.Full || (Ended && Taken >= Produced); });
                if (!B.Full) break;  // every block is taken
            }
            if (B.Got > 0) Emit(B.Data.data(), B.Got);
            const bool Short = B.Got < B.Want;
            {
                std::lock_guard<std::mutex> Guard(Lock);
                B.Full = false;
            }
            Changed.notify_all();
            if (Short) {
                Halt();
                return false;
            }
        }
    } catch (...) {
        Halt();
        throw;
    }
    Worker.join();
    if (Failure) std::rethrow_exception(Failure);
    if (IsLonger) throw EDecompressionError(Longer);
    return true;
}

// Produces Item's uncompressed data into Out. False when the data ended before the stated
// size came out (Out has then received a part).
bool ExtractData(const TTorvaEntriesEntry& Item, const Sink& Out, const torva::TEntryReading& How) {
    CheckMethod(Item, How.Archive);
    TStream& Zip = *How.Archive;
    const auto Unpacked = static_cast<int64_t>(Item.UnpackedSize());
    const int64_t Start = Item.PackedSize() > 0 ? torva::EntryDataOffset(Item, Zip) : 0;
    torva::TEntryPayload Payload = torva::OpenPayload(Item, Zip, Start, Item.Collection().Archive().Password());
    CheckSizes(Item, Payload);
    const auto Emit = [&](const char* Data, int64_t Size) {
        Out(Data, static_cast<size_t>(Size));
        if (How.OnData) How.OnData(Size);
    };
    const auto Finish = [&Payload] {
        if (Payload.Finish) Payload.Finish();
        return true;
    };

    if (Payload.Method == 0) {
        if (Payload.Length == 0) return Finish();
        if (How.CurrentDataSize) *How.CurrentDataSize = Unpacked;
        std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Payload.Length, BlockSize)));
        for (int64_t Done = 0; Done < Payload.Length;) {
            const int64_t Chunk = std::min<int64_t>(Payload.Length - Done, BlockSize);
            if (Payload.Stream->Read(Buffer.data(), Chunk) != Chunk) throw EReadError("Stream read error");
            Emit(Buffer.data(), Chunk);
            Done += Chunk;
        }
        return Finish();
    }

    if (How.CurrentDataSize) *How.CurrentDataSize = Unpacked;
    std::unique_ptr<TStream> Decoder;
    if (Payload.Method == 8) {
        auto Inflater = std::make_unique<TDecompressionStream>(*Payload.Stream, TZlibFormat::Raw);
        if (How.OnInflateProgress) Inflater->OnProgress = How.OnInflateProgress;
        Decoder = std::move(Inflater);
    } else {
        auto Other = torva::NewDecoder(Payload.Method, *Payload.Stream);
        if (How.OnDecodeProgress) Other->OnProgress = How.OnDecodeProgress;
        Decoder = std::move(Other);
    }
    // Without progress hooks, which must run on the caller's thread, large data is decoded
    // ahead on a thread of its own: the caller's writes (the kernel's time for them) and
    // checksum then overlap the decoding of the next block.
    if (Unpacked >= DecodeAheadSize && !How.OnInflateProgress && !How.OnDecodeProgress) {
        if (!DecodeAhead(*Decoder, Unpacked, Emit, LongerMessage(Item))) return false;
        return Finish();
    }
    std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Unpacked, OutputBlockSize)));
    for (int64_t Left = Unpacked; Left > 0;) {
        const int64_t Want = std::min(Left, OutputBlockSize);
        const int64_t Got = Decoder->Read(Buffer.data(), Want);
        if (Got > 0) Emit(Buffer.data(), Got);
        if (Got < Want) return false;
        Left -= Got;
    }
    // The data must end where its stated size says: more output is damage too.
    char Probe = 0;
    if (Decoder->Read(&Probe, 1) > 0) throw EDecompressionError(LongerMessage(Item));
    return Finish();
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
    if (Local.Signature != LocalFileSignature)
        throw EZipError("The local header of " + Item.FileName() + " is missing");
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
        if (ExtractData(
                Item, [&Held](const char* D, size_t N) { Held.WriteBuffer(D, static_cast<int64_t>(N)); }, How))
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
    RefuseOverlapping(Item);
    uint32_t Crc = 0;
    const bool Complete = ExtractData(
        Item, [&Crc](const char* Data, size_t Size) { Crc = UpdateCrc32(Crc, Data, Size); }, How);
    // Data that ends before its stated size is damage whatever the stored CRC-32 says (an
    // empty extraction would have the CRC-32 0).
    if (!Complete) return false;
    return EntryCrcMatches(Item, Crc);
}

TEntryReading ComponentReading(TTorva& Archive) {
    TEntryReading How;
    How.Archive = Archive.ZipStream();
    How.OnInflateProgress = [&Archive](TCustomZlibStream& Sender) { Archive.DecompressProgress(Sender); };
    How.OnDecodeProgress = [&Archive](int64_t Produced) {
        if (!Archive.OnDecompressFile) return;
        int32_t Current, Total;
        ScaleProgress(Produced, Archive.CurrentDataSize(), Current, Total);
        Archive.OnDecompressFile(Archive, Current, Total);
    };
    How.CurrentDataSize = &Archive.FCurrentDataSize;
    return How;
}

uint16_t DataMethod(const TTorvaEntriesEntry& Item) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    if (C.Method != AesMethod) return C.Method;
    const std::optional<TAesField> Field = FindAesField(C.Extra);
    return Field ? Field->Method : AesMethod;
}

}  // namespace torva

uint16_t EntryDataMethod(const TTorvaEntriesEntry& Item) { return torva::DataMethod(Item); }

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
        torva::CopyRange(*Archive.ZipStream(), torva::EntryDataOffset(*this), static_cast<int64_t>(FPackedSize),
                         Stream);
        Written += static_cast<int64_t>(FPackedSize);
    }
    return Written;
}

void TTorvaEntriesEntry::ExtractToStream(TStream& Stream) { FCollection->ExtractToStream(*this, Stream); }

void TTorvaEntriesEntry::ExtractToFile(const std::string& FileName) { FCollection->ExtractToFile(*this, FileName); }

bool TTorvaEntriesEntry::Test() {
    if (FEncrypted) return true;
    return torva::EntryMatchesCrc(*this, torva::ComponentReading(FCollection->Archive()));
}

uint64_t TTorvaEntriesEntry::LocalEntrySize() const {
    return static_cast<uint64_t>(torva::LocalRecordSize(LocalRecord(), PackedSize()));
}

void TTorvaEntries::ExtractToStream(TTorvaEntriesEntry& Item, TStream& Stream) {
    torva::WriteEntryData(Item, Stream, torva::ComponentReading(*FArchive));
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
