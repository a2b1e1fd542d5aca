// The file list's sort: header clicks, column kinds, folders on top, stability, errors.
#include "ListViewSupport.h"
#include "TorvaHeaderView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// Sorts a list view by clicking its real header, or by calling ColClick directly where a test
// wants to catch the error itself. SetUp shows the window and waits until it is exposed, because
// the clicks are aimed at pixel positions of a laid-out header. ClickHeader turns a column tag
// into a column, then into a point, so tests can name columns by tag whatever their order. A load
// puts folders first and sorts by caption, and that order is the starting point for the clicks
// that follow.
class ListSort : public ::testing::Test {
protected:
    TTorvaListView List;
    void SetUp() override {
        List.SetShowIcons(false);
        List.SetColumns(WindowColumns());
        List.SetViewStyle(TTorvaListView::vsReport);
        List.resize(1400, 400);
        List.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    }
    // Sub-item indexes start at the second column, hence the + 1. For tag 0 the lookup gives -1,
    // which becomes column 0, the caption.
    int ColumnOfTag(int Tag) const { return List.SubItemIndexOfTag(Tag) + 1; }
    // Clicks the header of the column tagged Tag, as the user does.
    void ClickHeader(int Tag) {
        TTorvaHeaderView* Header = List.Header();
        const int Column = ColumnOfTag(Tag);
        // Ten pixels in from the section's left edge, because a press right at an edge of a Qt
        // header can start a resize instead of a click.
        const QPoint At(Header->sectionViewportPosition(Column) + 10, Header->height() / 2);
        // A header view gets its mouse events through its viewport, so the click has to be sent
        // there and not to the header itself.
        QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, At);
    }
};

TEST_F(ListSort, LoadSortsFoldersFirstThenCaptionsByLocale) {
    List.SetShowFolders(true);
    List.SetFilterFolder("d\\");
    List.SetFiltered(true);
    List.LoadRows({Row("d\\", "cherry.txt"), Row("d\\", "Banana.txt"), Row("d\\", "apple.txt"), Row("d\\zeta\\", "x"),
                   Row("d\\Alpha\\", "y"), Row("d\\", "1.txt")});
    // By character codes "Banana" would come before "apple"; the locale's order puts it between
    // "apple" and "cherry".
    EXPECT_EQ(Captions(List), QStringList({"..", "Alpha", "zeta", "1.txt", "apple.txt", "Banana.txt", "cherry.txt"}));
    // The items are sorted after a load, yet no column counts as the sort column until one is
    // clicked.
    EXPECT_EQ(List.SortColumn(), -1);
    EXPECT_EQ(List.LastClickedColumn(), -1);
}

TEST_F(ListSort, SizeColumnSortsAsNumbersAndASecondClickReverses) {
    // As text the sizes would come out as "10", "100", "9", so these values tell a numeric sort
    // from a text sort.
    List.LoadRows({Row("", "a", "10"), Row("", "b", "9"), Row("", "c", "100"), Row("", "d", "")});
    ClickHeader(3);
    EXPECT_EQ(ColumnTexts(List, 3), QStringList({"", "9", "10", "100"}));  // blank is 0
    EXPECT_EQ(List.SortColumn(), ColumnOfTag(3));
    EXPECT_FALSE(List.SortDescending());
    ClickHeader(3);
    EXPECT_EQ(ColumnTexts(List, 3), QStringList({"100", "10", "9", ""}));
    EXPECT_TRUE(List.SortDescending());
    ClickHeader(0);  // another column: ascending again
    EXPECT_EQ(Captions(List), QStringList({"a", "b", "c", "d"}));
    EXPECT_FALSE(List.SortDescending());
    // After a load the first click is ascending, also on the column sorted before.
    ClickHeader(3);
    ClickHeader(3);
    List.LoadRows(List.StoredRows());
    ClickHeader(3);
    EXPECT_FALSE(List.SortDescending());
}

TEST_F(ListSort, NumbersCrcAndTextColumns) {
    struct TCase {
        int Tag;
        QStringList Cells;  // in the expected ascending order
    };
    // The large sizes straddle 4294967295, the highest unsigned 32-bit number; with 32-bit keys
    // 4294967296 would wrap to 0. "FFFFFFFF" would be -1 as a signed 32-bit number and come first.
    // "2.5E1" is 25 and "1e2" is 100, so exponents must be read.
    const TCase Cases[] = {
        {5, {"-5", " 5", "40", "1e2"}},                                    // ratio: ' 5' below '40'
        {4, {"0", "0.5", "2", "2.5E1"}},                                   // compressed size
        {3, {"4294967295", "4294967296", "5368709120", "1099511627776"}},  // sizes past 4 GiB
        {7, {"00000000", "0000000A", "7FFFFFFF", "FFFFFFFF"}},             // CRC as unsigned hex
        {2, {"apple", "Banana", "cherry", "date"}},                        // date: by the locale, as text
        {6, {"", "a", "B", "c"}},                                          // comment
    };
    for (const TCase& C : Cases) {
        QStringList Rows;
        const QList<int> Shuffle{2, 0, 3, 1};
        for (int K : Shuffle) {
            QStringList Fields{QString("f%1").arg(K), "", "", "1", "1", "0", "", "00000000", "", "32"};
            Fields[C.Tag] = C.Cells[K];
            // The leading "=" gives the row an empty key; the field at place C.Tag then ends up in
            // the column with that tag.
            Rows << "=" + Fields.join('\t');
        }
        List.LoadRows(Rows);
        ClickHeader(C.Tag);
        EXPECT_EQ(ColumnTexts(List, C.Tag), C.Cells) << "tag " << C.Tag;
    }
}

TEST_F(ListSort, FoldersStayOnTop) {
    List.SetShowFolders(true);
    List.SetFilterFolder("d\\");
    List.SetFiltered(true);
    // Sizes run against the captions: z.txt has 1 and y.txt has 2, so an ascending size sort must
    // swap the two files.
    List.LoadRows({Row("d\\", "z.txt", "1"), Row("d\\b\\", "x"), Row("d\\a\\", "x"), Row("d\\c\\", "x"),
                   Row("d\\", "y.txt", "2")});
    ASSERT_EQ(Captions(List), QStringList({"..", "a", "b", "c", "y.txt", "z.txt"}));
    ClickHeader(3);  // any column but the first: folders keep their order
    EXPECT_EQ(Captions(List), QStringList({"..", "a", "b", "c", "z.txt", "y.txt"}));
    ClickHeader(3);
    EXPECT_EQ(Captions(List), QStringList({"..", "a", "b", "c", "y.txt", "z.txt"}));
    ClickHeader(0);
    ClickHeader(0);  // first column descending: folder names reversed around ".."
    // The ".." item stays first in both directions; the reversal applies to the folders below it.
    EXPECT_EQ(Captions(List), QStringList({"..", "c", "b", "a", "z.txt", "y.txt"}));
}

TEST_F(ListSort, EqualKeysKeepTheirOrder) {
    // The load sorts by caption first, so a, b, c, d is the order that equal sizes must keep, not
    // the order of the rows.
    List.LoadRows({Row("", "b", "5"), Row("", "a", "5"), Row("", "d", "1"), Row("", "c", "5")});
    ASSERT_EQ(Captions(List), QStringList({"a", "b", "c", "d"}));
    ClickHeader(3);
    EXPECT_EQ(Captions(List), QStringList({"d", "a", "b", "c"}));
    ClickHeader(3);  // descending: equal sizes still in their previous order
    // Descending is a stable sort of its own and not the ascending result read backwards, which
    // would give c, b, a, d.
    EXPECT_EQ(Captions(List), QStringList({"a", "b", "c", "d"}));
}

TEST_F(ListSort, SelectionFollowsItsItems) {
    List.SetMultiSelect(true);
    List.LoadRows({Row("", "a", "3"), Row("", "b", "1"), Row("", "c", "2")});
    List.SetSelected(0, true);  // "a"
    List.SetItemFocused(2);     // "c"
    ClickHeader(3);
    // Sizes 1, 2, 3 give b, c, a. The selected "a" moves from 0 to 2 and the focused "c" from 2 to
    // 1, so both marks must travel with the items.
    ASSERT_EQ(Captions(List), QStringList({"b", "c", "a"}));
    EXPECT_EQ(List.SelectedItems(), QList<int>({2}));
    EXPECT_EQ(List.ItemFocused(), 1);
}

TEST_F(ListSort, BadCrcCellStopsTheSortWithAConversionError) {
    List.LoadRows({Row("", "b", "1", "0000000G"), Row("", "a", "1", "00000001")});
    const QStringList Before = Captions(List);
    List.ColClick(ColumnOfTag(3));
    try {
        // Called directly, ColClick lets the conversion error reach the caller. "G" is no hex
        // digit, and the "$" in the message stands before the cell's text as the mark of a hex
        // number.
        List.ColClick(ColumnOfTag(7));
        FAIL() << "no error";
    } catch (const EListConvertError& E) {
        EXPECT_STREQ(E.what(), "'$0000000G' is not a valid integer value");
    }
    // A sort that fails must leave the items in the order they had before.
    EXPECT_EQ(Captions(List), Before);
    // Through the header (inside the event loop) the error is reported, not thrown.
    QSignalSpy Errors(&List, &TTorvaListView::ErrorRaised);
    // Qt does not support exceptions leaving an event handler, so on this path the error has to
    // become a signal.
    ClickHeader(7);
    ASSERT_EQ(Errors.count(), 1);
    EXPECT_EQ(Errors.at(0).at(0).toString(), "'$0000000G' is not a valid integer value");
    // A CRC cell gets no leniency: blank, nine digits, a leading blank and a sign all raise,
    // whereas a blank size simply counts as 0.
    for (const QString& Bad : {QString(""), QString("123456789"), QString(" 1"), QString("-1")}) {
        List.LoadRows({Row("", "a", "1", Bad), Row("", "b")});
        EXPECT_THROW(List.ColClick(ColumnOfTag(7)), EListConvertError) << Bad.toStdString();
    }
}

TEST_F(ListSort, ColumnClickFiresBeforeTheSort) {
    List.LoadRows({Row("", "b", "2"), Row("", "a", "1")});
    QStringList SeenAtClick;
    // The lambda holds SeenAtClick by reference and the connection lasts as long as List, so no
    // click may follow once the test body has ended.
    QObject::connect(&List, &TTorvaListView::ColumnClick, [&](int) { SeenAtClick = Captions(List); });
    ClickHeader(3);
    EXPECT_EQ(SeenAtClick, QStringList({"a", "b"}));
    EXPECT_EQ(Captions(List), QStringList({"a", "b"}));
}

}  // namespace
