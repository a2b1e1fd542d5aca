// Runs every case of cases/*.case: a fixture archive, a torva-cli command line, and what
// must come out. The format, one item a line ("#" lines are comments):
//
//   fixture: NAME           an archive from fixtures.py, written as NAME.zip in a new folder
//   run: ARGS...            torva-cli's arguments, split at blanks; {archive} is the
//                           fixture's path, {dir} the folder (also the working folder)
//   exit: N                 the exit code
//   stdout-has: TEXT        a part of standard output (may repeat)
//   stderr-has: TEXT        a part of standard error (may repeat)
//   stdout-lacks: TEXT      text that must not be in standard output (may repeat)
//   stdout:                 the whole of standard output: the lines that follow, each
//   | LINE                  written after "| " ("|" alone for an empty line)
//
// In TEXT and LINE, \t stands for a tab, \n for a line break and \\ for a backslash.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace clitest;

namespace {

struct TCase {
    std::string Name;  // the file name without .case
    std::string Fixture;
    std::vector<std::string> Run;
    int Exit = 0;
    std::vector<std::string> OutHas, ErrHas, OutLacks;
    bool ExactOut = false;
    std::string Out;
};

std::string Unescape(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\\' && I + 1 < Text.size() &&
            (Text[I + 1] == 't' || Text[I + 1] == 'n' || Text[I + 1] == '\\')) {
            Out += Text[I + 1] == 't' ? '\t' : Text[I + 1] == 'n' ? '\n' : '\\';
            ++I;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

void PrintTo(const TCase& C, std::ostream* Os) { *Os << C.Name; }

TCase ReadCase(const std::filesystem::path& File) {
    TCase C;
    C.Name = File.stem().string();
    std::ifstream In(File);
    std::string Line;
    bool InOut = false;
    while (std::getline(In, Line)) {
        if (InOut && !Line.empty() && Line[0] == '|') {
            C.Out += Unescape(Line.size() > 1 ? Line.substr(2) : "") + "\n";
            continue;
        }
        InOut = false;
        if (Line.empty() || Line[0] == '#') continue;
        const size_t Colon = Line.find(':');
        if (Colon == std::string::npos) throw std::runtime_error(File.string() + ": bad line: " + Line);
        const std::string Key = Line.substr(0, Colon);
        std::string Value = Line.substr(Colon + 1);
        if (!Value.empty() && Value[0] == ' ') Value.erase(0, 1);
        if (Key == "fixture")
            C.Fixture = Value;
        else if (Key == "run") {
            std::istringstream Words(Value);
            for (std::string W; Words >> W;) C.Run.push_back(Unescape(W));
        } else if (Key == "exit")
            C.Exit = std::stoi(Value);
        else if (Key == "stdout-has")
            C.OutHas.push_back(Unescape(Value));
        else if (Key == "stderr-has")
            C.ErrHas.push_back(Unescape(Value));
        else if (Key == "stdout-lacks")
            C.OutLacks.push_back(Unescape(Value));
        else if (Key == "stdout")
            C.ExactOut = InOut = true;
        else
            throw std::runtime_error(File.string() + ": unknown key: " + Key);
    }
    return C;
}

std::vector<TCase> AllCases() {
    std::vector<TCase> Cases;
    for (const auto& E : std::filesystem::directory_iterator(TORVA_REGRESS_CASES))
        if (E.path().extension() == ".case") Cases.push_back(ReadCase(E.path()));
    std::sort(Cases.begin(), Cases.end(), [](const TCase& A, const TCase& B) { return A.Name < B.Name; });
    return Cases;
}

std::string Substitute(std::string Arg, const std::string& From, const std::string& To) {
    for (size_t Pos; (Pos = Arg.find(From)) != std::string::npos;) Arg.replace(Pos, From.size(), To);
    return Arg;
}

class Regress : public ::testing::TestWithParam<TCase> {};

TEST_P(Regress, Case) {
    const TCase& C = GetParam();
    ASSERT_FALSE(C.Run.empty()) << C.Name << ": no run line";
    TTempDir Dir;
    const std::string Archive = C.Fixture.empty() ? "" : Fixture(Dir, C.Fixture);
    std::vector<std::string> Args;
    for (const auto& A : C.Run) Args.push_back(Substitute(Substitute(A, "{archive}", Archive), "{dir}", Dir.Path()));

    TRunResult R = RunCli(Args, Dir.Path());
    EXPECT_EQ(R.ExitCode, C.Exit) << "stdout:\n" << R.Out << "stderr:\n" << R.Err;
    for (const auto& Part : C.OutHas) EXPECT_NE(R.Out.find(Part), std::string::npos) << Part << "\nstdout:\n" << R.Out;
    for (const auto& Part : C.ErrHas) EXPECT_NE(R.Err.find(Part), std::string::npos) << Part << "\nstderr:\n" << R.Err;
    for (const auto& Part : C.OutLacks)
        EXPECT_EQ(R.Out.find(Part), std::string::npos) << Part << "\nstdout:\n" << R.Out;
    if (C.ExactOut) {
        EXPECT_EQ(R.Out, C.Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Regress, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                             std::string N = Info.param.Name;
                             std::replace_if(
                                 N.begin(), N.end(),
                                 [](char Ch) { return !std::isalnum(static_cast<unsigned char>(Ch)); }, '_');
                             return N;
                         });

}  // namespace
