// The file list: loading view rows, folder filter, folder items, wildcard, columns.
#include "ListViewSupport.h"
#include "MatchesMask.h"

#include <gtest/gtest.h>

namespace {

// Loads rows into a list control, changes its filter properties and compares the captions, row
// positions and folder names that result. GoogleTest builds a new fixture for each test, so List
// starts with no rows, icons off and the default columns that Loaded gives it. Rows stay stored in
// the control, which is why a test can change a setter after loading and expect the items to be
// rebuilt. The last test uses a second control as reference, to show that rows read through a
// source object give the same items as rows passed as a list.
class ListLoad : public ::testing::Test {
protected:
    TTorvaListView List;
    void SetUp() override {
        List.SetShowIcons(false);
        List.Loaded();  // default columns
    }
    // While Filtered is still false, SetFilterFolder only stores the folder, and SetFiltered then
    // makes it take effect. On a list already filtered, a second call reloads as soon as the
    // folder changes.
    void Filter(const QString& Folder, bool ShowFolders = true) {
        List.SetShowFolders(ShowFolders);
        List.SetFilterFolder(Folder);
        List.SetFiltered(true);
    }
};

TEST_F(ListLoad, EmptyRows) {
    List.LoadRows({});
    EXPECT_EQ(List.Count(), 0);
    List.SetShowFolders(true);
    List.SetFilterFolder("docs\\");
    List.LoadRows({});
    EXPECT_EQ(Captions(List), QStringList({".."}));  // Filtered false, still ".."
    List.SetFiltered(true);
    EXPECT_EQ(Captions(List), QStringList({".."}));
}

TEST_F(ListLoad, UnfilteredShowsEveryFileWhateverItsKey) {
    List.SetShowFolders(true);
    // Keys play no part while Filtered is false, and the empty filter folder gives no "..". The
    // fourth row has an empty file name, so it makes no item.
    List.LoadRows({Row("a\\", "x.txt"), Row("", "y.txt"), Row("b\\c\\", "z.txt"), Row("a\\", "")});
    EXPECT_EQ(Captions(List), QStringList({"x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(Values(List), QList<int>({0, 1, 2}));
    EXPECT_TRUE(List.FolderNames().isEmpty());
}

TEST_F(ListLoad, TopFolderShowsItsFilesAndFirstFolders) {
    Filter("");
    // The first part of "Docs\old\" is "Docs", which merges with the earlier "docs". The last row
    // has neither a key nor a name and leaves nothing behind. Folder items carry the value -1,
    // since no single row stands for them.
    List.LoadRows({Row("", "top.txt"), Row("docs\\", "a"), Row("Docs\\old\\", "b"), Row("other\\", "c"), Row("", "")});
    EXPECT_EQ(Captions(List), QStringList({"docs", "other", "top.txt"}));
    EXPECT_EQ(Values(List), QList<int>({-1, -1, 0}));
    EXPECT_EQ(List.FolderNames(), QStringList({"docs", "other"}));  // no ".." at the top
}

TEST_F(ListLoad, SubFolderExample) {
    Filter("docs\\");
    // Taking the prefix "docs\" off "DOCS\new\x\" leaves "new\x\", and only its first part becomes
    // a folder item. Items are sorted with folders first, so "A.txt" from row 1 comes before
    // "b.txt" from row 0.
    List.LoadRows({Row("docs\\", "b.txt"), Row("Docs\\", "A.txt"), Row("docs\\old\\", "o"), Row("DOCS\\new\\x\\", "n"),
                   Row("other\\", "z")});
    EXPECT_EQ(Captions(List), QStringList({"..", "new", "old", "A.txt", "b.txt"}));
    EXPECT_EQ(Values(List), QList<int>({-1, -1, -1, 1, 0}));
    EXPECT_EQ(List.FolderNames(), QStringList({"..", "new", "old"}));
}

TEST_F(ListLoad, FolderPrefixIsMatchedAsText) {
    Filter("docs\\");
    List.LoadRows({Row("docsx\\", "a"), Row("docs\\", "b")});
    EXPECT_EQ(Captions(List), QStringList({"..", "b"}));
    Filter("doc");  // no trailing backslash: 'docsx\' lies below it as 'sx'
    // No key equals "doc", so "b" is no longer a file of this folder; its key "docs\" leaves "s\"
    // and shows up as the folder "s".
    EXPECT_EQ(Captions(List), QStringList({"..", "s", "sx"}));
}

TEST_F(ListLoad, FolderNamesMergeCaseInsensitivelyKeepingTheFirstForm) {
    Filter("docs\\");
    List.LoadRows({Row("docs\\Old\\", "a"), Row("docs\\old\\", "b"), Row("docs\\old\\", "")});
    EXPECT_EQ(Captions(List), QStringList({"..", "Old"}));
    // A folder entry's row (empty file name) gives a folder item but no file item.
    List.LoadRows({Row("docs\\sub\\", "")});
    EXPECT_EQ(Captions(List), QStringList({"..", "sub"}));
}

TEST_F(ListLoad, DataValueIsTheRowPositionAlsoAfterFilteredRows) {
    Filter("b\\", false);
    // Rows 0, 1 and 3 are filtered out but still count, so "x" keeps position 2 and "y" position
    // 4. Callers can use the value as an index into the rows they loaded.
    List.LoadRows({Row("a\\", "1"), Row("a\\", "2"), Row("b\\", "x"), Row("c\\", "3"), Row("B\\", "y")});
    EXPECT_EQ(Captions(List), QStringList({"x", "y"}));
    EXPECT_EQ(Values(List), QList<int>({2, 4}));
}

TEST_F(ListLoad, WildcardNarrowsFilesOnly) {
    Filter("d\\");
    const QStringList Rows{Row("d\\", "a.txt"), Row("d\\", "B.TxT"), Row("d\\", "a.txt.bak"), Row("d\\sub\\", "q.bin")};
    List.LoadRows(Rows);
    List.SetFilterWildcard("*.TXT");
    // The mask ignores case, and "a.txt.bak" drops out because the mask must match the whole name.
    EXPECT_EQ(Captions(List), QStringList({"..", "sub", "a.txt", "B.TxT"}));
    for (const QString& None : {QString("*.*"), QString("")}) {
        List.SetFilterWildcard(None);
        // Sorting ignores case too: by character code "B.TxT" would come before both names
        // starting with "a".
        EXPECT_EQ(Captions(List), QStringList({"..", "sub", "a.txt", "a.txt.bak", "B.TxT"})) << None.toStdString();
    }
    List.SetFilterWildcard("q*");  // matches no shown file; folder items stay
    EXPECT_EQ(Captions(List), QStringList({"..", "sub"}));
}

TEST_F(ListLoad, InvalidWildcardRaisesAndKeepsTheItems) {
    List.LoadRows({Row("", "a.txt"), Row("", "b.txt")});
    try {
        List.SetFilterWildcard("[a");
        FAIL() << "no error";
    } catch (const EMaskError& E) {
        // Position 3 is one past the end of the two-character mask, where the set is still open.
        EXPECT_STREQ(E.what(), "'[a' is an invalid mask at (3)");
    }
    EXPECT_EQ(Captions(List), QStringList({"a.txt", "b.txt"}));
    // The setter stores the mask before the reload fails, so the property holds the bad text while
    // the items are still those of the previous load.
    EXPECT_EQ(List.FilterWildcard(), "[a");
    EXPECT_THROW(List.LoadRows({Row("", "c.txt")}), EMaskError);
    EXPECT_EQ(List.StoredRows(), QStringList({Row("", "c.txt")}));  // the new rows are stored
    EXPECT_EQ(Captions(List), QStringList({"a.txt", "b.txt"}));
    // A load that throws must still turn painting back on, or the widget would stay frozen on
    // screen.
    EXPECT_TRUE(List.updatesEnabled());
    // A valid mask rebuilds the items from the rows stored by the failed load, without loading
    // them again.
    List.SetFilterWildcard("c*");
    EXPECT_EQ(Captions(List), QStringList({"c.txt"}));
}

TEST_F(ListLoad, InvalidWildcardIsHarmlessWhileNoRowReachesIt) {
    Filter("x\\");
    List.SetFilterWildcard("[a");
    // The mask is applied only to files that pass the folder test; "y\" is outside "x\", so it is
    // not evaluated here.
    EXPECT_NO_THROW(List.LoadRows({Row("y\\", "a.txt")}));
    EXPECT_EQ(Captions(List), QStringList({".."}));
}

TEST_F(ListLoad, FieldsGoToTheColumnOfTheirTag) {
    List.SetColumns(WindowColumns());
    List.LoadRows({"docs\\=readme.txt\tdocs\\\t02.01.2024\t1000\t300\t70\tnote\t0A1B2C3D\tEncrypted\t32"});
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.SubItemCount(0), 10);  // one per column
    const QStringList Expected{"readme.txt", "docs\\", "02.01.2024", "1000",      "300",
                               "70",         "note",   "0A1B2C3D",   "Encrypted", "32"};
    for (int Tag = 0; Tag <= 9; ++Tag) EXPECT_EQ(ColumnTexts(List, Tag).value(0), Expected[Tag]) << Tag;
    // Sub-items count from 0 at the second column, so the path in the tenth column is sub-item 8.
    // Tag 0 belongs to the caption and gives -1, the same answer as the unknown tag 42.
    EXPECT_EQ(List.SubItemIndexOfTag(1), 8);
    EXPECT_EQ(List.SubItemIndexOfTag(0), -1);
    EXPECT_EQ(List.SubItemIndexOfTag(42), -1);
}

TEST_F(ListLoad, ShowColumnsDecidesWhichFieldsAreStored) {
    List.SetShowColumns(TTorvaListView::AllColumns & ~TTorvaListView::TShowColumns(TTorvaListView::scDate));
    List.SetColumns(WindowColumns());  // a column tagged 2 exists
    List.LoadRows({Row("", "a.txt", "5")});
    // A field needs both a column with its tag and its flag in ShowColumns; here the column is
    // there but stays blank.
    EXPECT_EQ(ColumnTexts(List, 2), QStringList({""}));
    EXPECT_EQ(ColumnTexts(List, 3), QStringList({"5"}));
    // Changing ShowColumns reloads without touching the columns.
    List.SetShowColumns(TTorvaListView::AllColumns);
    EXPECT_EQ(ColumnTexts(List, 2), QStringList({"2024-01-02 10:00:00"}));
    EXPECT_EQ(List.ColumnCount(), 10);
}

TEST_F(ListLoad, TabInACommentShiftsTheLaterFields) {
    List.SetColumns(WindowColumns());
    // The extra tab makes eleven fields. "second" takes the CRC's place as field 7 and the CRC
    // moves to 8, while neither "Encrypted" nor "32" reaches the column tagged 9.
    List.LoadRows({"=a.txt\t\\\tdate\t1\t1\t0\tfirst\tsecond\t0A1B2C3D\tEncrypted\t32"});
    EXPECT_EQ(ColumnTexts(List, 6), QStringList({"first"}));
    EXPECT_EQ(ColumnTexts(List, 7), QStringList({"second"}));
    EXPECT_EQ(ColumnTexts(List, 8), QStringList({"0A1B2C3D"}));
    EXPECT_EQ(ColumnTexts(List, 9), QStringList({""}));
}

TEST_F(ListLoad, ShortAndOddRows) {
    List.SetColumns(WindowColumns());
    // Fewer fields: the last one goes to the column tagged with its number.
    // No "=": key "" and the whole row is the fields. No tab: no item.
    List.LoadRows({"=short.txt\tpath\\\tdate", "plain.txt\tp\\", "=notab", "="});
    EXPECT_EQ(Captions(List), QStringList({"plain.txt", "short.txt"}));
    EXPECT_EQ(ColumnTexts(List, 2), QStringList({"", "date"}));
    EXPECT_EQ(ColumnTexts(List, 1), QStringList({"p\\", "path\\"}));
    // Sorting puts row 1 before row 0, so the column texts above are in item order, not row order.
    EXPECT_EQ(Values(List), QList<int>({1, 0}));
}

TEST_F(ListLoad, SettersReloadByTheirRules) {
    List.SetShowFolders(true);
    List.LoadRows({Row("", "a.txt")});
    List.SetFilterFolder("docs\\");  // Filtered false: stored only
    EXPECT_EQ(Captions(List), QStringList({"a.txt"}));
    List.SetFilterWildcard("");  // always reloads
    EXPECT_EQ(Captions(List), QStringList({"..", "a.txt"}));
    List.SetFiltered(true);
    // The key of "a.txt" is "", not "docs\", so only the parent item is left.
    EXPECT_EQ(Captions(List), QStringList({".."}));
    List.SetShowFolders(false);  // Filtered: reloads
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(ListLoad, DefaultColumnsAndLoaded) {
    const QStringList Names{"File Name", "File Path", "File Date", "File Size", "Compressed Size",
                            "Ratio",     "Comment",   "CRC",       "Encrypted", "Attributes"};
    const QList<int> Widths{150, 150, 120, 100, 100, 100, 100, 100, 100, 50};
    ASSERT_EQ(List.ColumnCount(), 10);
    for (int I = 0; I < 10; ++I) {
        EXPECT_EQ(List.Column(I).Caption, Names[I]);
        EXPECT_EQ(List.Column(I).Width, Widths[I]);
        EXPECT_EQ(List.Column(I).Tag, I);
    }
    List.SetShowColumns(TTorvaListView::scCRC | TTorvaListView::scRatio);
    // SetShowColumns leaves existing columns alone, so they have to be rebuilt. Two flags give
    // three columns because the name column is always built, and they follow tag order, with Ratio
    // before CRC, whatever the order of the flags.
    List.BuildColumns();
    ASSERT_EQ(List.ColumnCount(), 3);
    EXPECT_EQ(List.Column(1).Caption, "Ratio");
    EXPECT_EQ(List.Column(2).Caption, "CRC");

    TTorvaListView Given;  // columns given before Loaded stay
    Given.SetColumns(WindowColumns());
    Given.Loaded();
    EXPECT_EQ(Given.ColumnCount(), 10);
    // The count is 10 for both sets; the last caption tells them apart, as the default set ends
    // with "Attributes".
    EXPECT_EQ(Given.Column(9).Caption, "File Path");
    TTorvaListView Bare;  // never Loaded: no columns, items still load
    Bare.LoadRows({Row("", "a.txt")});
    EXPECT_EQ(Bare.ColumnCount(), 0);
    EXPECT_EQ(Captions(Bare), QStringList({"a.txt"}));
}

TEST_F(ListLoad, PropertiesHaveTheirInitialValuesAndAreQtProperties) {
    // A new control is needed because SetUp has already changed the fixture's list.
    TTorvaListView Fresh;
    EXPECT_TRUE(Fresh.ShowIcons());
    EXPECT_TRUE(Fresh.ShowSortGlyph());
    EXPECT_FALSE(Fresh.ShowFolders());
    EXPECT_EQ(Fresh.ShowColumns(), TTorvaListView::AllColumns);
    EXPECT_FALSE(Fresh.MultiSelect());
    EXPECT_FALSE(Fresh.AutoSizeColumns());
    EXPECT_EQ(Fresh.FilterFolder(), "");
    EXPECT_EQ(Fresh.FilterWildcard(), "");
    EXPECT_FALSE(Fresh.Filtered());
    EXPECT_EQ(Fresh.ViewStyle(), TTorvaListView::vsIcon);
    EXPECT_EQ(Fresh.SortColumn(), -1);
    // As a form (.ui) sets them:
    EXPECT_TRUE(Fresh.setProperty("ShowFolders", true));
    EXPECT_TRUE(Fresh.setProperty("FilterFolder", QString("a\\")));
    EXPECT_TRUE(Fresh.setProperty("Filtered", true));
    EXPECT_TRUE(Fresh.setProperty("ViewStyle", QVariant::fromValue(TTorvaListView::vsReport)));
    EXPECT_EQ(Fresh.ViewStyle(), TTorvaListView::vsReport);
    EXPECT_EQ(Captions(Fresh), QStringList({".."}));
}

}  // namespace

// Rows read on demand, whose keys several rows share and whose first rows come in any order,
// give the items and folder names the same rows give as a list, also on a reload.
class TSharedKeyRows final : public TViewRowSource {
public:
    TSharedKeyRows(QStringList Keys, QList<int> KeyOf, QStringList Names)
        : FKeys(std::move(Keys)), FKeyOf(std::move(KeyOf)), FNames(std::move(Names)) {}
    int RowCount() const override { return int(FKeyOf.size()); }
    int KeyCount() const override { return int(FKeys.size()); }
    QString KeyText(int Key) const override { return FKeys[Key]; }
    int KeyOf(int R) const override { return FKeyOf[R]; }
    // The leading :: picks the free helper, which this member function would otherwise hide.
    QString Row(int R) const override { return ::Row(FKeys[FKeyOf[R]], FNames[R]); }
    QStringList Rows() const {
        QStringList Out;
        for (int R = 0; R < RowCount(); ++R) Out << Row(R);
        return Out;
    }

private:
    QStringList FKeys;
    // One key index per row, so its length is the row count. FNames must be as long, and each
    // index must lie within FKeys, since nothing checks them.
    QList<int> FKeyOf;
    QStringList FNames;
};

TEST_F(ListLoad, RowsReadOnDemandShowAsTheSameRowsInAList) {
    // Row 0 uses key 1 and row 1 uses key 0, so key order differs from row order. Keys 0 and 3
    // differ only in case, and "Old" must win because row 1 comes before row 2.
    const auto Source = std::make_shared<TSharedKeyRows>(
        QStringList{"docs\\Old\\", "docs\\", "other\\", "docs\\old\\", "Docs\\"}, QList<int>{1, 0, 3, 1, 2, 4, 0, 1},
        QStringList{"b.txt", "o1", "o2", "A.txt", "z", "c.TXT", "", "d.bin"});
    TTorvaListView Reference;
    Reference.SetShowIcons(false);
    Reference.Loaded();
    // Copies the filter settings of List to Reference and loads the rows last, so reloads caused
    // by the setters do not affect the comparison.
    const auto Same = [&](const char* Step) {
        Reference.SetShowFolders(List.ShowFolders());
        Reference.SetFilterFolder(List.FilterFolder());
        Reference.SetFilterWildcard(List.FilterWildcard());
        Reference.SetFiltered(List.Filtered());
        Reference.LoadRows(Source->Rows());
        EXPECT_EQ(Captions(List), Captions(Reference)) << Step;
        EXPECT_EQ(Values(List), Values(Reference)) << Step;
        EXPECT_EQ(List.FolderNames(), Reference.FolderNames()) << Step;
        EXPECT_EQ(ColumnTexts(List, 1), ColumnTexts(Reference, 1)) << Step;
    };
    Filter("docs\\");
    List.LoadRowsFrom(Source);
    // The rows stay with the source and are not copied into the stored list.
    EXPECT_TRUE(List.StoredRows().isEmpty());
    EXPECT_EQ(Captions(List), QStringList({"..", "Old", "A.txt", "b.txt", "c.TXT", "d.bin"}));
    Same("docs");
    List.SetFilterFolder("");  // a reload reads the source again
    EXPECT_EQ(Captions(List), QStringList({"docs", "other"}));
    Same("top");
    List.SetFilterFolder("DOCS\\");
    List.SetFilterWildcard("*.txt");
    Same("wildcard");
    List.LoadRowsFrom(nullptr);
    // Without a source there are no rows, but the filter folder is still set and keeps its parent
    // item.
    EXPECT_EQ(Captions(List), QStringList({".."}));
}
