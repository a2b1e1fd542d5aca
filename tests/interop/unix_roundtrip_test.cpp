// What Linux peers keep, both ways: a tree with modes 0755/0644/0600, a symbolic link, an
// empty folder and exact modification times, zipped by zip -ry and 7z -snl and extracted by
// torva-cli, and zipped by torva-cli and extracted by unzip and bsdtar.
#include "EngineTestSupport.h"
#include "PeerShell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef TORVA_CLI_PATH

namespace {

using peershell::Quote;
using peershell::Shell;

const std::string Cli = Quote(TORVA_CLI_PATH);

class UnixRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // Odd seconds, which a DOS time cannot hold; the top folder's time is set last.
        const std::string Make =
            "mkdir -p t/sub t/empty && printf 'echo hi\\n' > t/run.sh && printf a > t/sub/a.txt && printf s > t/secret"
            " && chmod 755 t/run.sh && chmod 644 t/sub/a.txt && chmod 600 t/secret && ln -s sub/a.txt t/link"
            " && touch -h -d @1614834367 t/run.sh t/sub/a.txt t/secret t/link"
            " && touch -d @1600000001 t/sub t/empty && touch -d @1577840523 t";
        ASSERT_EQ(Shell(In(Make)), 0);
    }

    // One line per path below Dir/t: type and mode, and the time (files and folders) or the
    // target (links), each permission set masked with Mask.
    std::string Listing(const std::string& Dir, unsigned Mask = 0) const {
        std::string Out;
        const std::string Script = "cd " + Quote(Dir) +
                                   " && find t ! -type l -printf '%p %y %m %T@\\n' | sort && "
                                   "find t -type l -printf '%p -> %l\\n' | sort";
        EXPECT_EQ(Shell(Script, &Out), 0) << Out;
        if (Mask == 0) return Out;
        // The octal mode field is the third; mask it as the umask would.
        std::string Masked;
        size_t Start = 0;
        while (Start < Out.size()) {
            size_t End = Out.find('\n', Start);
            std::string Line = Out.substr(Start, End - Start);
            const size_t A = Line.find(' '), B = Line.find(' ', A + 1), C = Line.find(' ', B + 1);
            if (Line.find(" -> ") == std::string::npos && C != std::string::npos) {
                const unsigned Mode = std::stoul(Line.substr(B + 1, C - B - 1), nullptr, 8) & ~Mask;
                char Octal[8];
                std::snprintf(Octal, sizeof Octal, "%o", Mode);
                Line = Line.substr(0, B + 1) + Octal + Line.substr(C);
            }
            Masked += Line + "\n";
            Start = End + 1;
        }
        return Masked;
    }

    std::string In(const std::string& Command) const { return "cd " + Quote(Dir.Path().string()) + " && " + Command; }
    std::string Path(const std::string& Name) const { return Dir.File(Name); }

    enginetest::ScratchDir Dir;
};

// Archives of zip -ry and 7z -snl come out with the modes (less the umask), links and times
// that unzip gives, under umask 022 and 077 and in another time zone; 7z's archive with the
// exact times of its NTFS field, which unzip passes over for the DOS time (off by the time
// zone's offset outside UTC): its extraction is the source tree itself.
TEST_F(UnixRoundTrip, PeerArchivesExtractAsUnzipExtractsThem) {
    ASSERT_EQ(Shell(In("zip -qry zip.zip t")), 0);
    ASSERT_EQ(Shell(In("7z a -tzip -snl -bd -bso0 7z.zip t")), 0);
    for (const std::string Archive : {"zip.zip", "7z.zip"}) {
        for (const unsigned Umask : {022u, 077u}) {
            for (const std::string Zone : {"UTC", "America/New_York"}) {
                SCOPED_TRACE(Archive + " umask " + std::to_string(Umask) + " TZ " + Zone);
                const std::string Name = Archive + std::to_string(Umask) + Zone.substr(0, 3);
                char Mask[8];
                std::snprintf(Mask, sizeof Mask, "%03o", Umask);
                const std::string Env = "umask " + std::string(Mask) + " && TZ=" + Zone + " ";
                std::string Out;
                ASSERT_EQ(Shell(In(Env + "unzip -q " + Archive + " -d unzip-" + Name), &Out), 0) << Out;
                ASSERT_EQ(Shell(In(Env + Cli + " extract " + Archive + " -d torva-" + Name), &Out), 0) << Out;
                // unzip restores the stored modes as they are; here the umask takes its share.
                const std::string Right = Archive == "7z.zip" ? Dir.Path().string() : Path("unzip-" + Name);
                EXPECT_EQ(Listing(Path("torva-" + Name)), Listing(Right, Umask));
            }
        }
        // Both keep the odd seconds: zip in its UTC timestamp, 7z in its NTFS times.
        const std::string Mine = Listing(Path("torva-" + Archive + "18UTC"));
        EXPECT_NE(Mine.find("t/run.sh f 755 1614834367"), std::string::npos) << Mine;
        EXPECT_NE(Mine.find("t/link -> sub/a.txt"), std::string::npos) << Mine;
        EXPECT_NE(Mine.find("t/empty d 755"), std::string::npos) << Mine;
    }
}

// What torva-cli adds with -r -y is made on Unix (zipinfo says unx) and extracts with unzip
// and bsdtar to the source's modes, links and exact times, in any time zone.
TEST_F(UnixRoundTrip, TorvaArchivesExtractWithUnzipAndBsdtarAsTheSource) {
    std::string Out;
    ASSERT_EQ(Shell(In(Cli + " add mine.zip -r -y t"), &Out), 0) << Out;
    ASSERT_EQ(Shell(In("zipinfo mine.zip"), &Out), 0) << Out;
    EXPECT_NE(Out.find("-rwxr-xr-x  2.0 unx"), std::string::npos) << Out;
    EXPECT_NE(Out.find("lrwxrwxrwx  2.0 unx"), std::string::npos) << Out;
    EXPECT_NE(Out.find("drwxr-xr-x  2.0 unx"), std::string::npos) << Out;
    EXPECT_EQ(Out.find(" fat "), std::string::npos) << Out;

    const std::string Source = Listing(Dir.Path().string());
    for (const std::string Zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(Zone);
        const std::string Env = "umask 022 && TZ=" + Zone + " ";
        ASSERT_EQ(Shell(In(Env + "unzip -q mine.zip -d unzip-" + Zone.substr(0, 3)), &Out), 0) << Out;
        ASSERT_EQ(Shell(In("mkdir bsdtar-" + Zone.substr(0, 3) + " && " + Env + "bsdtar -xf mine.zip -C bsdtar-" +
                           Zone.substr(0, 3)),
                        &Out),
                  0)
            << Out;
        ASSERT_EQ(Shell(In(Env + Cli + " extract mine.zip -d torva-" + Zone.substr(0, 3)), &Out), 0) << Out;
        for (const std::string Peer : {"unzip-", "bsdtar-", "torva-"})
            EXPECT_EQ(Listing(Path(Peer + Zone.substr(0, 3))), Source) << Peer;
    }
}

}  // namespace

#endif  // TORVA_CLI_PATH
