// Torva engine: archives read through a stream that joins pieces of files and bytes made in
// memory. Split archives (zip -s parts "NAME.z01", ..., "NAME.zip"; 7-Zip's volumes
// "NAME.zip.001", "NAME.zip.002", ...) are read as one archive this way, and a damaged
// archive's salvaged entries are laid out this way before they are written.
#pragma once

#include "TorvaClasses.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTorva;

// A read-only stream whose bytes are, one after the other, ranges of open files and blocks
// of bytes held in memory. ReadAt may be called from several threads at once (positioned
// reads of the files); Read and Seek move the one position, as any stream's do. Write and
// SetSize raise EZipError with ReadOnlyReason: nothing ever reaches the files.
class TJoinedStream : public TStream {
public:
    explicit TJoinedStream(std::string ReadOnlyReason);

    // Appends Length bytes of File from Offset (the file stays open while the stream lives).
    void AddFileRange(std::shared_ptr<TFileStream> File, int64_t Offset, int64_t Length);
    void AddBytes(std::string Bytes);
    // Appends Length bytes of Source from Offset (as far as Source goes): its files' ranges
    // and copies of its bytes, so this stream does not depend on Source living on.
    void AddRangeOf(const TJoinedStream& Source, int64_t Offset, int64_t Length);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t NewSize) override;

    // Up to Count bytes at Offset (fewer only at the end); the position does not move.
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;
    int64_t JoinedSize() const { return FSize; }
    const std::string& ReadOnlyReason() const { return FReadOnlyReason; }

    // The files of a split archive, in the order of its parts (empty for other uses).
    std::vector<std::string> PartNames;

private:
    struct TPiece {
        int64_t Start = 0;   // position in this stream
        int64_t Length = 0;  // bytes
        std::shared_ptr<TFileStream> File;
        int64_t FileOffset = 0;
        std::string Bytes;  // when File is none
    };
    std::vector<TPiece> FPieces;
    int64_t FSize = 0;
    int64_t FPosition = 0;
    std::string FReadOnlyReason;
};

namespace torva {

enum class TSplitScheme { None, ZipSplit, Volumes };

// The parts of a split archive as the files beside one of them name them.
struct TSplitParts {
    TSplitScheme Scheme = TSplitScheme::None;
    std::vector<std::string> Parts;  // in order; the last one of zip -s parts is "NAME.zip"
    // "part N of the split archive is missing: NAME" when a part is missing (Parts is then
    // incomplete and the archive cannot be read).
    std::string Missing;
};

// Whether Path is a part of a split archive: a name "NAME.zNN" with "NAME.zip" beside it, a
// name "NAME.NNN" (three digits or more) with more volumes beside it, or a "NAME.zip" whose
// end record counts disks before it. Scheme None otherwise (a lone "NAME.001" holding a
// whole archive included). Looks only at names and, for the end record, the last part's tail.
TSplitParts FindSplitParts(const std::string& Path);

// Opens the parts read-only and joins them into one archive: volumes as they are; zip -s
// parts without the split marker in front, and with a central directory and end records
// made in memory in which every offset counts from the start of the joined archive and
// every disk number is 0. Raises EZipError with Missing when a part is missing or the
// joined volumes hold no end record, EZipError for a directory that cannot be read, and
// EFOpenError for a part that cannot be opened.
std::unique_ptr<TJoinedStream> OpenSplitArchive(const TSplitParts& Split);

// The message of a change refused on a split archive.
std::string SplitArchiveReadOnlyMessage(const std::string& Path, size_t Parts);

// The joined stream of the split archive Archive reads, or nullptr when it reads no split
// archive.
const TJoinedStream* SplitArchiveOf(const TTorva& Archive);

}  // namespace torva
