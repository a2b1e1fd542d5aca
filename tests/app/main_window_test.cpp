// Opening, creating and closing archives, the refresh of both views, and folder navigation.
#include "AppTestSupport.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

namespace {

// Drives the main window through its actions and reads the result back from the folder tree, the
// file list, the title, the status panel and the progress bar. No dialog is answered by hand:
// Script holds queued answers and records each dialog and message, so an answer has to be queued
// before the action that uses it is triggered. The tree works with backslash folder paths that end
// in a backslash, and the list filters on the same paths; several tests change one view and check
// that the other follows.
class MainWindow : public AppTest {
protected:
    // top.txt, docs/readme.txt, docs/old/new/deep.txt, docs/x/b.txt and an empty folder.
    QString MakeNested() {
        // These nine bytes, newline included, are the "9" that the first test expects in the size
        // field.
        WriteFile(QStringLiteral("src/top.txt"), "top text\n");
        WriteFile(QStringLiteral("src/docs/readme.txt"), QByteArray(1000, 'r'));
        WriteFile(QStringLiteral("src/docs/old/new/deep.txt"), "deep");
        WriteFile(QStringLiteral("src/docs/x/b.txt"), "bbb");
        // No file lies in this folder, so no WriteFile call creates it on the way; it has to be
        // made by itself.
        QDir().mkpath(Path(QStringLiteral("src/emptydir")));
        return ZipTree(QStringLiteral("src"), QStringLiteral("nested.zip"));
    }
};

TEST_F(MainWindow, OpensAnArchiveMadeByZipIntoBothViews) {
    const QString Archive = MakeNested();
    Open(Archive);
    ASSERT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + Archive);
    EXPECT_EQ(Script->Dialogs.back().Dialog.Filter,
              QStringLiteral("Zip Files (*.zip;*.z01;*.001)|*.zip;*.z01;*.001|All Files (*.*)|*.*"));

    // Two spaces stand for each level of depth. Files such as top.txt appear only in the list.
    EXPECT_EQ(TreeTexts(), (QStringList{"Archive", "  docs", "    old", "      new", "    x", "  emptydir"}));
    QTreeWidgetItem* RootNode = Tree().RootNode();
    ASSERT_TRUE(RootNode);
    EXPECT_EQ(TTorvaTreeView::NodeValue(RootNode), -2);
    EXPECT_TRUE(RootNode->isExpanded());

    // No node is selected after a refresh; the list shows the top folder.
    EXPECT_EQ(Captions(), (QStringList{"docs", "emptydir", "top.txt"}));
    // Folder items carry -1, the root node -2, and file items the index of their entry, so a
    // negative value must not be used with Items().
    EXPECT_EQ(List().Value(Item("docs")), -1);
    const int Top = Item(QStringLiteral("top.txt"));
    const int Index = List().Value(Top);
    ASSERT_GE(Index, 0);
    const TTorvaEntriesEntry& Entry = Form->Torva1.Entries().Items(Index);
    EXPECT_EQ(Entry.FileName(), "top.txt");
    // Field numbers are not column positions. Field 1 is the folder path, whose caption comes
    // last, so the fields after it lie one higher than their captions: the size is field 3 but
    // column 2.
    EXPECT_EQ(Field(Top, 1), QString());
    EXPECT_EQ(Field(Top, 3), QStringLiteral("9"));
    EXPECT_EQ(Field(Top, 4), QString::number(Entry.PackedSize()));
    // The CRC is padded to eight upper-case hex digits: 0xab12 reads 0000AB12.
    EXPECT_EQ(Field(Top, 7), QStringLiteral("%1").arg(Entry.Crc(), 8, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(Field(Top, 8), QString());
    // zip on Unix keeps the file mode in the high 16 bits: shown as ls shows it.
    EXPECT_EQ(Entry.UnixMode() & 0170000, 0100000u);
    // Ten characters are one for the file type and nine for the permissions: 0100644 gives
    // -rw-r--r--.
    EXPECT_EQ(Field(Top, 9), QString::fromStdString(UnixModeText(Entry.UnixMode())));
    EXPECT_EQ(Field(Top, 9).size(), 10);
    EXPECT_TRUE(Field(Top, 9).startsWith(u'-'));

    // Column captions, order and alignment of the form.
    const QStringList Expected{"File Name", "File Date", "File Size", "Compressed Size", "Ratio", "Comment",
                               "CRC",       "Encrypted", "Attr",      "File Path"};
    ASSERT_EQ(List().ColumnCount(), 10);
    for (int c = 0; c < 10; ++c) EXPECT_EQ(List().Column(c).Caption, Expected[c]);
    // The mask drops the vertical bits, so only the horizontal alignment is compared.
    EXPECT_EQ(List().Column(2).Alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(List().ViewStyle(), TTorvaListView::vsReport);
}

// Every field of a view row, on archives whose entries exercise the formatting rules.
TEST_F(MainWindow, ViewRowFieldsFollowTheFormattingRules) {
    using zipbuilder::Entry;
    // Unpacked is only a declared number. The data is Packed bytes of filler, which keeps the
    // packed size true to what is stored.
    auto Sized = [](const char* Name, uint32_t Unpacked, uint32_t Packed) {
        Entry e{Name, ""};
        e.unpackedSize = Unpacked;
        e.packedSize = Packed;
        e.packed = std::string(Packed, 'x');
        return e;
    };
    std::vector<Entry> Entries = {Sized("equal.bin", 1000, 1000), Sized("empty.bin", 0, 0),
                                  Sized("zero.bin", 500, 0),      Sized("grow.bin", 100, 120),
                                  Sized("tiny.bin", 1000, 1001),  Sized("half.bin", 200, 101)};
    Entry Midnight{"midnight.txt", "m"};
    // The DOS date is the high half: years since 1980 from bit 9, the month from bit 5, then the
    // day. 41, 3 and 14 give 0x526E. The low half stays 0, which is 00:00:00.
    Midnight.dosDateTime = (uint32_t(((2021 - 1980) << 9) | (3 << 5) | 14) << 16);
    Entry Noon{"noon.txt", "n"};
    // The low half is the time: hours from bit 11, minutes from bit 5, then seconds in steps of
    // two, so 12, 30 and 5 mean 12:30:10.
    Noon.dosDateTime = (uint32_t(((2021 - 1980) << 9) | (3 << 5) | 14) << 16) | (12 << 11) | (30 << 5) | 5;
    Entry Attr{"attr.txt", "a"};
    Attr.externalAttributes = 0x81A40000u;
    Attr.comment = "caf\xc3\xa9";
    Entry Dos{"C:/dos/x.txt", "x"};
    Entry Doubled{"a//b.txt", "b"};
    Entry Cp437{"\x84rger.txt", "c"};  // 0x84 is a-umlaut in code page 437
    Entry Crypt{"crypt.bin", "z"};
    // Bit 0 of the flags marks an entry as encrypted. The data is left as it is, since the list
    // needs only the flag.
    Crypt.flags = 1;
    for (const Entry& e : {Midnight, Noon, Attr, Dos, Doubled, Cp437, Crypt}) Entries.push_back(e);
    Open(BuildZip(QStringLiteral("fields.zip"), Entries));
    ASSERT_TRUE(Form->Torva1.IsZipFile());

    // The ratio is the share saved, in whole percent: 100 packed to 120 gives -20. A result that
    // rounds to nothing, as 1000 to 1001 does, reads " 0" with a space, while an unpacked size of
    // 0, by which nothing can be divided, reads "0" without one.
    const struct {
        const char* Caption;
        QString Ratio;
    } Ratios[] = {{"equal.bin", " 0"}, {"empty.bin", "0"}, {"zero.bin", "100"},
                  {"grow.bin", "-20"}, {"tiny.bin", " 0"}, {"half.bin", "50"}};  // 49.5 rounds away from zero
    for (const auto& r : Ratios) {
        const int i = Item(QString::fromLatin1(r.Caption));
        ASSERT_GE(i, 0) << r.Caption;
        EXPECT_EQ(Field(i, 5), r.Ratio) << r.Caption;
    }
    const QLocale Locale = QLocale::system();
    const QString Day = Locale.toString(QDate(2021, 3, 14), QLocale::ShortFormat);
    // A time of midnight is left out, so the field is the bare date; any lost or added time would
    // break the equality.
    EXPECT_EQ(Field(Item("midnight.txt"), 2), Day);
    EXPECT_TRUE(Field(Item("noon.txt"), 2).startsWith(Day + u' '));
    // Only the minutes are looked for, because the system locale decides how the hour is written.
    EXPECT_TRUE(Field(Item("noon.txt"), 2).contains(QStringLiteral("30"))) << Field(Item("noon.txt"), 2).toStdString();
    // Here the attributes appear as a signed decimal and not as mode letters. The top bit is set,
    // so 0x81A40000 reads -2119958528.
    EXPECT_EQ(Field(Item("attr.txt"), 9), QString::number(int32_t(0x81A40000u)));
    EXPECT_EQ(Field(Item("attr.txt"), 6), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(Field(Item("crypt.bin"), 8), QStringLiteral("Encrypted"));
    EXPECT_GE(Item(QString::fromUtf8("\xc3\xa4rger.txt")), 0) << Captions().join(u',').toStdString();

    // "C:/dos/x.txt" loses its drive; "a//b.txt" has one backslash: folders dos and a.
    EXPECT_TRUE(Captions().contains(QStringLiteral("dos")));
    EXPECT_TRUE(Captions().contains(QStringLiteral("a")));
    Tree().SelectFolder(QStringLiteral("a\\"));
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("a\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "b.txt"}));
    EXPECT_EQ(Field(Item("b.txt"), 1), QStringLiteral("a\\"));
}

TEST_F(MainWindow, ANonArchiveLeavesTheViewsEmptyAndSaysWhy) {
    WriteFile(QStringLiteral("plain.zip"), "this is no archive at all");
    Open(Path(QStringLiteral("plain.zip")));
    EXPECT_FALSE(Form->Torva1.IsZipFile());
    // Not even the root node is there, unlike an empty archive, which still shows "Archive".
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo   ") + Path(QStringLiteral("plain.zip")));
    EXPECT_TRUE(Form->StatusPanel1->text().contains(QString::fromStdString(Form->Torva1.LastParseError())));
    EXPECT_FALSE(Form->Torva1.LastParseError().empty());
    // and a message box tells it, with the reason
    ASSERT_EQ(Script->Messages.size(), 1u);
    EXPECT_EQ(Script->Messages[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(Script->Messages[0].Text.contains(QStringLiteral("plain.zip")));
    EXPECT_TRUE(Script->Messages[0].Text.contains(QString::fromStdString(Form->Torva1.LastParseError())))
        << Script->Messages[0].Text.toStdString();
}

TEST_F(MainWindow, NewCreatesAnEmptyArchiveAlsoOverTheOpenOne) {
    // A fresh path: the default extension is added, the caption stays.
    Script->FileAnswers.push_back(QStringList{Path(QStringLiteral("fresh"))});
    Form->NewZipArchive1->trigger();
    EXPECT_EQ(Script->Dialogs.back().Dialog.Kind, TFileDialog::dkSave);
    EXPECT_TRUE(Script->Dialogs.back().Dialog.Options & ofOverwritePrompt);
    // The length is given because the record holds zero bytes, at which a plain C string would
    // end. These 22 bytes are the end record alone, a complete zip with no entries.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("fresh.zip"))), QByteArray(zipbuilder::EmptyArchive().c_str(), 22));
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo Application"));
    EXPECT_EQ(TreeTexts(), QStringList{"Archive"});

    // The open archive itself: replaced by an empty one, which is then open.
    const QString Archive = MakeNested();
    Open(Archive);
    // Without entries to begin with, the count of 0 checked below would prove nothing.
    ASSERT_GT(Form->Torva1.Entries().Count(), 0);
    Script->FileAnswers.push_back(QStringList{Archive});
    Form->NewZipArchive1->trigger();
    EXPECT_TRUE(Script->Messages.empty());
    EXPECT_EQ(QFileInfo(Archive).size(), 22);
    EXPECT_TRUE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Form->Torva1.Entries().Count(), 0);
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(MainWindow, CloseEmptiesTheViews) {
    Open(MakeNested());
    Form->CloseZipArchive1->trigger();
    EXPECT_FALSE(Form->Torva1.IsZipFile());
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo"));
    Form->CloseZipArchive1->trigger();  // nothing open: the same outcome
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo"));
    EXPECT_TRUE(Script->Messages.empty());
}

TEST_F(MainWindow, TheTreeSelectionMovesTheListAndTheListNavigatesTheTree) {
    Open(MakeNested());
    Tree().SelectFolder(QStringLiteral("docs\\old\\"));
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\old\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "new"}));
    EXPECT_EQ(Tree().Selected()->text(0), QStringLiteral("old"));
    EXPECT_EQ(Form->TorvaTreeView1GetSelectedIndex(Tree().Selected()), 1);
    EXPECT_EQ(Form->TorvaTreeView1GetImageIndex(Tree().RootNode()), 2);

    // Double-click on a folder item moves into it; the tree follows; the first item gets
    // the focus mark without being selected.
    SelectOnly({"new"});
    // The signal is emitted directly, with no mouse position, so the selected item stands for the
    // one clicked and must be selected first.
    emit List().DblClick();
    EXPECT_EQ(List().FilterFolder(), QStringLiteral("docs\\old\\new\\"));
    EXPECT_EQ(Tree().GetSelectedFolder(), QStringLiteral("docs\\old\\new\\"));
    EXPECT_EQ(Captions(), (QStringList{"..", "deep.txt"}));
    EXPECT_EQ(List().ItemFocused(), 0);
    EXPECT_EQ(List().SelCount(), 0);

    // Enter on ".." goes up, level by level, to the root.
    const QStringList Expected{"docs\\old\\", "docs\\", ""};
    for (const QString& Folder : Expected) {
        SelectOnly({".."});
        // Keys go to the widget that shows the items, so it is asked for again on each round.
        QWidget* View = List().ActiveView();
        QTest::keyClick(View, Qt::Key_Return);
        EXPECT_EQ(List().FilterFolder(), Folder);
        EXPECT_EQ(Tree().GetSelectedFolder(), Folder);
    }
    EXPECT_EQ(Captions(), (QStringList{"docs", "emptydir", "top.txt"}));
    // Moving through folders must not hand anything to the desktop to open.
    EXPECT_TRUE(Script->ShellCalls.empty());
}

TEST_F(MainWindow, ProgressEventsMoveTheBar) {
    // The handlers are called directly with the amount done and the total. QProgressBar ignores a
    // value outside its range, so the maximum has to be set before the value: 65536 would be lost
    // while a maximum of 100 was in force.
    Form->Torva1DecompressFile(Form->Torva1, 65536, 200000);
    EXPECT_EQ(Form->ProgressBar->maximum(), 200000);
    EXPECT_EQ(Form->ProgressBar->value(), 65536);
    Form->Torva1CompressFile(Form->Torva1, 10, 100);
    EXPECT_EQ(Form->ProgressBar->maximum(), 100);
    EXPECT_EQ(Form->ProgressBar->value(), 10);
}

TEST_F(MainWindow, TheStatusPanelShowsTheFocusedEntrysName) {
    Open(MakeNested());
    Tree().SelectFolder(QStringLiteral("docs\\"));
    const int Readme = Item(QStringLiteral("readme.txt"));
    // Only the focus moves here, no item is selected; the panel has to follow the focus.
    List().SetItemFocused(Readme);
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" docs/readme.txt"));
    List().SetItemFocused(Item(QStringLiteral("old")));
    // A file shows its full entry name with forward slashes, a folder only its own caption, not
    // docs/old.
    EXPECT_EQ(Form->StatusPanel1->text(), QStringLiteral(" old"));
}

}  // namespace

namespace {

TEST_F(MainWindow, WindowSizeAndSplitterAreRememberedBetweenRuns) {
    Form->resize(900, 640);
    Form->Splitter1->setSizes({300, 600});
    // The splitter may adjust the 300 and 600 asked for to the space it has, so the sizes it
    // really took are what the next window is compared with.
    const QList<int> Sizes = Form->Splitter1->sizes();
    Form->close();
    // The new window reads the stored layout while it is built, so the old one must have stored it
    // by the time close() returns.
    auto Next = std::make_unique<TForm1>(std::make_unique<TScriptedInteraction>());
    EXPECT_EQ(Next->size(), QSize(900, 640));
    EXPECT_EQ(Next->Splitter1->sizes(), Sizes);
}

}  // namespace
