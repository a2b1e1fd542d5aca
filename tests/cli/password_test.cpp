// Passwords on the command line: a file, the environment, -P with a warning, none (the
// entries are skipped, never reported OK); wrong ones fail clearly and leave no file.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

using namespace clitest;

namespace {

// Checks how the program takes a password and what it does without one or with a wrong one. SetUp
// has 7z write the same text into an AES-256 and a ZipCrypto archive, so reading is tested on
// files from another program; the tests run test, extract and cat on them and compare exit codes,
// output and files. The last test goes the other way: the program adds encrypted entries, and both
// 7z and the program itself read them back.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Needed where /usr/bin/env starts the program: TORVA_PASSWORD is then set for that one process
// and does not reach the other runs.
const std::string Cli = TORVA_CLI;

class CliPassword : public ::testing::Test {
protected:
    void SetUp() override {
        Text.clear();
        for (int i = 0; i < 3000; ++i) Text += "a line of text number " + std::to_string(i) + "\n";
        WriteFile(Dir / "text.txt", Text);
        // The file ends with a line break while 7z below gets the password without one, so the
        // program has to drop the line end for the two to match.
        WriteFile(Dir / "pw", "secret pw\n");
        WriteFile(Dir / "wrong", "not it\n");
        for (const char* Method : {"AES256", "ZipCrypto"}) {
            // Running inside Dir with a bare file name stores the entry as text.txt, the name the
            // tests ask for.
            const TRunResult R =
                clitest::Run("7z",
                             {"a", "-tzip", "-bd", "-bso0", "-psecret pw", std::string("-mem=") + Method,
                              Dir / (std::string(Method) + ".zip"), "text.txt"},
                             Dir.Path());
            // A fatal failure in SetUp makes gtest skip the test body, so a problem with 7z shows
            // up here and not as a puzzling read error later.
            ASSERT_EQ(R.ExitCode, 0) << R.Err;
        }
    }
    TTempDir Dir;
    std::string Text;
};

TEST_F(CliPassword, EachWayOfGivingItTestsExtractsAndCats) {
    for (const char* Name : {"AES256.zip", "ZipCrypto.zip"}) {
        SCOPED_TRACE(Name);
        const std::string Archive = Dir / Name;
        TRunResult File = RunCli({"test", Archive, "--password-file", Dir / "pw"});
        EXPECT_EQ(File.ExitCode, 0) << File.Err;
        EXPECT_EQ(File.Out, "OK\ttext.txt\nNo errors detected on this zip file.\n");

        TRunResult Env = clitest::Run("/usr/bin/env", {"TORVA_PASSWORD=secret pw", Cli, "extract", Archive, "-d",
                                                       Dir / ("env-" + std::string(Name))});
        EXPECT_EQ(Env.ExitCode, 0) << Env.Err;
        EXPECT_EQ(ReadFile(Dir / ("env-" + std::string(Name)) + "/text.txt"), Text);

        // The warning goes to standard error, so the output still equals the text byte for byte
        // and can be piped.
        TRunResult Argv = RunCli({"cat", Archive, "text.txt", "-P", "secret pw"});
        EXPECT_EQ(Argv.ExitCode, 0) << Argv.Err;
        EXPECT_EQ(Argv.Out, Text);
        EXPECT_TRUE(Contains(Argv.Err, "torva-cli: warning: a password on the command line can be seen by other users"))
            << Argv.Err;
    }
}

TEST_F(CliPassword, NoneGivenSkipsAndAWrongOneFailsWithoutLeavingAFile) {
    // Standard input is no terminal here: no prompt, the entry is skipped.
    TRunResult None = RunCli({"test", Dir / "AES256.zip"});
    // Nothing failed, yet the code is 1: an entry that was not checked must not look like success.
    EXPECT_EQ(None.ExitCode, 1);
    EXPECT_EQ(None.Out,
              "SKIPPED\ttext.txt (encrypted, no password)\nNot every entry could be checked (0 checked, 0 failed, 1 "
              "skipped).\n");

    TRunResult Wrong = RunCli({"test", Dir / "AES256.zip", "--password-file", Dir / "wrong"});
    EXPECT_EQ(Wrong.ExitCode, 1);
    EXPECT_EQ(Wrong.Out, "ERROR\ttext.txt\n1 errors detected on this zip file (1 checked, 1 failed, 0 skipped).\n");
    EXPECT_TRUE(Contains(Wrong.Err, "wrong password for text.txt")) << Wrong.Err;

    TRunResult Extract = RunCli({"extract", Dir / "AES256.zip", "-d", Dir / "out", "--password-file", Dir / "wrong"});
    EXPECT_EQ(Extract.ExitCode, 1);
    EXPECT_TRUE(Contains(Extract.Err, "skipped text.txt: wrong password for text.txt")) << Extract.Err;
    EXPECT_FALSE(Exists(Dir / "out/text.txt"));

    TRunResult Missing = RunCli({"test", Dir / "AES256.zip", "--password-file", Dir / "nope"});
    // An unreadable password file stops the command with 2, apart from the 1 that a wrong password
    // gives.
    EXPECT_EQ(Missing.ExitCode, 2);
    EXPECT_TRUE(Contains(Missing.Err, "cannot read the password file")) << Missing.Err;
}

TEST_F(CliPassword, AFlippedByteUnderAesLeavesNoFileAndCatWritesNothing) {
    std::string Bytes = ReadFile(Dir / "AES256.zip");
    // XOR with 1 flips a single bit and leaves the file size alone. The password used below is the
    // right one, so it is the authentication code that has to reveal the change.
    Bytes[Bytes.size() / 3] = static_cast<char>(Bytes[Bytes.size() / 3] ^ 1);  // inside the encrypted data
    WriteFile(Dir / "flipped.zip", Bytes);
    TRunResult Extract = RunCli({"extract", Dir / "flipped.zip", "-d", Dir / "out", "--password-file", Dir / "pw"});
    EXPECT_EQ(Extract.ExitCode, 1);
    EXPECT_TRUE(Contains(Extract.Err, "authentication code does not match")) << Extract.Err;
    EXPECT_FALSE(Exists(Dir / "out/text.txt"));
    TRunResult Cat = RunCli({"cat", Dir / "flipped.zip", "text.txt", "--password-file", Dir / "pw"});
    EXPECT_NE(Cat.ExitCode, 0);
    // Holds only if the data is authenticated before the first byte is written out.
    EXPECT_EQ(Cat.Out, "");
}

}  // namespace

namespace {

TEST_F(CliPassword, AddEncryptsWithAes256AndTheChosenMethod) {
    TRunResult Add = RunCli(
        {"add", Dir / "new.zip", "text.txt", "--encrypt", "--password-file", Dir / "pw", "-m", "bzip2"}, Dir.Path());
    EXPECT_EQ(Add.ExitCode, 0) << Add.Err;
    TRunResult SevenZip = clitest::Run("7z", {"t", "-bd", "-psecret pw", Dir / "new.zip"});
    EXPECT_EQ(SevenZip.ExitCode, 0) << SevenZip.Out;
    TRunResult Test = RunCli({"test", Dir / "new.zip", "--password-file", Dir / "pw"});
    EXPECT_EQ(Test.Out, "OK\ttext.txt\nNo errors detected on this zip file.\n");

    // No password anywhere: nothing is created.
    TRunResult None = RunCli({"add", Dir / "none.zip", "text.txt", "--encrypt"}, Dir.Path());
    EXPECT_EQ(None.ExitCode, 2);
    EXPECT_TRUE(Contains(None.Err, "--encrypt needs a password")) << None.Err;
    // The password has to be asked for before the archive is created.
    EXPECT_FALSE(Exists(Dir / "none.zip"));

    // Several files go in as one batch: every one of them is encrypted and uses the method.
    WriteFile(Dir / "second.txt", "a second secret\n");
    TRunResult Batch = RunCli(
        {"add", Dir / "batch.zip", "text.txt", "second.txt", "--encrypt", "--password-file", Dir / "pw", "-m", "zstd"},
        Dir.Path());
    EXPECT_EQ(Batch.ExitCode, 0) << Batch.Err;
    // Without a password both entries must be skipped; one that had been added unencrypted would
    // be reported OK.
    TRunResult Plain = RunCli({"test", Dir / "batch.zip"});
    EXPECT_TRUE(Contains(Plain.Out, "SKIPPED\ttext.txt (encrypted, no password)")) << Plain.Out;
    EXPECT_TRUE(Contains(Plain.Out, "SKIPPED\tsecond.txt (encrypted, no password)")) << Plain.Out;
    EXPECT_EQ(RunCli({"test", Dir / "batch.zip", "--password-file", Dir / "pw"}).ExitCode, 0);
    EXPECT_EQ(clitest::Run("7z", {"t", "-bd", "-psecret pw", Dir / "batch.zip"}).ExitCode, 0);
    TRunResult Listed = RunCli({"list", Dir / "batch.zip"});
    // The list shows deflated entries as Defl: with a letter, so its absence means that neither
    // file of the batch fell back to deflate despite -m zstd.
    EXPECT_FALSE(Contains(Listed.Out, "Defl:")) << Listed.Out;

    // The same round trip without encryption, with an archive of its own for each method.
    for (const char* Method : {"store", "lzma", "xz", "zstd"}) {
        const std::string Archive = Dir / (std::string(Method) + ".zip");
        EXPECT_EQ(RunCli({"add", Archive, "text.txt", "-m", Method}, Dir.Path()).ExitCode, 0) << Method;
        EXPECT_EQ(RunCli({"cat", Archive, "text.txt"}).Out, Text) << Method;
    }
    TRunResult Bad = RunCli({"add", Dir / "bad.zip", "text.txt", "-m", "ppmd"}, Dir.Path());
    EXPECT_EQ(Bad.ExitCode, 2);
    EXPECT_TRUE(Contains(Bad.Err, "unknown method 'ppmd'")) << Bad.Err;
}

}  // namespace
