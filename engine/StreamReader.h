// Reading an archive front to back as it comes through a pipe, without seeking: local
// header, data, data descriptor, next local header, ..., then the central directory. The
// memory used is bounded whatever the sizes (a 64 KiB window and the decoders' state).
//
// Stored and deflated data is decoded also when its sizes are only in the data descriptor
// behind it: deflate data ends itself; stored data ends at the descriptor whose signature,
// CRC-32 and size agree with the bytes before it. Other methods (BZip2, LZMA, XZ,
// Zstandard, Deflate64) are decoded when the local header gives the compressed size;
// encrypted data is passed over (a pipe gives no second chance to ask for a password).
#pragma once

#include "Torva.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TStreamedEntry {
    TLocalFile Header;         // the local header with its name and extra field (Data stays empty)
    uint64_t Offset = 0;       // of the local header in the stream
    bool SizesFollow = false;  // flag bit 3: CRC-32 and sizes are (also) in a data descriptor
    bool Zip64 = false;        // the local header has a Zip64 extra field
    // From the local header (its Zip64 field where the 32-bit fields are all ones); after
    // ReadData, from the data descriptor when there is one.
    uint32_t Crc = 0;
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    // The extended timestamp's modification time (seconds since 1970 UTC), when present.
    std::optional<int64_t> UnixTime;

    const std::string& Name() const { return Header.Name; }
    bool Encrypted() const { return (Header.Flags & 1) != 0 || Header.Method == 99; }
    bool IsDirectory() const { return !Header.Name.empty() && Header.Name.back() == '/'; }
};

// What ReadData produced.
struct TStreamedData {
    uint64_t Size = 0;    // bytes written to Out
    uint32_t Crc = 0;     // their CRC-32
    std::string Skipped;  // why the data was passed over undecoded ("" when decoded)
    // Decoded and agreeing with the entry's CRC-32 and size.
    bool Matches(const TStreamedEntry& Entry) const {
        return Skipped.empty() && Size == Entry.UnpackedSize && Crc == Entry.Crc;
    }
};

class TArchiveStreamReader {
public:
    // Reads Source from its current position on; never seeks it.
    explicit TArchiveStreamReader(TStream& Source);
    ~TArchiveStreamReader();
    TArchiveStreamReader(const TArchiveStreamReader&) = delete;
    TArchiveStreamReader& operator=(const TArchiveStreamReader&) = delete;

    // The next local record's header (the data of the one before is read and dropped when
    // ReadData was not called for it). False at the central directory, at the end records
    // and at the end of the stream. Raises EZipError for bytes that are no record. ReadData
    // completes Entry (its descriptor's values), which must stay until the next call.
    bool Next(TStreamedEntry& Entry);

    // The data of the entry Next gave last, uncompressed into Out (nullptr: dropped), with
    // OnData told the bytes produced. Fills the entry's CRC-32 and sizes from its data
    // descriptor. Data that cannot be decoded (damaged, cut short) raises EZipError or
    // EDecompressionError; the stream cannot be read further then when the data's end is
    // not known from the header. A method that cannot be decoded here, or encrypted data,
    // is passed over when its size is known (Skipped tells why) and raises EZipError when
    // it is not.
    TStreamedData ReadData(TStream* Out, const TEntryDataHook& OnData = {});

    // After Next returned false: the bytes from the central directory to the end of the
    // stream, at most Limit of them (EZipError beyond), and the offset they start at.
    std::string ReadRest(size_t Limit);
    uint64_t Position() const { return FConsumed; }

private:
    class TWindow;
    friend class TWindow;
    // At least Count bytes in the buffer unless the stream ends first; false then.
    bool Fill(size_t Count);
    void Consume(size_t Count);
    // Copies or drops exactly Count bytes of the entry's data (Out may be null).
    void Pass(uint64_t Count, TStream* Out, TStreamedData& Result, const TEntryDataHook& OnData);
    void Inflate(TStreamedEntry& Entry, TStream* Out, TStreamedData& Result, const TEntryDataHook& OnData);
    void StoredUntilDescriptor(TStreamedEntry& Entry, TStream* Out, TStreamedData& Result,
                               const TEntryDataHook& OnData);
    void ReadDescriptor(TStreamedEntry& Entry, uint64_t Packed);
    void Emit(const uint8_t* Data, size_t Count, TStream* Out, TStreamedData& Result, const TEntryDataHook& OnData);

    TStream& FSource;
    std::vector<uint8_t> FBuffer;
    size_t FStart = 0, FEnd = 0;  // the unread bytes are FBuffer[FStart, FEnd)
    bool FEnded = false;
    uint64_t FConsumed = 0;     // bytes of the stream read past
    bool FDataPending = false;  // Next gave an entry whose data is not read yet
    TStreamedEntry* FCurrent = nullptr;
};
