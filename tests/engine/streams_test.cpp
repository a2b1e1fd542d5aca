// Range copies: through the kernel between plain files, through the buffer everywhere else,
// with the same bytes and the same positions either way.
#include "EngineTestSupport.h"
#include "Torva.h"
#include "internal/engine_internal.h"

#include <gtest/gtest.h>

namespace {

using enginetest::RandomBytes;
using enginetest::ReadFile;
using enginetest::ScratchDir;
using enginetest::WriteFile;

// A file stream of a type of its own: its writes must all pass through Write.
class TCountingFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;
    int64_t Write(const void* Buffer, int64_t Count) override {
        Written += Count;
        return TFileStream::Write(Buffer, Count);
    }
    int64_t Written = 0;
};

constexpr int64_t Size = 3 << 20;

TEST(CopyRange, SameBytesAndPositionsThroughKernelAndBuffer) {
    ScratchDir Dir;
    const std::string Data = RandomBytes(static_cast<size_t>(Size), 5);
    const struct {
        int64_t Offset, Count, At;
    } Cases[] = {{0, Size, 0}, {12345, 2 << 20, 100}, {Size - 70000, 70000, 7}, {10, 5000, 3}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Offset) + " " + std::to_string(C.Count));
        const std::string Want = std::string(static_cast<size_t>(C.At), 'x') + Data.substr(C.Offset, C.Count);
        WriteFile(Dir.File("src"), Data);
        TFileStream Source(Dir.File("src"), fmOpenRead);
        // File to file (the kernel), file to a subclass and to memory (the buffer).
        WriteFile(Dir.File("dst"), std::string(static_cast<size_t>(C.At), 'x'));
        {
            TFileStream Dest(Dir.File("dst"), fmOpenReadWrite);
            Dest.SetPosition(C.At);
            torva::CopyRange(Source, C.Offset, C.Count, Dest);
            EXPECT_EQ(Dest.Position(), C.At + C.Count);
        }
        EXPECT_TRUE(ReadFile(Dir.File("dst")) == Want);
        WriteFile(Dir.File("dst"), std::string(static_cast<size_t>(C.At), 'x'));
        {
            TCountingFileStream Dest(Dir.File("dst"), fmOpenReadWrite);
            Dest.SetPosition(C.At);
            torva::CopyRange(Source, C.Offset, C.Count, Dest);
            EXPECT_EQ(Dest.Written, C.Count);
            EXPECT_EQ(Dest.Position(), C.At + C.Count);
        }
        EXPECT_TRUE(ReadFile(Dir.File("dst")) == Want);
        TMemoryStream Memory(std::string(static_cast<size_t>(C.At), 'x'));
        Memory.SetPosition(C.At);
        torva::CopyRange(Source, C.Offset, C.Count, Memory);
        EXPECT_TRUE(Memory.Bytes() == Want);
    }
}

// Within one file: ranges that lie apart go through the kernel, overlapping ones are left
// to the caller; a source that ends early is a read error, as through the buffer.
TEST(CopyRange, WithinOneFileAndPastTheEnd) {
    ScratchDir Dir;
    const std::string Data = RandomBytes(static_cast<size_t>(Size), 6);
    WriteFile(Dir.File("f"), Data);
    TFileStream File(Dir.File("f"), fmOpenReadWrite);
    int64_t Done = 0;
    torva::KernelCopy(File, 2 << 20, File, 1000, 1 << 20, Done);  // apart: down by more than its length
    EXPECT_EQ(Done, 1 << 20);
    std::string Want = Data;
    Want.replace(1000, 1 << 20, Data.substr(2 << 20, 1 << 20));
    EXPECT_TRUE(ReadFile(Dir.File("f")) == Want);

    Done = 0;
    torva::KernelCopy(File, 5000, File, 1000, 1 << 20, Done);  // overlapping
    EXPECT_EQ(Done, 0);
    EXPECT_TRUE(ReadFile(Dir.File("f")) == Want);

    File.SetPosition(0);
    EXPECT_THROW(torva::CopyRange(File, Size - 1000, 50000, File), EReadError);
}

}  // namespace
