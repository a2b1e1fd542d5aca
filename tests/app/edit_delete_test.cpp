// Deleting from the main window: the selected list items (files, folder items with all
// below them, ".." skipped) and a whole folder from the tree. Both ask first (the selected
// items' question says how many entries go), and only Yes goes on; with nothing to delete
// the window says so and asks nothing.
#include "AppTestSupport.h"

namespace {

// Deletes entries with the window's two delete commands and checks the question asked, the names
// left in the archive and what tree and list show afterwards. OpenBuilt has to run first, as it
// writes d.zip and sets the path that ExpectUnzipTestPasses later hands to the unzip program.
// Script records each message box and answers it from MessageAnswers; with no answer queued, a
// delete question counts as Yes.
class DeleteEntries : public AppTest {
protected:
    // A name ending in "/" becomes a folder entry without data; the others hold "data of " and
    // their name. Names must not be empty because of back(). Their order is kept, and the expected
    // lists rely on it.
    void OpenBuilt(const std::vector<std::string>& Names) {
        std::vector<zipbuilder::Entry> Entries;
        for (const std::string& Name : Names) Entries.push_back({Name, Name.back() == '/' ? "" : "data of " + Name});
        Archive = BuildZip(QStringLiteral("d.zip"), Entries);
        Open(Archive);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Form->Torva1.IsZipFile());
    }
    QStringList EntryNames() const {
        QStringList Names;
        TTorvaEntries& Entries = Form->Torva1.Entries();
        for (int i = 0; i < Entries.Count(); ++i) Names << QString::fromStdString(Entries.Items(i).FileName());
        return Names;
    }
    // Counts the questions with exactly this text since the test began, so an unchanged count
    // later means that nothing more was asked. Buttons and icon are checked on every question,
    // also on those with another text.
    size_t Questions(const QString& Text) const {
        size_t n = 0;
        for (const auto& m : Script->MessagesWithCaption(QStringLiteral("Question"))) {
            EXPECT_EQ(m.Buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            EXPECT_EQ(m.Icon, QMessageBox::Question);
            n += m.Text == Text;
        }
        return n;
    }
    void ExpectUnzipTestPasses() const {
        QProcess Unzip;
        // With -t unzip reads every entry and checks its CRC, so damage from the removal shows up
        // in an independent reader.
        Unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), Archive});
        ASSERT_TRUE(Unzip.waitForFinished(30000));
        EXPECT_EQ(Unzip.exitCode(), 0) << Unzip.readAllStandardOutput().toStdString();
    }
    QString Archive;
};

QString DeleteFiles(int Count) { return QStringLiteral("Delete these %1 entries from the archive?").arg(Count); }
const QString DeleteA = QStringLiteral("Delete \"docs/a.txt\" from the archive?");
const QString DeleteFolder = QStringLiteral("Are you sure to delete selected folder from archive?");

TEST_F(DeleteEntries, SelectedFilesAndFolderItemsGoEachOnceAndTheListStaysInItsFolder) {
    // docs/Sub/ differs from docs/sub/ only in case and belongs to the same folder item, while
    // docs/subway.txt merely begins with the same letters and must stay.
    OpenBuilt({"docs/a.txt", "docs/b.txt", "docs/sub/", "docs/sub/c.txt", "docs/Sub/deeper/d.txt", "docs/subway.txt",
               "other.txt"});
    Tree().SelectFolder(QStringLiteral("docs\\"));
    ASSERT_EQ(Captions(), (QStringList{"..", "sub", "a.txt", "b.txt", "subway.txt"}));
    SelectOnly({"..", "sub", "a.txt"});

    Form->DeleteSelectedFilesfrpmZip1->trigger();

    // The four are a.txt, sub/, sub/c.txt and Sub/deeper/d.txt; ".." adds nothing, and three of
    // the seven entries remain.
    EXPECT_EQ(Questions(DeleteFiles(4)), 1u);  // a.txt and the folder sub with all it holds
    EXPECT_EQ(EntryNames(), (QStringList{"docs/b.txt", "docs/subway.txt", "other.txt"}));
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "b.txt", "subway.txt"}));
    ExpectUnzipTestPasses();
}

TEST_F(DeleteEntries, OnlyDotDotSelectedOrAnyAnswerButYesRemovesNothing) {
    OpenBuilt({"docs/a.txt", "other.txt"});
    Tree().SelectFolder(QStringLiteral("docs\\"));
    SelectOnly({".."});
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    EXPECT_EQ(Script->MessagesWithCaption(QStringLiteral("Question")).size(), 0u);
    ASSERT_EQ(Script->MessagesWithCaption(QStringLiteral("Delete")).size(), 1u);  // nothing to delete: said so
    EXPECT_EQ(EntryNames(), (QStringList{"docs/a.txt", "other.txt"}));

    for (QMessageBox::StandardButton Answer : {QMessageBox::No, QMessageBox::Cancel}) {
        SelectOnly({"a.txt"});
        Script->MessageAnswers.push_back(Answer);
        Form->DeleteSelectedFilesfrpmZip1->trigger();
        EXPECT_EQ(EntryNames(), (QStringList{"docs/a.txt", "other.txt"}));
    }
    // One question for each answer; for a single entry it gives the name instead of a count.
    EXPECT_EQ(Questions(DeleteA), 2u);

    // Nothing selected: said so, not asked. No archive: nothing at all.
    List().ClearSelection();
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    EXPECT_EQ(Script->MessagesWithCaption(QStringLiteral("Delete")).size(), 2u);
    EXPECT_EQ(Questions(DeleteA), 2u);
    Form->CloseZipArchive1->trigger();
    // Counted after closing, so that a message from the close itself would not be mistaken for one
    // from the delete command.
    const size_t Told = Script->Messages.size();
    Form->DeleteSelectedFilesfrpmZip1->trigger();
    EXPECT_EQ(Script->Messages.size(), Told);
}

TEST_F(DeleteEntries, DeleteFolderMatchesThePrefixIgnoringCaseButNotLongerNames) {
    // "a/x", "A/y/z" and "a/" lie in the folder in either case; "ab/x" does not, as the prefix
    // compared includes the slash.
    OpenBuilt({"a/x", "top.txt", "A/y/z", "a/", "ab/x"});
    Tree().SelectFolder(QStringLiteral("a\\"));
    // Lower-cased because the archive spells the folder both "a" and "A", and either may name the
    // node.
    ASSERT_EQ(Tree().GetSelectedFolder().toLower(), QStringLiteral("a\\"));

    Form->Deletefolder1->trigger();

    EXPECT_EQ(Questions(DeleteFolder), 1u);
    EXPECT_EQ(EntryNames(), (QStringList{"top.txt", "ab/x"}));
    // The list is shown again with its filter as it was; the tree selects the root.
    EXPECT_TRUE(List().isVisibleTo(Form.get()));
    EXPECT_TRUE(List().Filtered());
    // Rules out null first, or two null pointers would pass the comparison with the root.
    ASSERT_NE(Tree().Selected(), nullptr);
    EXPECT_EQ(Tree().Selected(), Tree().RootNode());
    EXPECT_EQ(List().FilterFolder(), QString());
    EXPECT_EQ(Captions(), (QStringList{"ab", "top.txt"}));
    ExpectUnzipTestPasses();
}

TEST_F(DeleteEntries, DeleteFolderOnTheRootWithNothingSelectedOrWithoutYesDoesNothing) {
    OpenBuilt({"a/x", "top.txt"});
    const QStringList All = EntryNames();

    // No node selected and the root selected are separate cases. Both questions get the default
    // Yes, yet nothing may be removed.
    Tree().SelectNode(nullptr);
    Form->Deletefolder1->trigger();
    Tree().SelectFolder(QString());
    Form->Deletefolder1->trigger();
    Tree().SelectFolder(QStringLiteral("a\\"));
    // The two answers are used up in order, one by each trigger below; with the two questions
    // before them that makes four.
    Script->MessageAnswers = {QMessageBox::No, QMessageBox::Cancel};
    Form->Deletefolder1->trigger();
    Form->Deletefolder1->trigger();

    EXPECT_EQ(Questions(DeleteFolder), 4u);  // the question always comes first
    EXPECT_EQ(EntryNames(), All);
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("a\\"));
}

}  // namespace
