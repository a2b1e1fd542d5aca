// Entries this engine adds with the other methods and with WinZip AES-256: they read back
// here and the peers read them (7-Zip with the password; Python for the methods it knows).
#include "EngineTestSupport.h"
#include "PeerShell.h"
#include "Torva.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using peershell::Quote;
using peershell::Shell;

// Each test gets a fresh scratch folder with three source files. Files keeps their bytes in memory
// as well, so it is both the list of what Write adds and the expected content that ExpectReadsBack
// and the peer extractions are compared with.
class WrittenMethods : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Text;
        // The lines come to 728,890 bytes: 32 fixed characters in each of the 20000, plus 88,890
        // digits.
        for (int i = 0; i < 20000; ++i) Text += "line " + std::to_string(i) + " of some compressible text\n";
        // Random bytes give the methods input that hardly shrinks, and the empty file gives them
        // no input at all. The map iterates in key order, so Write adds empty.txt first, then
        // noise.bin, then text.txt.
        Files = {{"text.txt", Text}, {"noise.bin", enginetest::RandomBytes(70000, 3)}, {"empty.txt", ""}};
        for (const auto& [Name, Bytes] : Files) enginetest::WriteFile(Dir.File(Name), Bytes);
    }

    // Writes an archive of the three files with Method, encrypted under Password when given.
    std::string Write(const std::string& Name, uint16_t Method, const std::optional<std::string>& Password = {}) {
        const std::string Archive = Dir.File(Name);
        {
            // The inner scope closes this stream before the engine opens the same path.
            TFileStream File(Archive, fmCreate);
            TTorva::WriteEmptyArchive(File);
        }
        TTorva Zip;
        Zip.Open(Archive);
        Zip.SetAddMethod(Method);
        // The password goes in first because SetEncryptAdded(true) throws without one. has_value()
        // also makes "" count as a password, so only nullopt writes plain entries.
        Zip.SetPassword(Password);
        Zip.SetEncryptAdded(Password.has_value());
        // A failed add is recorded with EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        for (const auto& [File, Bytes] : Files) EXPECT_NE(Zip.Entries().AddFile(Dir.File(File), File), nullptr) << File;
        return Archive;
    }

    // Reads Archive back here: every entry's bytes and a passed check.
    void ExpectReadsBack(const std::string& Archive, const std::optional<std::string>& Password = {}) {
        TTorva Zip;
        Zip.Open(Archive);
        Zip.SetPassword(Password);
        // Stops this helper early, so that the fixed loop to 3 cannot index past the entries.
        ASSERT_EQ(Zip.Entries().Count(), 3);
        for (int i = 0; i < 3; ++i) {
            TTorvaEntriesEntry& E = Zip.Entries().Items(i);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole file contents.
            EXPECT_TRUE(enginetest::Extract(E) == Files[E.FileName()]) << E.FileName();
            EXPECT_EQ(CheckEntry(E).Verdict, cvPassed) << E.FileName() << ": " << CheckEntry(E).Reason;
        }
    }

    enginetest::ScratchDir Dir;
    std::map<std::string, std::string> Files;
};

TEST_F(WrittenMethods, EachMethodReadsBackAndPassesThePeers) {
    for (const uint16_t Method : {uint16_t{0}, uint16_t{8}, uint16_t{12}, uint16_t{14}, uint16_t{93}, uint16_t{95}}) {
        SCOPED_TRACE(Method);
        const std::string Archive = Write("m" + std::to_string(Method) + ".zip", Method);
        ExpectReadsBack(Archive);
        TTorva Zip;
        Zip.Open(Archive);
        // Reading back alone would also succeed if the engine had stored the text with another
        // method.
        EXPECT_EQ(Zip.Entries().Items(Zip.Entries().IndexOf("text.txt")).CentralRecord().Method, Method);
        std::string Out;
        if (Method != 93) EXPECT_EQ(Shell("7z t -bd " + Quote(Archive), &Out), 0) << Out;
        if (Method <= 14) {
            // testzip() returns the first bad member's name or None, which becomes exit code 1 or
            // 0; an exception also ends in a nonzero code.
            const std::string Script =
                "import sys, zipfile\nsys.exit(1 if zipfile.ZipFile(sys.argv[1]).testzip() else 0)\n";
            EXPECT_EQ(Shell("python3 -c " + Quote(Script) + " " + Quote(Archive), &Out), 0) << Out;
        }
    }
}

TEST_F(WrittenMethods, Aes256OpensInSevenZipWithThePasswordOnly) {
    for (const uint16_t Method : {uint16_t{8}, uint16_t{12}}) {
        SCOPED_TRACE(Method);
        const std::string Archive = Write("aes" + std::to_string(Method) + ".zip", Method, "pw 1");
        ExpectReadsBack(Archive, "pw 1");
        std::string Out;
        EXPECT_EQ(Shell("7z t -bd '-ppw 1' " + Quote(Archive), &Out), 0) << Out;
        // Shows that the success above depends on the password.
        EXPECT_NE(Shell("7z t -bd -pwrong " + Quote(Archive), &Out), 0) << Out;
        const std::string To = Dir.File("x" + std::to_string(Method));
        ASSERT_EQ(Shell("7z x -bd -bso0 '-ppw 1' -o" + Quote(To) + " " + Quote(Archive), &Out), 0) << Out;
        for (const auto& [Name, Bytes] : Files) EXPECT_TRUE(enginetest::ReadFile(To + "/" + Name) == Bytes) << Name;

        TTorva Zip;
        Zip.Open(Archive);
        for (int i = 0; i < 3; ++i) {
            const TTorvaEntriesEntry& E = Zip.Entries().Items(i);
            EXPECT_TRUE(E.Encrypted());
            // An encrypted entry carries 99 here in place of the 8 or 12 it was added with.
            EXPECT_EQ(E.CentralRecord().Method, 99);
            EXPECT_EQ(E.Crc(), 0u);  // AE-2
        }
    }
    std::string Out;
    // The -s rule turns text.txt into bsd.txt. Without it the output would land on the source file
    // of that name, and the comparison could pass without any extraction.
    EXPECT_EQ(Shell("bsdtar -x -C " + Quote(Dir.Path().string()) + " --passphrase 'pw 1' -f " +
                        Quote(Dir.File("aes8.zip")) + " -s /text/bsd/ text.txt",
                    &Out),
              0)
        << Out;
    EXPECT_TRUE(enginetest::ReadFile(Dir.File("bsd.txt")) == Files["text.txt"]);
}

TEST_F(WrittenMethods, TheEmptyPasswordIsAPassword) {
    const std::string Archive = Write("empty-pw.zip", 8, "");
    ExpectReadsBack(Archive, "");
    TTorva Zip;
    Zip.Open(Archive);
    Zip.SetPassword("x");
    // A wrong password is a failed check, while having no password, as set below, only skips the
    // entry.
    const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
    EXPECT_EQ(Checked.Verdict, cvFailed);
    EXPECT_EQ(Checked.Reason, "wrong password for " + Zip.Entries().Items(0).FileName());
    Zip.SetPassword(std::nullopt);
    EXPECT_EQ(CheckEntry(Zip.Entries().Items(0)).Verdict, cvSkipped);
}

TEST_F(WrittenMethods, EncryptingNeedsAPassword) {
    TTorva Zip;
    // Both setters reject their argument at once, before any archive is open.
    EXPECT_THROW(Zip.SetEncryptAdded(true), EZipError);
    EXPECT_THROW(Zip.SetAddMethod(98), EZipError);
}

}  // namespace
