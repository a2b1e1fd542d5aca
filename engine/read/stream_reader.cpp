// TArchiveStreamReader: an archive read front to back through a 64 KiB window.
#include "StreamReader.h"

#include "internal/byte_cursor.h"
#include "internal/decoders.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Walks a ZIP archive in stream order without seeking: Next decodes a local header, ReadData
// decodes or skips that entry's bytes, and ReadRest returns what follows the last entry. They
// share one buffer, whose unread part lies between FStart and FEnd; Fill adds bytes behind it and
// Consume gives them up at the front. ReadData picks a path by method and by whether the
// compressed size is known, and these paths finish by reading the data descriptor when the header
// announces one. FCurrent points at the caller's entry object, which must stay alive until its
// data is read or skipped.
constexpr size_t WindowSize = 1 << 16;

using torva::LoadLe16, torva::LoadLe32, torva::LoadLe64;

// The local extra field's Zip64 sizes and extended timestamp.
void ReadExtra(TStreamedEntry& Entry) {
    const std::string& Extra = Entry.Header.Extra;
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Extra.data());
    // The bound guarantees a whole 4-byte field header, so one to three stray bytes at the end are
    // ignored.
    for (size_t At = 0; At + 4 <= Extra.size();) {
        const uint16_t Id = LoadLe16(Bytes + At), Length = LoadLe16(Bytes + At + 2);
        const uint8_t* Field = Bytes + At + 4;
        // A length that runs past the extra data stops the walk; fields read before it keep their
        // effect.
        if (At + 4 + Length > Extra.size()) break;
        if (Id == Zip64ExtraId) {
            Entry.Zip64 = true;
            size_t P = 0;
            // A 64-bit size is present only for a header field that holds 0xFFFFFFFF, unpacked
            // before packed. If only the packed size is marked, P stays 0 and the first 8 bytes
            // are that size.
            if (Entry.Header.UnpackedSize == 0xFFFFFFFF && P + 8 <= Length) {
                Entry.UnpackedSize = LoadLe64(Field + P);
                P += 8;
            }
            if (Entry.Header.PackedSize == 0xFFFFFFFF && P + 8 <= Length) Entry.PackedSize = LoadLe64(Field + P);
        } else if (Id == 0x5455 && Length >= 5 && (Field[0] & 1)) {
            // The signed cast lets times before 1970 come out negative.
            Entry.UnixTime = static_cast<int32_t>(LoadLe32(Field + 1));
        }
        At += 4 + Length;
    }
}

}  // namespace

// Exactly Count bytes of the reader's stream, for a decoder to pull from.
class TArchiveStreamReader::TWindow : public TStream {
public:
    TWindow(TArchiveStreamReader& Reader, uint64_t Count) : FReader(Reader), FLeft(Count) {}
    // May return fewer bytes than asked for, since it hands out only what is buffered; 0 means
    // that the entry's bytes are used up. A source that ends before that throws instead, so a
    // decoder cannot take a cut archive for a finished entry.
    int64_t Read(void* Buffer, int64_t Count) override {
        const size_t Want = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(Count), FLeft));
        if (Want == 0) return 0;
        if (!FReader.Fill(1)) throw EZipError("the archive ends inside an entry's data");
        const size_t Got = std::min(Want, FReader.FEnd - FReader.FStart);
        std::memcpy(Buffer, FReader.FBuffer.data() + FReader.FStart, Got);
        FReader.Consume(Got);
        FLeft -= Got;
        return static_cast<int64_t>(Got);
    }
    int64_t Write(const void*, int64_t) override { throw EStreamError("the window is read-only"); }
    int64_t Seek(int64_t, TSeekOrigin) override { throw EStreamError("the window cannot seek"); }
    void SetSize(int64_t) override { throw EStreamError("the window is read-only"); }
    uint64_t Left() const { return FLeft; }

private:
    TArchiveStreamReader& FReader;
    uint64_t FLeft;
};

TArchiveStreamReader::TArchiveStreamReader(TStream& Source) : FSource(Source), FBuffer(2 * WindowSize) {}

TArchiveStreamReader::~TArchiveStreamReader() = default;

// Makes at least Count unread bytes contiguous at FStart. False means that the source ended first,
// and the shorter remainder stays buffered for the caller to look at. A call may move or
// reallocate the buffer, so pointers into it must be taken again afterwards.
bool TArchiveStreamReader::Fill(size_t Count) {
    while (FEnd - FStart < Count && !FEnded) {
        // Unread bytes move to the front only when a full window no longer fits behind them. With
        // FStart = FEnd = 70000, 70000 + 65536 exceeds the 131072 bytes of the buffer, so both
        // drop to 0 and the read starts at the front.
        if (FStart > 0 && FEnd + WindowSize > FBuffer.size()) {
            std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
            FEnd -= FStart;
            FStart = 0;
        }
        // Growth is needed when the unread bytes alone leave too little room, as with a long name
        // and extra field, which can reach 2 * 65535 bytes together.
        if (FEnd + WindowSize > FBuffer.size()) FBuffer.resize(FEnd + WindowSize);
        const int64_t Got = FSource.Read(FBuffer.data() + FEnd, static_cast<int64_t>(WindowSize));
        if (Got <= 0)
            FEnded = true;
        else
            FEnd += static_cast<size_t>(Got);
    }
    return FEnd - FStart >= Count;
}

// The caller must have had Count bytes buffered by Fill. FConsumed is the position in the stream,
// which moving the buffer does not change.
void TArchiveStreamReader::Consume(size_t Count) {
    FStart += Count;
    FConsumed += Count;
}

// Returns false without consuming the signature when the central directory or an end record is
// next, so that ReadRest starts with it. A clean end of the stream also gives false; one to three
// leftover bytes throw.
bool TArchiveStreamReader::Next(TStreamedEntry& Entry) {
    // Data the caller did not read must be passed over first, as the next header is behind it.
    // This also comes before Entry is reset, because the caller may pass the same object again and
    // FCurrent still points to it.
    if (FDataPending) ReadData(nullptr);
    // The marker that a split archive (or one written as if it were) starts with.
    if (FConsumed == 0 && Fill(4) && LoadLe32(FBuffer.data() + FStart) == DataDescriptorSignature) Consume(4);
    if (!Fill(4)) {
        if (FEnd != FStart) throw EZipError("the archive ends inside a record");
        return false;
    }
    const uint32_t Signature = LoadLe32(FBuffer.data() + FStart);
    if (Signature == CentralFileSignature || Signature == EndOfCentralDirSignature ||
        Signature == Zip64EndOfCentralDirSignature)
        return false;
    if (Signature != LocalFileSignature)
        throw EZipError("no local header at offset " + std::to_string(FConsumed) + " of the stream");
    if (!Fill(TLocalFile::FixedSize)) throw EZipError("the archive ends inside a local header");
    // A fresh value keeps the Zip64 mark, time and sizes of an earlier entry out of this one.
    Entry = TStreamedEntry();
    Entry.Offset = FConsumed;
    Entry.Header.Decode(FBuffer.data() + FStart);
    Consume(TLocalFile::FixedSize);
    const size_t Variable = size_t{Entry.Header.NameLength} + Entry.Header.ExtraLength;
    // The name and extra field are fetched in one piece, so that Text stays valid for both copies.
    if (!Fill(Variable)) throw EZipError("the archive ends inside a local header");
    const char* Text = reinterpret_cast<const char*>(FBuffer.data() + FStart);
    Entry.Header.Name.assign(Text, Entry.Header.NameLength);
    Entry.Header.Extra.assign(Text + Entry.Header.NameLength, Entry.Header.ExtraLength);
    Consume(Variable);
    Entry.SizesFollow = (Entry.Header.Flags & 8) != 0;
    Entry.Crc = Entry.Header.Crc;
    Entry.PackedSize = Entry.Header.PackedSize;
    Entry.UnpackedSize = Entry.Header.UnpackedSize;
    // Runs after the 32-bit sizes are copied, because it replaces those that are only markers.
    ReadExtra(Entry);
    FCurrent = &Entry;
    FDataPending = true;
    return true;
}

// Every decoded piece goes through here. Without Out the bytes are still counted and added to the
// CRC-32, and the hook gets the size of the piece, not a running total.
void TArchiveStreamReader::Emit(const uint8_t* Data, size_t Count, TStream* Out, TStreamedData& Result,
                                const TEntryDataHook& OnData) {
    if (Count == 0) return;
    if (Out) Out->WriteBuffer(Data, static_cast<int64_t>(Count));
    Result.Crc = torva::UpdateCrc32(Result.Crc, Data, Count);
    Result.Size += Count;
    if (OnData) OnData(static_cast<int64_t>(Count));
}

void TArchiveStreamReader::Pass(uint64_t Count, TStream* Out, TStreamedData& Result, const TEntryDataHook& OnData) {
    while (Count > 0) {
        if (!Fill(1)) throw EZipError("the archive ends inside an entry's data");
        const size_t Take = static_cast<size_t>(std::min<uint64_t>(Count, FEnd - FStart));
        Emit(FBuffer.data() + FStart, Take, Out, Result, OnData);
        Consume(Take);
        Count -= Take;
    }
}

// Decodes raw deflate data straight from the shared buffer and consumes just what zlib used, so
// that a descriptor or the next header stays unread behind it.
void TArchiveStreamReader::Inflate(TStreamedEntry& Entry, TStream* Out, TStreamedData& Result,
                                   const TEntryDataHook& OnData) {
    z_stream Z{};
    // The negative window size tells zlib that there is no zlib header or checksum around the
    // data.
    if (inflateInit2(&Z, -MAX_WBITS) != Z_OK) throw EDecompressionError("inflate cannot start");
    // Frees zlib's state on every way out, including exceptions from Out or the hook.
    struct TEnd {
        z_stream& Z;
        ~TEnd() { inflateEnd(&Z); }
    } End{Z};
    // A known compressed size bounds the input; else the deflate stream ends itself.
    const bool Bounded = !Entry.SizesFollow || Entry.PackedSize != 0;
    uint64_t Left = Entry.PackedSize;
    const uint64_t Start = FConsumed;
    std::vector<uint8_t> Output(WindowSize);
    for (;;) {
        if (Bounded && Left == 0) throw EDecompressionError("the compressed data ends early");
        if (!Fill(1)) throw EZipError("the archive ends inside an entry's data");
        size_t Available = FEnd - FStart;
        // Keeps zlib from seeing bytes that belong to the next record when the size is known.
        if (Bounded) Available = static_cast<size_t>(std::min<uint64_t>(Available, Left));
        Z.next_in = FBuffer.data() + FStart;
        Z.avail_in = static_cast<uInt>(Available);
        int Code;
        do {
            Z.next_out = Output.data();
            Z.avail_out = static_cast<uInt>(Output.size());
            Code = inflate(&Z, Z_NO_FLUSH);
            // Z_BUF_ERROR is left out on purpose: it only says that no progress was possible, as
            // when the previous call filled Output exactly and had no input left. The loop then
            // goes on to fetch more.
            if (Code == Z_DATA_ERROR || Code == Z_MEM_ERROR || Code == Z_NEED_DICT)
                throw EDecompressionError(std::string("the compressed data is damaged (") +
                                          (Z.msg ? Z.msg : "inflate failed") + ")");
            // A full output buffer may mean that zlib holds more, so it is called again before new
            // input is fetched.
            Emit(Output.data(), Output.size() - Z.avail_out, Out, Result, OnData);
        } while (Code != Z_STREAM_END && Z.avail_out == 0);
        const size_t Used = Available - Z.avail_in;
        Consume(Used);
        Left -= Bounded ? Used : 0;
        if (Code == Z_STREAM_END) break;
    }
    // Bytes after the end of the deflate data but inside the stated size are passed over.
    TStreamedData Trailing;
    // With 100 bytes stated and a deflate stream that ends after 90, the last 10 are skipped here.
    // They count into Trailing, not into Result, and the descriptor is then read at the right
    // place.
    if (Bounded && Left > 0) Pass(Left, nullptr, Trailing, {});
    ReadDescriptor(Entry, FConsumed - Start);
}

void TArchiveStreamReader::StoredUntilDescriptor(TStreamedEntry& Entry, TStream* Out, TStreamedData& Result,
                                                 const TEntryDataHook& OnData) {
    // The data ends where a descriptor follows whose signature, CRC-32 and sizes agree with
    // the bytes before it; a signature inside the data that does not agree is data.
    const uint64_t Start = FConsumed;
    for (;;) {
        // The result is ignored because near the end of the stream a 16-byte descriptor may be all
        // that is left.
        Fill(24);
        const size_t Available = FEnd - FStart;
        if (Available < 16) throw EZipError("the archive ends inside an entry's data");
        const uint8_t* Base = FBuffer.data() + FStart;
        size_t At = 0;
        bool Found = false;
        // Scans up to where a whole descriptor still fits in the buffer.
        const size_t Last = FEnded ? Available - 16 : Available - 24;
        for (; At <= Last; ++At) {
            // To the next "P" of a possible signature.
            const void* P = std::memchr(Base + At, 'P', Last + 1 - At);
            if (!P) {
                At = Last + 1;
                break;
            }
            At = static_cast<size_t>(static_cast<const uint8_t*>(P) - Base);
            if (LoadLe32(Base + At) != DataDescriptorSignature) continue;
            // Result covers the data emitted in earlier rounds, so the size and CRC-32 tested are
            // those of the whole entry up to At. For 5 bytes of data the match needs a size of 5
            // in both fields; an empty entry matches at once with 0.
            const uint64_t Size = Result.Size + At;
            const uint32_t Crc = torva::UpdateCrc32(Result.Crc, Base, At);
            const bool Small =
                LoadLe32(Base + At + 4) == Crc && LoadLe32(Base + At + 8) == Size && LoadLe32(Base + At + 12) == Size;
            const bool Large = At + 24 <= Available && LoadLe32(Base + At + 4) == Crc &&
                               LoadLe64(Base + At + 8) == Size && LoadLe64(Base + At + 16) == Size;
            if (Small || Large) {
                Found = true;
                break;
            }
        }
        // Emitted before Consume, since Base points into the buffer. The descriptor itself stays
        // unread for ReadDescriptor.
        Emit(Base, At, Out, Result, OnData);
        Consume(At);
        if (Found) break;
        if (FEnded && FEnd - FStart <= 16) throw EZipError("the archive ends inside an entry's data");
    }
    ReadDescriptor(Entry, FConsumed - Start);
}

// Replaces the entry's CRC-32 and sizes with those of the descriptor. Packed is the number of
// compressed bytes just consumed, and the stream must stand directly behind them.
void TArchiveStreamReader::ReadDescriptor(TStreamedEntry& Entry, uint64_t Packed) {
    if (!Entry.SizesFollow) return;
    if (!Fill(12)) throw EZipError("the archive ends inside a data descriptor");
    // The signature is optional, so the fields start at 4 or at 0.
    size_t At = LoadLe32(FBuffer.data() + FStart) == DataDescriptorSignature ? 4 : 0;
    // Asks for the longest form but accepts less, since the shorter one may end the stream. P is
    // taken only afterwards because this call can move the buffer.
    Fill(At + 20);
    const uint8_t* P = FBuffer.data() + FStart + At;
    const size_t Available = FEnd - FStart - At;
    // 8-byte sizes in a Zip64 entry; else 4, unless only the 8-byte reading agrees with the
    // data just read.
    bool Large = Entry.Zip64;
    if (!Large && Available >= 20 && LoadLe32(P + 4) != (Packed & 0xFFFFFFFF) && LoadLe64(P + 4) == Packed)
        Large = true;
    if (Large && Available < 20) throw EZipError("the archive ends inside a data descriptor");
    if (!Large && Available < 12) throw EZipError("the archive ends inside a data descriptor");
    Entry.Crc = LoadLe32(P);
    Entry.PackedSize = Large ? LoadLe64(P + 4) : LoadLe32(P + 4);
    Entry.UnpackedSize = Large ? LoadLe64(P + 12) : LoadLe32(P + 8);
    // A signed descriptor with 4-byte sizes takes 4 + 12 = 16 bytes, and one with 8-byte sizes 24.
    Consume(At + (Large ? 20 : 12));
}

// Works once per entry: a second call, or one before Next, returns an empty result. The CRC-32
// returned is computed from the data, while Entry.Crc holds the stated one, from the descriptor if
// there is one.
TStreamedData TArchiveStreamReader::ReadData(TStream* Out, const TEntryDataHook& OnData) {
    TStreamedData Result;
    if (!FDataPending) return Result;
    FDataPending = false;
    TStreamedEntry& Entry = *FCurrent;
    // Only a descriptor knows the size: the data must end itself (deflate) or be found
    // (stored, by its descriptor).
    const bool SizeUnknown = Entry.SizesFollow && Entry.PackedSize == 0;
    const uint16_t Method = Entry.Header.Method;
    if (Entry.Encrypted() || (Method != 0 && Method != 8 && !torva::MethodSupported(Method))) {
        Result.Skipped = Entry.Encrypted() ? "encrypted entries are not read from a pipe"
                                           : "method " + std::to_string(Method) + " not supported";
        if (SizeUnknown)
            throw EZipError(Entry.Name() + ": its size is only in the data descriptor, which a pipe cannot find");
        const uint64_t Packed = Entry.PackedSize;
        Pass(Packed, nullptr, Result, {});
        // Pass counted the raw bytes, so size and CRC-32 go back to 0 and only the reason is kept.
        Result = TStreamedData{0, 0, Result.Skipped};
        ReadDescriptor(Entry, Packed);
    } else if (Method == 8) {
        Inflate(Entry, Out, Result, OnData);
    } else if (Method == 0 && SizeUnknown) {
        StoredUntilDescriptor(Entry, Out, Result, OnData);
    } else if (Method == 0) {
        Pass(Entry.PackedSize, Out, Result, OnData);
        ReadDescriptor(Entry, Entry.PackedSize);
    } else {
        if (SizeUnknown)
            throw EZipError(Entry.Name() + ": its size is only in the data descriptor, which a pipe cannot find");
        // The decoder pulls its input through the window and so cannot run into the next record,
        // however much it reads ahead.
        TWindow Window(*this, Entry.PackedSize);
        const std::unique_ptr<torva::TDecoder> Decoder = torva::NewDecoder(Method, Window);
        std::vector<uint8_t> Output(WindowSize);
        for (;;) {
            const int64_t Got = Decoder->Read(Output.data(), static_cast<int64_t>(Output.size()));
            if (Got <= 0) break;
            Emit(Output.data(), static_cast<size_t>(Got), Out, Result, OnData);
        }
        TStreamedData Ignored;
        // Compressed bytes the decoder left unread are skipped, so that the stream stands at the
        // descriptor or next header.
        Pass(Window.Left(), nullptr, Ignored, {});
        ReadDescriptor(Entry, Entry.PackedSize);
    }
    return Result;
}

// Returns everything up to the end of the stream, or an empty string if nothing is left. Exactly
// Limit bytes are accepted; the check comes before the append, so Rest does not grow past it.
std::string TArchiveStreamReader::ReadRest(size_t Limit) {
    std::string Rest;
    for (;;) {
        if (!Fill(1)) break;
        const size_t Take = FEnd - FStart;
        if (Rest.size() + Take > Limit) throw EZipError("the central directory is larger than a pipe's is read");
        Rest.append(reinterpret_cast<const char*>(FBuffer.data() + FStart), Take);
        Consume(Take);
    }
    return Rest;
}
