// Checks for tests that change archives: what a stream holds, whether it opens with exactly
// the expected entries and data, and whether a component's collection matches its file.
#pragma once

#include "Torva.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace archivecheck {

using Contents = std::vector<std::pair<std::string, std::string>>;  // name, data, in directory order

// Every byte of Stream; its position is kept.
inline std::string StreamBytes(TStream& Stream) {
    const int64_t Saved = Stream.Position();
    std::string Bytes(static_cast<size_t>(Stream.Size()), '\0');
    Stream.SetPosition(0);
    if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Stream.SetPosition(Saved);
    return Bytes;
}

inline std::string Extracted(TTorvaEntriesEntry& Entry) {
    TMemoryStream Out;
    Entry.ExtractToStream(Out);
    return Out.Bytes();
}

// Bytes open as an archive with exactly Expected, each entry passing its CRC-32 test.
inline void ExpectHolds(const std::string& Bytes, const Contents& Expected, const std::string& Context = {}) {
    SCOPED_TRACE(Context);
    TTorva Zip;
    Zip.OpenStream(std::make_unique<TMemoryStream>(Bytes));
    ASSERT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
    ASSERT_EQ(Zip.Entries().Count(), static_cast<int>(Expected.size()));
    for (int i = 0; i < Zip.Entries().Count(); ++i) {
        TTorvaEntriesEntry& Entry = Zip.Entries().Items(i);
        EXPECT_EQ(Entry.FileName(), Expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(Extracted(Entry), Expected[static_cast<size_t>(i)].second) << Entry.FileName();
        EXPECT_TRUE(Entry.Test()) << Entry.FileName();
        EXPECT_EQ(LocalNameMismatch(*Zip.ZipStream(), Entry), "") << Entry.FileName();
    }
}

// The component's entries and end record state describe its file as a fresh parse sees it.
inline void ExpectCollectionMatchesFile(TTorva& Zip, const std::string& Context = {}) {
    SCOPED_TRACE(Context);
    ASSERT_NE(Zip.ZipStream(), nullptr);
    TTorva Fresh;
    if (auto* File = dynamic_cast<TFileStream*>(Zip.ZipStream()))  // a file may be larger than memory
        Fresh.OpenStream(std::make_unique<TFileStream>(File->FileName(), fmOpenRead));
    else
        Fresh.OpenStream(std::make_unique<TMemoryStream>(StreamBytes(*Zip.ZipStream())));
    ASSERT_TRUE(Fresh.IsZipFile()) << Fresh.LastParseError();
    ASSERT_EQ(Fresh.Entries().Count(), Zip.Entries().Count());
    for (int i = 0; i < Zip.Entries().Count(); ++i) {
        const TTorvaEntriesEntry& A = Zip.Entries().Items(i);
        const TTorvaEntriesEntry& B = Fresh.Entries().Items(i);
        EXPECT_EQ(A.FileName(), B.FileName());
        EXPECT_EQ(A.LocalOffset(), B.LocalOffset()) << A.FileName();
        EXPECT_EQ(A.Crc(), B.Crc()) << A.FileName();
        EXPECT_EQ(A.PackedSize(), B.PackedSize()) << A.FileName();
        EXPECT_EQ(A.UnpackedSize(), B.UnpackedSize()) << A.FileName();
        EXPECT_EQ(A.CentralRecord().Flags, B.CentralRecord().Flags) << A.FileName();
        EXPECT_EQ(A.LocalEntrySize(), B.LocalEntrySize()) << A.FileName();
    }
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), Fresh.EndOfCentralDirOffset());
    EXPECT_EQ(Zip.ZipCommentOffset(), Fresh.ZipCommentOffset());
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirOffset, Fresh.EndOfCentralDir().CentralDirOffset);
    EXPECT_EQ(Zip.EndOfCentralDir().CentralDirSize, Fresh.EndOfCentralDir().CentralDirSize);
    EXPECT_EQ(Zip.EndOfCentralDir().EntriesOnDisk, Fresh.EndOfCentralDir().EntriesOnDisk);
    EXPECT_EQ(Zip.EndOfCentralDir().CommentLength, Fresh.EndOfCentralDir().CommentLength);
    EXPECT_EQ(Zip.CentralDirOffset(), Fresh.CentralDirOffset());
    EXPECT_EQ(Zip.CentralDirSize(), Fresh.CentralDirSize());
    EXPECT_EQ(Zip.CentralDirEntries(), Fresh.CentralDirEntries());
    EXPECT_EQ(Zip.HasZip64End(), Fresh.HasZip64End());
    EXPECT_EQ(Zip.Zip64EndOfCentralDirOffset(), Fresh.Zip64EndOfCentralDirOffset());
}

}  // namespace archivecheck
