// The joined stream: ranges of open files and blocks in memory, read as one stream.
#include "TorvaJoined.h"

#include "Torva.h"

#include <algorithm>
#include <cstring>

// Presents pieces laid end to end as one read-only stream. The Add methods append at the end and
// keep FSize equal to the sum of the lengths, so the pieces stay sorted by Start without gaps,
// which the search in ReadAt relies on. Read is ReadAt at FPosition; writing and resizing throw
// the reason given here.
TJoinedStream::TJoinedStream(std::string ReadOnlyReason) : FReadOnlyReason(std::move(ReadOnlyReason)) {}

void TJoinedStream::AddFileRange(std::shared_ptr<TFileStream> File, int64_t Offset, int64_t Length) {
    if (Length <= 0) return;
    TPiece Piece;
    Piece.Start = FSize;
    Piece.Length = Length;
    Piece.File = std::move(File);
    Piece.FileOffset = Offset;
    FPieces.push_back(std::move(Piece));
    FSize += Length;
}

void TJoinedStream::AddBytes(std::string Bytes) {
    if (Bytes.empty()) return;
    TPiece Piece;
    Piece.Start = FSize;
    Piece.Length = static_cast<int64_t>(Bytes.size());
    Piece.Bytes = std::move(Bytes);
    FSize += Piece.Length;
    FPieces.push_back(std::move(Piece));
}

// Takes the overlap of the range with each piece: offset 5, length 10 over pieces of 8 and 20
// bytes gives 3 bytes of the first and 7 of the second. File pieces share the open file, memory
// pieces are copied.
void TJoinedStream::AddRangeOf(const TJoinedStream& Source, int64_t Offset, int64_t Length) {
    if (Offset < 0 || Length <= 0) return;
    const int64_t End = std::min(Source.FSize, Offset + Length);
    for (const TPiece& P : Source.FPieces) {
        const int64_t From = std::max(Offset, P.Start), To = std::min(End, P.Start + P.Length);
        if (From >= To) continue;
        if (P.File)
            AddFileRange(P.File, P.FileOffset + (From - P.Start), To - From);
        else
            AddBytes(P.Bytes.substr(static_cast<size_t>(From - P.Start), static_cast<size_t>(To - From)));
    }
}

int64_t TJoinedStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const {
    if (Offset < 0 || Count <= 0 || Offset >= FSize) return 0;
    // The piece that holds Offset: the last one that starts at or before it.
    auto It = std::upper_bound(FPieces.begin(), FPieces.end(), Offset,
                               [](int64_t At, const TPiece& P) { return At < P.Start; });
    // Cannot step before the first piece: it starts at 0, and Offset is at least 0 here.
    --It;
    auto* Out = static_cast<char*>(Buffer);
    int64_t Done = 0;
    for (; It != FPieces.end() && Done < Count; ++It) {
        const int64_t Inside = Offset + Done - It->Start;
        const int64_t Want = std::min(Count - Done, It->Length - Inside);
        int64_t Got;
        if (It->File) {
            Got = It->File->ReadAt(It->FileOffset + Inside, Out + Done, Want);
        } else {
            std::memcpy(Out + Done, It->Bytes.data() + Inside, static_cast<size_t>(Want));
            Got = Want;
        }
        // A negative result counts as nothing read, so Done never shrinks.
        Done += std::max<int64_t>(Got, 0);
        // A file that ended before the range it was added with: the stream ends here.
        if (Got < Want) break;
    }
    return Done;
}

int64_t TJoinedStream::Read(void* Buffer, int64_t Count) {
    const int64_t Got = ReadAt(FPosition, Buffer, Count);
    FPosition += Got;
    return Got;
}

int64_t TJoinedStream::Write(const void*, int64_t) { throw EZipError(FReadOnlyReason); }

void TJoinedStream::SetSize(int64_t) { throw EZipError(FReadOnlyReason); }

int64_t TJoinedStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Base = 0;
    if (Origin == TSeekOrigin::soCurrent) Base = FPosition;
    if (Origin == TSeekOrigin::soEnd) Base = FSize;
    // A position before the start becomes 0; one past the end is kept, and Read then returns 0.
    FPosition = std::max<int64_t>(0, Base + Offset);
    return FPosition;
}
