// A small byte builder for crafting ZIP archives in tests, including broken ones.
//
//   zipbuilder::Entry e{"docs/a.txt", "hello"};          // stored, CRC and sizes computed
//   e.method = 8;                                         // deflated with zlib (raw deflate)
//   auto zip = zipbuilder::Build({e}, "comment");         // zip.bytes, zip.localOffsets, ...
//
// Every field can be overridden to build archives that lie about themselves.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zipbuilder {

inline uint32_t Crc32(std::string_view Data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

// Raw deflate data (no zlib header or trailer), as a ZIP entry holds it.
inline std::string RawDeflate(std::string_view Data, int Level = 6) {
    z_stream Z{};
    if (deflateInit2(&Z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16, '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = static_cast<uInt>(Out.size());
    const int Result = deflate(&Z, Z_FINISH);
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    if (Result != Z_STREAM_END) throw std::runtime_error("deflate");
    return Out;
}

// Little-endian byte appender.
struct Bytes {
    std::string s;
    Bytes& U16(uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Raw(std::string_view v) {
        s.append(v);
        return *this;
    }
    size_t size() const { return s.size(); }
};

enum class Descriptor { None, Unsigned, Signed };

struct Entry {
    Entry() = default;
    Entry(std::string Name, std::string Content = {}) : name(std::move(Name)), content(std::move(Content)) {}

    std::string name;
    std::string content;  // uncompressed bytes
    uint16_t method = 0;  // 0 stored, 8 deflated (content is deflated); others: content as is
    uint16_t flags = 0;
    uint32_t dosDateTime = 0x00210000;  // 1980-01-01 00:00:00
    uint32_t externalAttributes = 0;
    std::string localExtra, centralExtra, comment;
    Descriptor descriptor = Descriptor::None;  // sets flag bit 3; the local header holds zeros
    int deflateLevel = 6;
    std::optional<std::string> packed;                      // the compressed bytes written (default: from content)
    std::optional<uint32_t> crc, packedSize, unpackedSize;  // override both headers
    std::optional<uint32_t> localPackedSize;                // override the local header only
    bool omitLocalSignature = false;                        // local header starts with 00 00 00 00
    uint16_t versionMadeBy = 20, versionNeeded = 20;
    // Zip64: the true uncompressed size of packed data given as is (content stays empty).
    std::optional<uint64_t> size64;
    // Writes the sizes as 0xFFFFFFFF with a 0x0001 extra field in both headers (the central
    // one also with the offset), as writers do for entries past 4 GiB; a descriptor then has
    // 8-byte sizes. Entries whose sizes pass 4 GiB get it anyway.
    bool zip64 = false;
    bool zip64Offset = false;  // the central offset too (all ones, in the extra)
};

struct Archive {
    std::string bytes;
    std::vector<uint32_t> localOffsets;
    uint32_t centralOffset = 0, centralSize = 0, endOffset = 0;
    uint32_t zip64EndOffset = 0;  // with EndOptions::zip64
};

struct EndOptions {
    std::optional<uint16_t> entriesOnDisk, entriesTotal;
    std::optional<uint32_t> centralSize, centralOffset;
    std::optional<uint16_t> commentLength;
    uint16_t diskNumber = 0, centralDirDisk = 0;
    // A Zip64 end record and its locator before the end record, whose fields are then all ones.
    bool zip64 = false;
    uint32_t totalDisks = 1;              // the locator's
    std::optional<uint64_t> zip64Offset;  // the locator's pointer to the Zip64 end record
};

inline std::string EndRecord(uint16_t OnDisk, uint16_t Total, uint32_t Size, uint32_t Offset, std::string_view Comment,
                             std::optional<uint16_t> CommentLength = {}, uint16_t Disk = 0, uint16_t CentralDisk = 0) {
    Bytes B;
    B.U32(0x06054b50).U16(Disk).U16(CentralDisk).U16(OnDisk).U16(Total).U32(Size).U32(Offset);
    B.U16(CommentLength.value_or(static_cast<uint16_t>(Comment.size()))).Raw(Comment);
    return B.s;
}

// Builds an archive: Prefix bytes (a stub, counted by the offsets), the local records, the
// central directory, the end record and Comment.
inline Archive Build(const std::vector<Entry>& Entries, std::string_view Comment = {}, std::string_view Prefix = {},
                     const EndOptions& End = {}) {
    Archive A;
    Bytes Out;
    Out.Raw(Prefix);
    struct Sizes {
        uint32_t crc, packed, unpacked;
        uint64_t packed64, unpacked64;
    };
    std::vector<Sizes> All;
    for (const Entry& E : Entries) {
        const std::string Packed = E.packed        ? *E.packed
                                   : E.method == 8 ? RawDeflate(E.content, E.deflateLevel)
                                                   : E.content;
        const uint64_t Unpacked64 = E.size64.value_or(E.content.size());
        const Sizes S{E.crc.value_or(Crc32(E.content)), E.packedSize.value_or(static_cast<uint32_t>(Packed.size())),
                      E.unpackedSize.value_or(static_cast<uint32_t>(Unpacked64)), Packed.size(), Unpacked64};
        All.push_back(S);
        const bool Big = E.zip64 || S.unpacked64 >= 0xFFFFFFFF || S.packed64 >= 0xFFFFFFFF;
        const bool HasDescriptor = E.descriptor != Descriptor::None;
        const uint16_t Flags = static_cast<uint16_t>(E.flags | (HasDescriptor ? 8 : 0));
        A.localOffsets.push_back(static_cast<uint32_t>(Out.size()));
        const std::string Extra =
            (Big ? Bytes().U16(1).U16(16).U64(HasDescriptor ? 0 : S.unpacked64).U64(HasDescriptor ? 0 : S.packed64).s
                 : std::string()) +
            E.localExtra;
        Out.U32(E.omitLocalSignature ? 0 : 0x04034b50).U16(E.versionNeeded).U16(Flags).U16(E.method).U32(E.dosDateTime);
        if (HasDescriptor)
            Out.U32(0).U32(E.localPackedSize.value_or(Big ? 0xFFFFFFFF : 0)).U32(Big ? 0xFFFFFFFF : 0);
        else if (Big)
            Out.U32(S.crc).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
        else
            Out.U32(S.crc).U32(E.localPackedSize.value_or(S.packed)).U32(S.unpacked);
        Out.U16(static_cast<uint16_t>(E.name.size())).U16(static_cast<uint16_t>(Extra.size()));
        Out.Raw(E.name).Raw(Extra).Raw(Packed);
        if (E.descriptor == Descriptor::Signed) Out.U32(0x08074b50);
        if (HasDescriptor && Big)
            Out.U32(S.crc).U64(S.packed64).U64(S.unpacked64);
        else if (HasDescriptor)
            Out.U32(S.crc).U32(S.packed).U32(S.unpacked);
    }
    A.centralOffset = static_cast<uint32_t>(Out.size());
    for (size_t i = 0; i < Entries.size(); ++i) {
        const Entry& E = Entries[i];
        const uint16_t Flags = static_cast<uint16_t>(E.flags | (E.descriptor != Descriptor::None ? 8 : 0));
        const bool Big = E.zip64 || All[i].unpacked64 >= 0xFFFFFFFF || All[i].packed64 >= 0xFFFFFFFF;
        std::string Extra;
        if (Big || E.zip64Offset) {
            Bytes X;
            if (Big) X.U64(All[i].unpacked64).U64(All[i].packed64);
            if (E.zip64Offset) X.U64(A.localOffsets[i]);
            Extra = Bytes().U16(1).U16(static_cast<uint16_t>(X.size())).Raw(X.s).s;
        }
        Extra += E.centralExtra;
        Out.U32(0x02014b50).U16(E.versionMadeBy).U16(E.versionNeeded).U16(Flags).U16(E.method).U32(E.dosDateTime);
        Out.U32(All[i].crc).U32(Big ? 0xFFFFFFFF : All[i].packed).U32(Big ? 0xFFFFFFFF : All[i].unpacked);
        Out.U16(static_cast<uint16_t>(E.name.size())).U16(static_cast<uint16_t>(Extra.size()));
        Out.U16(static_cast<uint16_t>(E.comment.size())).U16(0).U16(0).U32(E.externalAttributes);
        Out.U32(E.zip64Offset ? 0xFFFFFFFF : A.localOffsets[i]);
        Out.Raw(E.name).Raw(Extra).Raw(E.comment);
    }
    A.centralSize = static_cast<uint32_t>(Out.size()) - A.centralOffset;
    A.endOffset = static_cast<uint32_t>(Out.size());
    const auto Count = static_cast<uint16_t>(Entries.size());
    if (End.zip64) {
        A.zip64EndOffset = A.endOffset;
        Out.U32(0x06064b50).U64(44).U16(45).U16(45).U32(End.diskNumber).U32(End.centralDirDisk);
        Out.U64(Entries.size()).U64(Entries.size()).U64(A.centralSize).U64(A.centralOffset);
        Out.U32(0x07064b50).U32(0).U64(End.zip64Offset.value_or(A.zip64EndOffset)).U32(End.totalDisks);
        A.endOffset = static_cast<uint32_t>(Out.size());
        Out.Raw(EndRecord(0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, Comment, End.commentLength, 0xFFFF, 0xFFFF));
    } else {
        Out.Raw(EndRecord(End.entriesOnDisk.value_or(Count), End.entriesTotal.value_or(Count),
                          End.centralSize.value_or(A.centralSize), End.centralOffset.value_or(A.centralOffset), Comment,
                          End.commentLength, End.diskNumber, End.centralDirDisk));
    }
    A.bytes = std::move(Out.s);
    return A;
}

// The 22 bytes of an empty archive.
inline std::string EmptyArchive(std::string_view Comment = {}) { return EndRecord(0, 0, 0, 0, Comment); }

}  // namespace zipbuilder
