// Rewriting the open archive into another stream, and the empty archive.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "ZipBuilder.h"
#include "internal/byte_cursor.h"

#include <gtest/gtest.h>

namespace {

using enginetest::OpenMemory;
using zipbuilder::Build;
using zipbuilder::Entry;

// Decodes the end record that starts at Offset. Nothing is checked here: the caller must make sure
// that the fixed 22 bytes of the record lie within Bytes.
TEndOfCentralDir EndAt(const std::string& Bytes, size_t Offset) {
    TEndOfCentralDir E;
    E.Decode(reinterpret_cast<const uint8_t*>(Bytes.data()) + Offset);
    return E;
}

TEST(Rewrite, EmptyArchiveWithComment) {
    TTorva Zip;
    OpenMemory(Zip, zipbuilder::EmptyArchive("note\r\n"));
    ASSERT_TRUE(Zip.IsZipFile());
    // Ten bytes already stand in the target and the position is behind them. The archive must be
    // written from there on and leave them in place.
    TMemoryStream Out(std::string(10, '-'));
    Out.SetPosition(10);
    Zip.SaveToStream(Out);
    // The 10 bytes in front, the fixed 22 bytes of the end record and the 6 bytes of the comment,
    // 38 in all.
    ASSERT_EQ(Out.Bytes().size(), 10u + 22 + 6);
    const TEndOfCentralDir E = EndAt(Out.Bytes(), 10);
    EXPECT_EQ(E.Signature, EndOfCentralDirSignature);
    EXPECT_EQ(E.EntriesOnDisk, 0);
    EXPECT_EQ(E.EntriesTotal, 0);
    EXPECT_EQ(E.CentralDirSize, 0u);
    // Offsets count from the start of the stream and not from where the archive begins, so even an
    // empty directory is placed at 10.
    EXPECT_EQ(E.CentralDirOffset, 10u);
    EXPECT_EQ(E.CommentLength, 6);
    EXPECT_EQ(Out.Bytes().substr(32), "note\r\n");
    // The position is left right behind the archive, so a caller can go on writing there.
    EXPECT_EQ(Out.Position(), 38);
}

TEST(Rewrite, CompactFromAnyStartPosition) {
    Entry A{"a.txt", std::string(4000, 'a')};
    A.method = 8;
    Entry B{"b.txt", "bee"};
    B.comment = "about b";
    // Different bytes for the two records show that each extra is copied from its own record.
    // Neither is a well-formed extra field ("CX" is shorter than the 4-byte field head), so they
    // must pass through unparsed.
    B.centralExtra = "CX";
    B.localExtra = "LOCALX";
    // The last argument puts a stub of 100 bytes ahead of the first record.
    const auto Z = Build({A, B}, "two\r\nlines\r\n", std::string(100, 'S'));
    TTorva Zip;
    OpenMemory(Zip, Z.bytes);
    ASSERT_TRUE(Zip.IsZipFile());
    const uint32_t OldA = Zip.Entries().Items(0).LocalOffset();
    const uint32_t OldB = Zip.Entries().Items(1).LocalOffset();
    const std::string Before = enginetest::ArchiveBytes(Zip);

    TMemoryStream Out(std::string(500, 'P'));
    Out.SetPosition(500);
    Zip.SaveToStream(Out);

    // The open archive is untouched and still described as before.
    EXPECT_EQ(enginetest::ArchiveBytes(Zip), Before);
    EXPECT_EQ(Zip.Entries().Items(0).LocalOffset(), OldA);
    EXPECT_EQ(Zip.Entries().Items(1).LocalOffset(), OldB);
    // This remains the offset in the open archive; where the end record went in the target is told
    // by NewEndOfCentralDirOffset.
    EXPECT_EQ(Zip.EndOfCentralDirOffset(), Z.endOffset);

    ASSERT_EQ(Zip.LocalHeaderOffsets().size(), 3u);
    // 500 and not 600: the first record goes to the start position, without the 100 bytes of stub
    // that precede it in the source.
    EXPECT_EQ(Zip.LocalHeaderOffsets()[0], 500u);
    EXPECT_EQ(Zip.LocalHeaderOffsets()[1], 500u + Zip.Entries().Items(0).LocalEntrySize());
    const std::string& Bytes = Out.Bytes();
    EXPECT_EQ(Bytes.substr(500, 4), "PK\x03\x04");
    const TEndOfCentralDir E = EndAt(Bytes, Zip.NewEndOfCentralDirOffset());
    EXPECT_EQ(E.EntriesOnDisk, 2);
    EXPECT_EQ(E.EntriesTotal, 2);
    // The directory begins right behind the second record, so its offset is the start position
    // plus both record sizes.
    EXPECT_EQ(E.CentralDirOffset,
              500u + Zip.Entries().Items(0).LocalEntrySize() + Zip.Entries().Items(1).LocalEntrySize());
    // The end record follows the directory at once, with nothing in between.
    EXPECT_EQ(E.CentralDirOffset + E.CentralDirSize, Zip.NewEndOfCentralDirOffset());
    EXPECT_EQ(Zip.NewZipCommentOffset(), Zip.NewEndOfCentralDirOffset() + 22);
    // "two\r\n" is 5 bytes and "lines\r\n" is 7.
    EXPECT_EQ(E.CommentLength, 12);
    EXPECT_EQ(Bytes.substr(Zip.NewZipCommentOffset()), "two\r\nlines\r\n");

    // The stub ahead of the records stays behind; the result opens with the same entries.
    TTorva Copy;
    OpenMemory(Copy, Bytes);
    ASSERT_TRUE(Copy.IsZipFile());
    ASSERT_EQ(Copy.Entries().Count(), 2);
    EXPECT_EQ(Copy.Entries().Items(0).LocalOffset(), 500u);
    EXPECT_GE(Copy.Entries().Items(1).LocalOffset(), 500u);
    EXPECT_EQ(enginetest::Extract(Copy.Entries().Items(0)), std::string(4000, 'a'));
    EXPECT_EQ(enginetest::Extract(Copy.Entries().Items(1)), "bee");
    EXPECT_EQ(Copy.Entries().Items(1).Comment(), "about b");
    EXPECT_EQ(Copy.Entries().Items(1).CentralRecord().Extra, "CX");
    EXPECT_EQ(Copy.Entries().Items(1).LocalRecord().Extra, "LOCALX");
    // The line break at the end closes the second line and does not add an empty third one.
    EXPECT_EQ(Copy.Comment(), (TStringList{"two", "lines"}));
}

TEST(Rewrite, DataDescriptorsAreWrittenBackInTheirForm) {
    for (auto Form : {zipbuilder::Descriptor::Unsigned, zipbuilder::Descriptor::Signed}) {
        Entry D{"d.txt", std::string(3000, 'd')};
        D.method = 8;
        D.descriptor = Form;
        TTorva Zip;
        OpenMemory(Zip, Build({D, Entry{"next.txt", "n"}}).bytes);
        TMemoryStream Out;
        Zip.SaveToStream(Out);
        const std::string& Bytes = Out.Bytes();
        // Out was empty, so the first local header stands at offset 0.
        TLocalFile L;
        L.Decode(reinterpret_cast<const uint8_t*>(Bytes.data()));
        const TTorvaEntriesEntry& E = Zip.Entries().Items(0);
        // Bit 3, value 8, announces a descriptor behind the data. The rewritten local header keeps
        // the bit and yet holds the real CRC and sizes, as the next checks show.
        EXPECT_EQ(L.Flags & 8, 8);
        EXPECT_EQ(L.Crc, E.Crc());
        EXPECT_EQ(L.PackedSize, E.PackedSize());
        EXPECT_EQ(L.UnpackedSize, 3000u);
        const bool Signed = Form == zipbuilder::Descriptor::Signed;
        // The fixed local header is 30 bytes and the name "d.txt" is 5; this entry has no local
        // extra, so the packed data follows and the descriptor comes after it.
        const size_t After = 30 + 5 + E.PackedSize();
        torva::ByteReader R(std::string_view(Bytes).substr(After));
        // The signature is optional in a descriptor. Without it the first value is already the
        // CRC, so it must be read just for the signed form or the later values would be off by 4
        // bytes.
        if (Signed) {
            EXPECT_EQ(R.U32(), DataDescriptorSignature);
        }
        EXPECT_EQ(R.U32(), E.Crc());
        EXPECT_EQ(R.U32(), E.PackedSize());
        EXPECT_EQ(R.U32(), 3000u);
        // The reader counts from After. It has passed 16 bytes for the signed form and 12 for the
        // unsigned one.
        EXPECT_EQ(Bytes.substr(R.Position() + After, 4), "PK\x03\x04");  // the next record follows at once

        TTorva Copy;
        OpenMemory(Copy, Bytes);
        ASSERT_TRUE(Copy.IsZipFile());
        // Byte 8 of a central record is the low byte of its flags, the one that holds bit 3.
        EXPECT_EQ(Copy.Entries().Items(0).CentralRecord().Encode()[8], E.CentralRecord().Encode()[8]);  // flags kept
        EXPECT_EQ(Copy.Entries().Items(0).LocalRecord().SignedDescriptor, Signed);
        EXPECT_EQ(enginetest::Extract(Copy.Entries().Items(0)), std::string(3000, 'd'));
        EXPECT_EQ(enginetest::Extract(Copy.Entries().Items(1)), "n");
    }
}

TEST(Rewrite, StoredCommentBytesAreCopiedUnchanged) {
    // A lone line feed, no comment at all and a NUL in the middle: bytes that could be altered if
    // the comment were rebuilt from its lines. The length 3 is given because the literal would
    // otherwise end at the NUL.
    for (const std::string& Comment : {std::string("a\nb"), std::string(""), std::string("x\0y", 3)}) {
        TTorva Zip;
        OpenMemory(Zip, Build({Entry{"a", "1"}}, Comment).bytes);
        TMemoryStream Out;
        Zip.SaveToStream(Out);
        const TEndOfCentralDir E = EndAt(Out.Bytes(), Zip.NewEndOfCentralDirOffset());
        EXPECT_EQ(E.CommentLength, Comment.size());
        EXPECT_EQ(Out.Bytes().substr(Zip.NewZipCommentOffset()), Comment);
    }
}

TEST(Rewrite, RefusesAnEntryWithoutLocalHeaderBeforeWriting) {
    Entry Lost{"lost.txt", "data"};
    Lost.omitLocalSignature = true;
    TTorva Zip;
    // The damaged entry comes second on purpose: a rewrite that checked entries one at a time
    // while writing would already have put ok.txt into the stream.
    OpenMemory(Zip, Build({Entry{"ok.txt", "ok"}, Lost}).bytes);
    TMemoryStream Out;
    try {
        Zip.SaveToStream(Out);
        ADD_FAILURE() << "rewrote a missing local header";
    } catch (const EZipError& E) {
        EXPECT_STREQ(E.what(), "Cannot rewrite the archive: the local header of lost.txt is missing");
    }
    // Shows that the refusal came before the first byte was written, so the target is left as it
    // was.
    EXPECT_EQ(Out.Size(), 0);
}

TEST(Rewrite, NeedsAnOpenArchive) {
    TTorva Zip;
    TMemoryStream Out;
    // Nothing has been opened, so there is no archive to write; the call must throw and leave the
    // stream empty.
    EXPECT_THROW(Zip.SaveToStream(Out), EZipError);
    EXPECT_EQ(Out.Size(), 0);
}

TEST(Rewrite, WriteEmptyArchive) {
    TMemoryStream Out;
    TTorva::WriteEmptyArchive(Out);
    // An empty archive is just an end record: the 4-byte signature and 18 zero bytes for the disk
    // numbers, counts, directory size and offset, and comment length.
    EXPECT_EQ(Out.Bytes(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    TTorva Zip;
    OpenMemory(Zip, Out.Bytes());
    // The 22 bytes must also read back as a valid archive with no entries and not be refused for
    // lack of a directory.
    EXPECT_TRUE(Zip.IsZipFile());
    EXPECT_EQ(Zip.Entries().Count(), 0);
    EXPECT_TRUE(Zip.Comment().empty());
}

}  // namespace
