// A comment change under a failing write or size change: the archive keeps its old comment
// or gets the new one, byte for byte, never a part of either.
#include "EngineTestSupport.h"
#include "FaultyStream.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(CommentFaults, EveryFailingStepLeavesTheOldCommentOrTheNewOne) {
    zipbuilder::Entry E;
    E.name = "a.txt";
    E.content = "alpha";
    const std::string Original = zipbuilder::Build({E}, "old comment\r\n").bytes;
    for (const TStringList& NewComment :
         {TStringList{"a much longer new comment", "of two lines"}, TStringList{"n"}, TStringList{}}) {
        TStringList Finished;
        {
            TTorva Zip;
            Zip.OpenStream(std::make_unique<TMemoryStream>(Original));
            Zip.Comment();  // the cached text is what a change compares with
            Zip.SetComment(NewComment);
            Finished = Zip.Comment();
        }
        for (int Point = 1; Point <= 4; ++Point) {
            auto Faulty = std::make_unique<faulty::FaultyStream>(std::make_unique<TMemoryStream>(Original));
            faulty::FaultyStream* Stream = Faulty.get();
            TTorva Zip;
            Zip.OpenStream(std::move(Faulty));
            Zip.Comment();
            Stream->FailAt(Point);
            bool Raised = false;
            try {
                Zip.SetComment(NewComment);
            } catch (const Exception&) {
                Raised = true;
            }
            Stream->Disarm();
            const std::string Now = static_cast<TMemoryStream&>(Stream->Inner()).Bytes();
            TTorva Again;
            Again.OpenStream(std::make_unique<TMemoryStream>(Now));
            ASSERT_TRUE(Again.IsZipFile()) << Point;
            if (Raised) {
                EXPECT_EQ(Now, Original) << "failure at step " << Point;
                EXPECT_EQ(Zip.Comment(), TStringList{"old comment"}) << Point;
            } else {
                EXPECT_EQ(Again.Comment(), Finished) << Point;
            }
        }
    }
}

}  // namespace
