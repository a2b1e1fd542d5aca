// Zip-slip through torva-cli extract: names that climb out, absolute names, backslash and
// drive tricks, NUL bytes, and symbolic links already inside the target folder. Nothing may
// be written outside the folder; the harmless entries still come out.
#include "EngineTestSupport.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TORVA_CLI_PATH

namespace {

namespace fs = std::filesystem;
using zipbuilder::Entry;

// Runs torva-cli with Args (no shell); returns its exit code.
int RunCli(const std::vector<std::string>& Args) {
    const pid_t Child = ::fork();
    if (Child == 0) {
        std::vector<char*> Argv;
        std::string Program = TORVA_CLI_PATH;
        Argv.push_back(Program.data());
        std::vector<std::string> Copy = Args;
        for (auto& A : Copy) Argv.push_back(A.data());
        Argv.push_back(nullptr);
        const int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        ::execv(Program.c_str(), Argv.data());
        ::_exit(127);
    }
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

// Every path below Root, relative.
std::set<std::string> Listing(const fs::path& Root) {
    std::set<std::string> Out;
    for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator(); ++It)
        Out.insert(fs::relative(It->path(), Root).string());
    return Out;
}

class ZipSlipCli : public ::testing::Test {
protected:
    void SetUp() override {
        Box = Dir.Path() / "box";
        Target = Box / "out";
        Outside = Box / "outside";
        fs::create_directories(Target);
        fs::create_directories(Outside);
    }
    int Extract(const std::vector<Entry>& Entries) {
        const std::string Archive = (Dir.Path() / "evil.zip").string();
        enginetest::WriteFile(Archive, zipbuilder::Build(Entries).bytes);
        return RunCli({"extract", Archive, "-d", Target.string()});
    }
    // Nothing but the target folder and its own contents in the box, the outside folder empty.
    void ExpectNothingOutside() {
        EXPECT_TRUE(fs::is_empty(Outside)) << "something was written to the outside folder";
        for (const auto& Item : fs::directory_iterator(Box)) {
            const std::string Name = Item.path().filename().string();
            EXPECT_TRUE(Name == "out" || Name == "outside") << "written outside the target: " << Name;
        }
        for (const auto& Item : fs::directory_iterator(Dir.Path())) {
            const std::string Name = Item.path().filename().string();
            EXPECT_TRUE(Name == "box" || Name == "evil.zip") << "written outside the target: " << Name;
        }
    }
    enginetest::ScratchDir Dir;
    fs::path Box, Target, Outside;
};

TEST_F(ZipSlipCli, HostileNamesStayInsideTheFolder) {
    const std::string Abs = (Box / "abs_evil.txt").string();
    const int Code = Extract({
        Entry{"../evil1.txt", "1"},
        Entry{"../../evil2.txt", "2"},
        Entry{"sub/../../evil3.txt", "3"},
        Entry{"..\\evil4.txt", "4"},
        Entry{"sub\\..\\..\\evil5.txt", "5"},
        Entry{Abs, "6"},
        Entry{"//" + Abs, "7"},
        Entry{"C:\\..\\evil8.txt", "8"},
        Entry{"C:/../../evil9.txt", "9"},
        Entry{std::string("nul\0/../../evil10.txt", 21), "10"},
        Entry{"./ok/./inner.txt", "fine"},
        Entry{"good.txt", "good"},
    });
    EXPECT_NE(Code, 0) << "refused entries must be reported in the exit code";
    ExpectNothingOutside();
    const auto Inside = Listing(Target);
    EXPECT_TRUE(Inside.count("good.txt"));
    EXPECT_TRUE(Inside.count("ok/inner.txt"));
}

TEST_F(ZipSlipCli, SymbolicLinksInsideTheFolderAreNotFollowed) {
    // A link to a folder outside and a link to a file outside, both already in the target.
    fs::create_directory_symlink(Outside, Target / "link");
    fs::create_symlink(Outside / "victim.txt", Target / "linkfile");
    const int Code = Extract({Entry{"link/evil.txt", "e"}, Entry{"link/deeper/evil.txt", "d"},
                              Entry{"linkfile", "overwrite"}, Entry{"good.txt", "good"}});
    EXPECT_NE(Code, 0);
    ExpectNothingOutside();
    EXPECT_FALSE(fs::exists(Outside / "victim.txt"));
    EXPECT_TRUE(fs::is_symlink(Target / "link"));
    EXPECT_TRUE(fs::exists(Target / "good.txt"));
}

TEST_F(ZipSlipCli, AnEntryWithLinkAttributesDoesNotBecomeAWayOut) {
    // A Unix symbolic-link entry (mode 0120777 in the high attribute word) pointing out,
    // followed by an entry through it.
    Entry Link{"s", "../outside"};
    Link.externalAttributes = 0xA1FF0000u;
    Link.versionMadeBy = (3 << 8) | 20;
    const int Code = Extract({Link, Entry{"s/evil.txt", "e"}, Entry{"good.txt", "good"}});
    (void)Code;
    ExpectNothingOutside();
    EXPECT_FALSE(fs::is_symlink(Target / "s")) << "an entry became a symbolic link";
    EXPECT_TRUE(fs::exists(Target / "good.txt"));
}

// Symbolic-link entries made on Unix: links that lead out by their own target, through a
// chain, through a link already in the folder, and entries behind a link of the archive.
// Only links that stay inside are made; nothing is written outside.
TEST_F(ZipSlipCli, HostileLinksStayInsideTheFolder) {
    fs::create_directory_symlink(Outside, Target / "pre");
    const auto Link = [](const std::string& Name, const std::string& To) {
        Entry E{Name, To};
        E.externalAttributes = 0120777u << 16;
        E.versionMadeBy = (3 << 8) | 20;
        return E;
    };
    const struct {
        Entry Item;
        bool Made;  // as a link, inside
    } Cases[] = {
        {Link("abs", (Outside / "victim.txt").string()), false},
        {Link("up", ".."), false},
        {Link("sub/up2", "../../outside"), false},
        {Link("hop1", "hop2/victim.txt"), true},  // hop2 is refused, so hop1 leads nowhere
        {Link("hop2", "../outside"), false},
        {Link("viapre", "pre/victim.txt"), false},
        {Link("loop1", "loop2"), true},
        {Link("loop2", "loop1/x"), true},
        {Link("inside", "sub/file.txt"), true},
        {Entry{"sub/file.txt", "inside"}, false},
        {Link("sub", "../outside"), false},  // a folder of that name is there first
        {Entry{"up/escape.txt", "e"}, false},
        {Entry{"abs/escape.txt", "e"}, false},
    };
    std::vector<Entry> Entries;
    for (const auto& C : Cases) Entries.push_back(C.Item);
    EXPECT_NE(Extract(Entries), 0);
    ExpectNothingOutside();
    for (const auto& C : Cases) {
        if (C.Item.externalAttributes == 0) continue;
        EXPECT_EQ(fs::is_symlink(Target / C.Item.name), C.Made) << C.Item.name;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Target / "sub")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Target / "sub/file.txt")));
}

}  // namespace

#endif  // TORVA_CLI_PATH
