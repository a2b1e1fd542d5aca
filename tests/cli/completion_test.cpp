// The bash completion of torva-cli, run in a real bash over an archive of hostile names:
// every name it offers, read back by the shell, selects exactly its entry for extract and
// delete, runs nothing, and the completion never waits for a lock.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace clitest;

// Completes LINE (the cursor at its end) in bash with the completion script of the source
// tree, torva-cli first on PATH. Each candidate is read back by the shell as the words it
// stands for; the output holds, per candidate, the count of words and the words, each
// followed by a NUL byte.
const char* CompleteScript = R"SH(
    source /usr/share/bash-completion/bash_completion
    source "$1"
    PATH="$2:$PATH"
    COMP_LINE=$3 COMP_POINT=${#3}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _torva_cli torva-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for candidate in "${COMPREPLY[@]}"; do
        eval "words=($candidate)"
        printf '%s\0' "${#words[@]}" "${words[@]}"
    done
)SH";

std::vector<std::vector<std::string>> Complete(const std::string& Line, const std::string& Cwd) {
    const std::string Script = std::string(TORVA_SOURCE_DIR) + "/packaging/bash-completion/torva-cli";
    const std::string Bin = std::filesystem::path(TORVA_CLI).parent_path();
    TRunResult R = Run("bash", {"--norc", "--noprofile", "-c", CompleteScript, "_", Script, Bin, Line}, Cwd);
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    std::vector<std::string> Fields;
    for (size_t Start = 0, End; (End = R.Out.find('\0', Start)) != std::string::npos; Start = End + 1)
        Fields.push_back(R.Out.substr(Start, End - Start));
    std::vector<std::vector<std::string>> Candidates;
    for (size_t I = 0; I < Fields.size();) {
        const size_t Count = std::stoul(Fields[I++]);
        Candidates.emplace_back(Fields.begin() + I, Fields.begin() + I + Count);
        I += Count;
    }
    return Candidates;
}

std::set<std::string> Names(const std::string& Archive) {
    const TRunResult R = RunCli({"list", "-0", Archive});
    std::set<std::string> Result;
    for (size_t Start = 0, End; (End = R.Out.find('\0', Start)) != std::string::npos; Start = End + 1)
        Result.insert(R.Out.substr(Start, End - Start));
    return Result;
}

const std::vector<std::string> Hostile = {"*",
                                          "?",
                                          "q1",
                                          "q2",
                                          "glob[ab]",
                                          "globa",
                                          "-rf",
                                          "tab\there",
                                          "new\nline",
                                          "esc\x1b[31mred",
                                          "$(touch PWNED)",
                                          "back\\slash",
                                          "[!x]",
                                          "plain.txt"};

class CliCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        // Python's zipfile stores a backslash as it is.
        std::vector<std::string> Args{Archive};
        Args.insert(Args.end(), Hostile.begin(), Hostile.end());
        Python(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    for n in sys.argv[2:]: z.writestr(n, 'data')\n",
            Args);
        ASSERT_EQ(Names(Archive), std::set<std::string>(Hostile.begin(), Hostile.end()));
    }
    TTempDir Dir;
    const std::string Archive = Dir / "h.zip";
};

TEST_F(CliCompletion, EveryOfferedNameSelectsExactlyItsEntry) {
    for (const char* Command : {"extract", "delete"}) {
        const auto Candidates = Complete(std::string("torva-cli ") + Command + " h.zip ", Dir.Path());
        ASSERT_EQ(Candidates.size(), Hostile.size()) << Command;
        std::set<std::string> Selected;
        int Round = 0;
        for (const auto& Words : Candidates) {
            ASSERT_EQ(Words.size(), 1u) << Command << " offered more than one word";
            const std::string Copy = Dir / (Command + std::to_string(Round) + ".zip");
            const std::string Out = Dir / (Command + std::to_string(Round++));
            std::filesystem::copy_file(Archive, Copy);
            if (std::string(Command) == "extract") {
                const TRunResult R = RunCli({"extract", "-q", "-d", Out, Copy, Words[0]});
                EXPECT_EQ(R.ExitCode, 0) << Words[0] << R.Err;
                // The file's path (a backslash of the name may have become a folder separator).
                std::vector<std::string> Files;
                for (const auto& F : std::filesystem::recursive_directory_iterator(Out))
                    if (F.is_regular_file()) Files.push_back(F.path().lexically_relative(Out));
                ASSERT_EQ(Files.size(), 1u) << "the pattern '" << Words[0] << "' extracted " << Files.size();
                for (const auto& Name : Hostile) {
                    std::string OnDisk = Name;
                    std::replace(OnDisk.begin(), OnDisk.end(), '\\', '/');
                    if (OnDisk == Files[0] || Name == Files[0]) Selected.insert(Name);
                }
            } else {
                const TRunResult R = RunCli({"delete", "-q", Copy, Words[0]});
                EXPECT_EQ(R.ExitCode, 0) << Words[0] << R.Err;
                std::set<std::string> Gone(Hostile.begin(), Hostile.end());
                for (const auto& Left : Names(Copy)) Gone.erase(Left);
                ASSERT_EQ(Gone.size(), 1u) << "the pattern '" << Words[0] << "' deleted " << Gone.size();
                Selected.insert(*Gone.begin());
            }
        }
        EXPECT_EQ(Selected, std::set<std::string>(Hostile.begin(), Hostile.end())) << Command;
    }
    EXPECT_FALSE(Exists(Dir / "PWNED"));
}

TEST_F(CliCompletion, PrefixesOptionsAndMethods) {
    // A typed prefix is read as the pattern it is: "glob" offers both glob names.
    auto Globs = Complete("torva-cli delete h.zip glob", Dir.Path());
    ASSERT_EQ(Globs.size(), 2u);
    std::set<std::string> Words{Globs[0][0], Globs[1][0]};
    EXPECT_EQ(Words, (std::set<std::string>{"glob\\[ab]", "globa"}));
    // cat takes the name as it stands; one that begins with "-" comes after "--".
    const auto Cat = Complete("torva-cli cat h.zip ", Dir.Path());
    EXPECT_EQ(Cat.size(), Hostile.size());
    EXPECT_TRUE(std::find(Cat.begin(), Cat.end(), std::vector<std::string>{"--", "-rf"}) != Cat.end());
    for (const auto& Words : Cat) {
        std::vector<std::string> Args{"cat", "h.zip"};
        Args.insert(Args.end(), Words.begin(), Words.end());
        EXPECT_EQ(RunCli(Args, Dir.Path()).Out, "data") << Words.back();
    }
    EXPECT_EQ(Complete("torva-cli add x.zip -m z", Dir.Path()), (std::vector<std::vector<std::string>>{{"zstd"}}));
    const auto Options = Complete("torva-cli extract -", Dir.Path());
    for (const char* Option :
         {"-d", "-o", "-n", "-j", "-p", "-x", "-C", "-@", "-J", "--jobs", "-q", "-v", "--no-wait", "--password-file"})
        EXPECT_TRUE(std::find(Options.begin(), Options.end(), std::vector<std::string>{Option}) != Options.end())
            << Option;
}

// Another program holds the archive's lock for as long as this test needs: completing a
// name gives up at once (nothing offered) instead of waiting for it.
TEST_F(CliCompletion, NeverWaitsForALock) {
    const pid_t Holder = ::fork();
    if (Holder == 0) {
        ::execlp("python3", "python3", "-c",
                 "import fcntl,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                 "open(sys.argv[2],'w').close()\ntime.sleep(600)",
                 Archive.c_str(), (Dir / "locked").c_str(), nullptr);
        ::_exit(127);
    }
    for (int I = 0; I < 2000 && !Exists(Dir / "locked"); ++I) ::usleep(10000);
    ASSERT_TRUE(Exists(Dir / "locked"));
    EXPECT_TRUE(Complete("torva-cli extract h.zip ", Dir.Path()).empty());
    int Status = 0;
    EXPECT_EQ(::waitpid(Holder, &Status, WNOHANG), 0) << "the lock was gone before the completion ended";
    ::kill(Holder, SIGKILL);
    ::waitpid(Holder, &Status, 0);
}

}  // namespace
