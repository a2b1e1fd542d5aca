// Entries that 7-Zip, Info-ZIP, bsdtar and Python write with the other compression methods
// and with encryption: identical bytes and a passed check with the right password; a clear
// failure with a wrong password or a flipped byte; a skip with the reason when the entry
// cannot be read.
#include "EngineTestSupport.h"
#include "PeerShell.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <map>

namespace {

using enginetest::ScratchDir;
using peershell::Quote;
using peershell::Shell;

const std::string Password = "secret pw";

class PeerMethods : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Text;
        for (int i = 0; i < 20000; ++i) Text += "line " + std::to_string(i) + " of some compressible text\n";
        Files = {{"text.txt", Text}, {"noise.bin", enginetest::RandomBytes(100000, 7)}, {"empty.txt", ""}};
        for (const auto& [Name, Bytes] : Files) enginetest::WriteFile(Dir.File(Name), Bytes);
    }

    // Runs Command in the folder of the files; Archive is the path it writes.
    std::string Make(const std::string& Archive, const std::string& Command) {
        std::string Out;
        EXPECT_EQ(Shell("cd " + Quote(Dir.Path().string()) + " && " + Command, &Out), 0) << Out;
        return Dir.File(Archive);
    }

    // Every entry extracts to the file's bytes and passes the check, through the component
    // and through a reader of its own; returns the methods the entries' data used.
    std::vector<uint16_t> ExpectReadsBack(const std::string& Archive, const std::optional<std::string>& Pw = {}) {
        SCOPED_TRACE(Archive);
        TTorva Zip;
        Zip.Open(Archive);
        EXPECT_TRUE(Zip.IsZipFile()) << Zip.LastParseError();
        Zip.SetPassword(Pw);
        TFileStream Source(Archive, fmOpenRead);
        std::vector<uint16_t> Methods;
        EXPECT_EQ(Zip.Entries().Count(), static_cast<int>(Files.size()));
        for (int i = 0; i < Zip.Entries().Count(); ++i) {
            TTorvaEntriesEntry& E = Zip.Entries().Items(i);
            Methods.push_back(E.CentralRecord().Method);
            EXPECT_EQ(enginetest::Extract(E), Files[E.FileName()]) << E.FileName();
            const TEntryCheck Checked = CheckEntry(E);
            EXPECT_EQ(Checked.Verdict, cvPassed) << E.FileName() << ": " << Checked.Reason;
            EXPECT_EQ(CheckEntry(Source, E).Verdict, cvPassed) << E.FileName();
            TMemoryStream Out;
            ExtractEntryToStream(Source, E, Out);
            EXPECT_EQ(Out.Bytes(), Files[E.FileName()]) << E.FileName();
        }
        return Methods;
    }

    ScratchDir Dir;
    std::map<std::string, std::string> Files;
};

TEST_F(PeerMethods, SevenZipWritesEachMethod) {
    const std::map<std::string, uint16_t> Methods = {{"Deflate64", 9}, {"BZip2", 12}, {"LZMA", 14}, {"XZ", 95}};
    for (const auto& [Name, Code] : Methods) {
        const std::string Archive =
            Make(Name + ".zip", "7z a -tzip -bd -bso0 -mm=" + Name + " " + Name + ".zip text.txt noise.bin empty.txt");
        const auto Used = ExpectReadsBack(Archive);
        EXPECT_NE(std::find(Used.begin(), Used.end(), Code), Used.end()) << Name;
    }
}

TEST_F(PeerMethods, SevenZipDeflate64ReachesPastThirtyTwoKilobytesAndMakesLongMatches) {
    // A 40000-byte block repeated: matches 40000 bytes back (distance codes 30 and 31) and
    // longer than 258 bytes (length code 285 with its 16 extra bits).
    const std::string Block = enginetest::RandomBytes(40000, 11);
    Files = {{"repeat.bin", Block + Block + Block + Block}, {"zeros.bin", std::string(1 << 20, '\0')}};
    for (const auto& [Name, Bytes] : Files) enginetest::WriteFile(Dir.File(Name), Bytes);
    const std::string Archive = Make("d64.zip", "7z a -tzip -bd -bso0 -mm=Deflate64 d64.zip repeat.bin zeros.bin");
    EXPECT_EQ(ExpectReadsBack(Archive), (std::vector<uint16_t>{9, 9}));
    TTorva Zip;
    Zip.Open(Archive);
    EXPECT_LT(Zip.Entries().Items(Zip.Entries().IndexOf("repeat.bin")).PackedSize(), 2 * Block.size());
}

TEST_F(PeerMethods, PythonWritesBZip2AndLzma) {
    const std::string Script =
        "import sys, zipfile\n"
        "for name, method in (('py12.zip', zipfile.ZIP_BZIP2), ('py14.zip', zipfile.ZIP_LZMA)):\n"
        "    with zipfile.ZipFile(name, 'w', method) as z:\n"
        "        for f in ('text.txt', 'noise.bin', 'empty.txt'): z.write(f)\n";
    Make("", "python3 -c " + Quote(Script));
    EXPECT_EQ(ExpectReadsBack(Dir.File("py12.zip")), (std::vector<uint16_t>{12, 12, 12}));
    EXPECT_EQ(ExpectReadsBack(Dir.File("py14.zip")), (std::vector<uint16_t>{14, 14, 14}));
}

TEST_F(PeerMethods, ZstandardEntries) {
    // No peer here writes Zstandard into ZIP archives; the frames come from libzstd itself,
    // one with its content size and one streamed without it.
    std::vector<zipbuilder::Entry> Entries;
    for (const auto& [Name, Bytes] : Files) {
        std::string Frame(ZSTD_compressBound(Bytes.size()), '\0');
        Frame.resize(ZSTD_compress(Frame.data(), Frame.size(), Bytes.data(), Bytes.size(), 3));
        zipbuilder::Entry E(Name, Bytes);
        E.method = 93;
        E.packed = Frame;
        Entries.push_back(E);
    }
    enginetest::WriteFile(Dir.File("zstd.zip"), zipbuilder::Build(Entries).bytes);
    ExpectReadsBack(Dir.File("zstd.zip"));
    std::string Out;
    if (Shell("bsdtar -tf " + Quote(Dir.File("zstd.zip")), &Out) == 0)
        EXPECT_NE(Out.find("text.txt"), std::string::npos);
}

TEST_F(PeerMethods, PpmdIsSkippedAndRefusedClearly) {
    TTorva Zip;
    Zip.Open(Make("ppmd.zip", "7z a -tzip -bd -bso0 -mm=PPMd ppmd.zip text.txt"));
    TTorvaEntriesEntry& E = Zip.Entries().Items(0);
    const TEntryCheck Checked = CheckEntry(E);
    EXPECT_EQ(Checked.Verdict, cvSkipped);
    EXPECT_EQ(Checked.Reason, "method 98 not supported");
    try {
        enginetest::Extract(E);
        ADD_FAILURE() << "extracted a PPMd entry";
    } catch (const EUnsupportedMethod& Error) {
        EXPECT_STREQ(Error.what(), "Cannot process this file: text.txt (PPMd, method 98, is not supported)");
    }
}

struct EncryptedCase {
    const char* Archive;
    const char* Command;
    bool Authenticated;  // WinZip AES: a wrong password is always told apart
};

class PeerEncryption : public PeerMethods, public ::testing::WithParamInterface<EncryptedCase> {};

TEST_P(PeerEncryption, RightWrongAndNoPasswordAndAFlippedByte) {
    const EncryptedCase& Case = GetParam();
    const std::string Archive = Make(Case.Archive, Case.Command);
    ExpectReadsBack(Archive, Password);

    TTorva Zip;
    Zip.Open(Archive);
    int Told = 0, Encrypted = 0;
    for (int i = 0; i < Zip.Entries().Count(); ++i) {
        TTorvaEntriesEntry& E = Zip.Entries().Items(i);
        if (!E.Encrypted()) continue;  // bsdtar leaves the empty file unencrypted
        ++Encrypted;
        SCOPED_TRACE(E.FileName());
        Zip.SetPassword(std::nullopt);
        EXPECT_TRUE(E.Test());  // Test keeps its answer for encrypted entries
        TEntryCheck Checked = CheckEntry(E);
        EXPECT_EQ(Checked.Verdict, cvSkipped);
        EXPECT_EQ(Checked.Reason, "encrypted, no password");
        EXPECT_THROW(enginetest::Extract(E), EPasswordRequired);

        Zip.SetPassword("wrong");
        Checked = CheckEntry(E);
        const bool ToldWrong = Checked.Reason == "wrong password for " + E.FileName();
        if (ToldWrong) ++Told;
        TMemoryStream Out;
        if (ToldWrong || Case.Authenticated) {
            EXPECT_EQ(Checked.Verdict, cvFailed);
            EXPECT_ANY_THROW(E.ExtractToStream(Out));
            EXPECT_EQ(Out.Size(), 0);
        } else {
            // The one check byte of the traditional encryption lets a wrong password through
            // for one entry in 256 (the archives get new random headers every run): the data
            // then decrypts to noise that only the CRC-32 tells apart, and nothing can for an
            // entry of no data.
            const bool HasData = E.UnpackedSize() > 0;
            if (HasData) EXPECT_EQ(Checked.Verdict, cvFailed);
            try {
                E.ExtractToStream(Out);
            } catch (const Exception&) {}
            if (HasData) EXPECT_NE(Out.Bytes(), Files[E.FileName()]);
        }
    }
    // The traditional encryption checks one byte: a wrong password passes it for one entry in 256.
    if (Case.Authenticated)
        EXPECT_EQ(Told, Encrypted);
    else
        EXPECT_GE(Told, 1);

    // One byte flipped in the middle of the text's data.
    std::string Bytes = enginetest::ReadFile(Archive);
    Zip.Close();
    Zip.Open(Archive);
    const int Text = Zip.Entries().IndexOf("text.txt");
    ASSERT_GE(Text, 0);
    const TTorvaEntriesEntry& E = Zip.Entries().Items(Text);
    const size_t Middle = E.LocalOffset() + 30 + E.FileName().size() + E.LocalRecord().ExtraLength + E.PackedSize() / 2;
    Zip.Close();
    Bytes[Middle] = static_cast<char>(Bytes[Middle] ^ 0x20);
    enginetest::WriteFile(Archive, Bytes);
    Zip.Open(Archive);
    Zip.SetPassword(Password);
    TTorvaEntriesEntry& Damaged = Zip.Entries().Items(Text);
    const TEntryCheck Checked = CheckEntry(Damaged);
    EXPECT_EQ(Checked.Verdict, cvFailed);
    if (Case.Authenticated)
        EXPECT_NE(Checked.Reason.find("authentication code does not match"), std::string::npos) << Checked.Reason;
    TMemoryStream Out;
    if (Case.Authenticated) {
        EXPECT_ANY_THROW(Damaged.ExtractToStream(Out));
        EXPECT_EQ(Out.Size(), 0);  // not one unauthenticated byte
    } else {
        // Extraction itself checks no CRC-32: it raises, or what comes out differs.
        try {
            Damaged.ExtractToStream(Out);
        } catch (const Exception&) {}
        EXPECT_NE(Out.Bytes(), Files["text.txt"]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PeerEncryption,
    ::testing::Values(
        EncryptedCase{"zipe.zip", "zip -q -P 'secret pw' zipe.zip text.txt noise.bin empty.txt", false},
        EncryptedCase{"zc.zip", "7z a -tzip -bd -bso0 '-psecret pw' -mem=ZipCrypto zc.zip text.txt noise.bin empty.txt",
                      false},
        EncryptedCase{"a128.zip",
                      "7z a -tzip -bd -bso0 '-psecret pw' -mem=AES128 a128.zip text.txt noise.bin empty.txt", true},
        EncryptedCase{"a192.zip",
                      "7z a -tzip -bd -bso0 '-psecret pw' -mem=AES192 -mm=BZip2 a192.zip text.txt noise.bin empty.txt",
                      true},
        EncryptedCase{"a256.zip",
                      "7z a -tzip -bd -bso0 '-psecret pw' -mem=AES256 a256.zip text.txt noise.bin empty.txt", true},
        EncryptedCase{"bsd.zip",
                      "bsdtar --options zip:encryption=aes256 --passphrase 'secret pw' -a -cf bsd.zip text.txt "
                      "noise.bin empty.txt",
                      true}),
    [](const auto& Info) {
        std::string Name = Info.param.Archive;
        return Name.substr(0, Name.find('.'));
    });

}  // namespace
