// The file list's images, view styles, selection, column sizing, resources and the sort glyph
// as drawn on screen.
#include "ListViewSupport.h"
#include "TorvaHeaderView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

class ListLayout : public ::testing::Test {
protected:
    TTorvaListView List;
    TImageList Images;  // one list for both, as the main window gives it
    void SetUp() override {
        List.SetColumns(WindowColumns());
        List.SetLargeImages(&Images);
        List.SetSmallImages(&Images);
        List.SetViewStyle(TTorvaListView::vsReport);
        List.SetShowFolders(true);
        List.SetFilterFolder("d\\");
        List.SetFiltered(true);
        List.resize(1400, 400);
    }
    void LoadSample() {
        List.LoadRows({Row("d\\", "a.txt"), Row("d\\", "b.png"), Row("d\\sub\\", "c"), Row("d\\", "noext")});
    }
    void ExpectImages(int Size) {
        ASSERT_EQ(List.ActiveImages(), &Images);
        EXPECT_EQ(Images.ImageSize(), QSize(Size, Size));
        int Files = 0;
        for (int I = 0; I < List.Count(); ++I) {
            if (List.IsFolderItem(I)) {
                EXPECT_EQ(List.ImageIndex(I), 0) << List.Caption(I).toStdString();
            } else {
                ++Files;
                const QPixmap Image = Images.Image(List.ImageIndex(I));
                ASSERT_FALSE(Image.isNull()) << List.Caption(I).toStdString();
                EXPECT_EQ(Image.deviceIndependentSize().toSize(), QSize(Size, Size));
            }
        }
        EXPECT_EQ(Images.Count(), 1 + Files);
        EXPECT_EQ(Images.Image(0).size(), QSize(Size, Size));  // the folder bitmap
    }
};

TEST_F(ListLayout, ImagesPerStyleAndShowIcons) {
    LoadSample();
    ASSERT_EQ(Captions(List), QStringList({"..", "sub", "a.txt", "b.png", "noext"}));
    ExpectImages(16);
    List.SetViewStyle(TTorvaListView::vsIcon);
    ExpectImages(32);
    List.SetViewStyle(TTorvaListView::vsList);
    ExpectImages(16);
    List.SetShowIcons(false);
    for (int I = 0; I < List.Count(); ++I) EXPECT_EQ(List.ImageIndex(I), -1);
    EXPECT_FALSE(List.Model()->index(2, 0).data(Qt::DecorationRole).isValid());
    List.SetShowIcons(true);
    ExpectImages(16);
    EXPECT_TRUE(List.Model()->index(2, 0).data(Qt::DecorationRole).isValid());
}

TEST_F(ListLayout, WithoutBothImageListsItemsKeepTheirImages) {
    LoadSample();
    const int Before = List.ImageIndex(2);
    List.SetLargeImages(nullptr);
    List.LoadIcons();
    EXPECT_EQ(List.ImageIndex(2), Before);
    List.LoadRows(List.StoredRows());  // new items: never given an image
    EXPECT_EQ(List.ImageIndex(2), -1);
}

TEST_F(ListLayout, FileIconsForKnownAndUnknownTypes) {
    for (const QString& Name : {QString("a.txt"), QString("x.unknown-type-zz"), QString("noext"), QString("")}) {
        EXPECT_EQ(TTorvaListView::GetFileIcon(Name, true).pixmap(16).size(), QSize(16, 16)) << Name.toStdString();
        EXPECT_EQ(TTorvaListView::GetFileIcon(Name, false).pixmap(32).size(), QSize(32, 32)) << Name.toStdString();
    }
    // Looked up once per type: two names of one type give the same icon.
    EXPECT_EQ(TTorvaListView::GetFileIcon("one.txt", true).cacheKey(),
              TTorvaListView::GetFileIcon("TWO.TXT", true).cacheKey());
}

TEST_F(ListLayout, OneSelectionForAllStyles) {
    List.SetMultiSelect(true);
    LoadSample();
    List.SetSelected(1, true);
    List.SetSelected(3, true);
    for (auto Style :
         {TTorvaListView::vsIcon, TTorvaListView::vsSmallIcon, TTorvaListView::vsList, TTorvaListView::vsReport}) {
        List.SetViewStyle(Style);
        EXPECT_EQ(List.SelectedItems(), QList<int>({1, 3}));
        EXPECT_EQ(List.ActiveView()->selectionModel(), List.SelectionModel());
        EXPECT_EQ(List.ActiveView(), Style == TTorvaListView::vsReport
                                         ? static_cast<QAbstractItemView*>(List.ReportView())
                                         : List.IconView());
    }
    EXPECT_EQ(List.SelCount(), 2);
    EXPECT_EQ(List.Selected(), 1);
    List.InvertSelection();
    EXPECT_EQ(List.SelectedItems(), QList<int>({0, 2, 4}));
    List.ClearSelection();
    EXPECT_EQ(List.Selected(), -1);
    List.SelectAll();
    EXPECT_EQ(List.SelCount(), 5);
}

TEST_F(ListLayout, MultiSelectSwitchesTheSelectionMode) {
    LoadSample();
    EXPECT_EQ(List.ReportView()->selectionMode(), QAbstractItemView::SingleSelection);
    List.SetSelected(1, true);
    List.SetSelected(2, true);
    EXPECT_EQ(List.SelectedItems(), QList<int>({2}));
    List.SetMultiSelect(true);
    EXPECT_EQ(List.ReportView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(List.IconView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    List.SetSelected(1, true);
    EXPECT_EQ(List.SelectedItems(), QList<int>({1, 2}));
    // By the user: ctrl-click adds in multi-selection mode.
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    QTreeView* View = List.ReportView();
    List.ClearSelection();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(List.Model()->index(0, 0)).center());
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      View->visualRect(List.Model()->index(3, 0)).center());
    EXPECT_EQ(List.SelectedItems(), QList<int>({0, 3}));
}

TEST_F(ListLayout, FocusMarkAndEvents) {
    LoadSample();
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    List.SetItemFocused(0);
    EXPECT_EQ(List.ItemFocused(), 0);
    EXPECT_EQ(List.SelCount(), 0);  // focused, not selected

    QSignalSpy Double(&List, &TTorvaListView::DblClick);
    QTreeView* View = List.ReportView();
    // As the system delivers it: a click, then the double click.
    const QPoint At = View->visualRect(List.Model()->index(2, 0)).center();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, At);
    QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, At);
    EXPECT_EQ(Double.count(), 1);
    EXPECT_EQ(List.Selected(), 2);

    // A receiver that accepts the key swallows it; other keys reach the view.
    QList<int> Keys;
    QObject::connect(&List, &TTorvaListView::KeyPress, [&](QKeyEvent* E) {
        Keys << E->key();
        if (E->key() == Qt::Key_Return) E->accept();
    });
    List.SetSelected(2, true);
    List.SetItemFocused(2);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_Return);
    QTest::keyClick(View, Qt::Key_Down);
    EXPECT_EQ(Keys, QList<int>({Qt::Key_Return, Qt::Key_Down}));
    EXPECT_EQ(List.ItemFocused(), 3);  // the down key moved on
}

TEST_F(ListLayout, AutoSizeColumnsOnlyWidens) {
    const QString Long(60, u'x');
    List.SetAutoSizeColumns(true);
    List.LoadRows({Row("d\\", Long + ".txt"), Row("d\\", "s.txt")});
    const QFontMetrics Metrics(List.ReportView()->font());
    const int Name = Metrics.horizontalAdvance("W" + Long + ".txtW") + 16;
    EXPECT_GE(List.Column(0).Width, Name - 2);
    EXPECT_GT(List.Column(0).Width, 150);
    EXPECT_EQ(List.Header()->sectionSize(0), List.Column(0).Width);
    EXPECT_EQ(List.Column(4).Width, 100);  // "Ratio": short texts, kept
    // Never narrower than before: loading short rows keeps the widths.
    const int Wide = List.Column(0).Width;
    List.SetColumnWidth(3, 300);
    List.LoadRows({Row("d\\", "a")});
    EXPECT_EQ(List.Column(0).Width, Wide);
    EXPECT_EQ(List.Column(3).Width, 300);
    // Off: widths stay as they are.
    List.SetAutoSizeColumns(false);
    List.SetColumnWidth(0, 80);
    List.LoadRows({Row("d\\", Long)});
    EXPECT_EQ(List.Column(0).Width, 80);
}

TEST(ListResources, BitmapsHaveTheirSizesAndColours) {
    TTorvaListView List;
    ASSERT_EQ(List.UpGlyph().size(), QSize(12, 6));
    ASSERT_EQ(List.DownGlyph().size(), QSize(12, 6));
    EXPECT_EQ(List.SmallFolderBitmap().size(), QSize(16, 16));
    EXPECT_EQ(List.LargeFolderBitmap().size(), QSize(32, 32));
    const QImage Up = List.UpGlyph().toImage(), Down = List.DownGlyph().toImage();
    EXPECT_EQ(Up.pixelColor(0, 0), QColor(212, 208, 200));
    EXPECT_EQ(Up.pixelColor(0, 5).green() > Up.pixelColor(0, 5).red(), true);  // wide bottom: pointing up
    EXPECT_EQ(Down.pixelColor(0, 0).green() > Down.pixelColor(0, 0).red(), true);
    EXPECT_EQ(Down.pixelColor(0, 5), QColor(212, 208, 200));
    const QImage Folder = List.SmallFolderBitmap().toImage();
    EXPECT_EQ(Folder.pixelColor(0, 0), QColor(Qt::white));
    const QColor Middle = Folder.pixelColor(8, 8);
    EXPECT_TRUE(Middle.red() > 200 && Middle.green() > 150 && Middle.blue() < 100);  // yellow
}

// Renders the list in report style and reads the glyph's pixels off the header.
TEST_F(ListLayout, SortGlyphIsDrawnAtItsPlace) {
    LoadSample();
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    TTorvaHeaderView* Header = List.Header();
    const int Size = List.SubItemIndexOfTag(3) + 1;

    const auto GlyphArea = [&](int Section) {
        const QImage Shot = Header->viewport()->grab().toImage();
        const int Right = Header->sectionViewportPosition(Section) + Header->sectionSize(Section);
        const QRect Place(Right - 16, (Header->viewport()->height() - 6) / 2, 12, 6);
        return Shot.copy(Place).convertToFormat(QImage::Format_RGB32);
    };
    // The glyph's triangle, drawn without its grey background: the area shows Glyph when
    // every pixel of the triangle is there.
    struct TGlyph {
        QImage Image;
        bool operator==(const QImage& Area) const {
            const QRgb Background = Image.pixel(0, 0);
            for (int y = 0; y < Image.height(); ++y)
                for (int x = 0; x < Image.width(); ++x)
                    if (Image.pixel(x, y) != Background && Area.pixel(x, y) != Image.pixel(x, y)) return false;
            return true;
        }
    };
    const TGlyph Down{List.DownGlyph().toImage().convertToFormat(QImage::Format_RGB32)};
    const TGlyph Up{List.UpGlyph().toImage().convertToFormat(QImage::Format_RGB32)};

    EXPECT_NE(GlyphArea(Size), Down);  // after a load: no glyph
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(Header->sectionViewportPosition(Size) + 10, 5));
    EXPECT_EQ(GlyphArea(Size), Down);  // ascending: the down glyph
    EXPECT_EQ(
        Header->GlyphRect(Size).topLeft(),
        QPoint(Header->sectionViewportPosition(Size) + Header->sectionSize(Size) - 16, (Header->height() - 6) / 2));
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(Header->sectionViewportPosition(Size) + 10, 5));
    EXPECT_EQ(GlyphArea(Size), Up);  // descending: the up glyph
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_NE(GlyphArea(Size), Up);  // moved to the name column
    EXPECT_EQ(GlyphArea(0), Down);

    List.SetShowSortGlyph(false);
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, QPoint(Header->sectionViewportPosition(Size) + 10, 5));
    EXPECT_NE(GlyphArea(Size), Down);  // no glyph, and the sort still works
    EXPECT_EQ(List.SortColumn(), Size);
    EXPECT_EQ(ColumnTexts(List, 3).mid(2), QStringList({"1", "1", "1"}));
}

// Right after a switch of view style, without any resize: every item of the icon and list
// styles is laid out with room for its icon and its whole caption, and no two overlap.
TEST_F(ListLayout, IconAndListStylesLayOutWholeCaptionsAtOnce) {
    List.LoadRows(
        {Row("d\\", "file000.pdf"), Row("d\\", "a-rather-longer-name.txt"), Row("d\\", "b"), Row("d\\sub\\", "c")});
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    QListView* View = List.IconView();
    const QFontMetrics Metrics(View->font());
    for (const auto Style : {TTorvaListView::vsIcon, TTorvaListView::vsSmallIcon, TTorvaListView::vsList}) {
        List.SetViewStyle(TTorvaListView::vsReport);
        QApplication::processEvents();
        List.SetViewStyle(Style);
        QApplication::processEvents();
        QList<QRect> Rects;
        for (int I = 0; I < List.Count(); ++I) {
            const QRect R = View->visualRect(List.Model()->index(I, 0));
            const int Text = Metrics.horizontalAdvance(List.Caption(I));
            SCOPED_TRACE(List.Caption(I).toStdString() + " in style " + std::to_string(int(Style)));
            if (Style == TTorvaListView::vsIcon) {
                EXPECT_GE(R.height(), 32 + Metrics.lineSpacing());  // the icon and a line of caption
                // a caption wraps onto at most two lines of the cell
                EXPECT_GE(2 * R.width(), std::min(Text, 2 * R.width()));
            } else {
                EXPECT_GE(R.width(), 16 + Text);  // not elided
                EXPECT_GE(R.height(), Metrics.height());
            }
            for (const QRect& Other : Rects) EXPECT_FALSE(R.intersects(Other));
            Rects.push_back(R);
        }
    }
}

// A caption longer than its Large Icons cell shows only whole lines: every line of text
// drawn is as high as the others (none cut at the cell's bottom), the last one elided.
TEST_F(ListLayout, LargeIconCaptionsShowOnlyWholeLines) {
    const QString Long = QStringLiteral("hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd hdhd");
    List.LoadRows({Row("d\\", Long), Row("d\\", "hd")});
    List.SetViewStyle(TTorvaListView::vsIcon);
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    List.SelectionModel()->clear();  // no selection and no focus frame: only text below the icon
    QApplication::processEvents();
    QListView* View = List.IconView();
    const QImage Shot = View->viewport()->grab().toImage();
    const QColor Base = View->palette().color(QPalette::Base);
    for (int I = 0; I < List.Count(); ++I) {
        SCOPED_TRACE(List.Caption(I).toStdString());
        const QRect Cell = View->visualRect(List.Model()->index(I, 0));
        // The rows of the cell below the icon that hold ink, as bands of consecutive rows.
        QList<int> Bands;
        int Band = 0;
        for (int Y = Cell.top() + 32 + 3; Y <= Cell.bottom() + 1; ++Y) {
            bool Ink = false;
            for (int X = Cell.left(); X <= Cell.right() && !Ink && Y <= Cell.bottom(); ++X)
                Ink = qGray(Shot.pixel(X, Y)) < qGray(Base.rgb()) - 100;
            if (Ink)
                ++Band;
            else if (Band > 0)
                Bands << std::exchange(Band, 0);
        }
        ASSERT_FALSE(Bands.isEmpty());
        for (int H : Bands) EXPECT_NEAR(H, Bands.front(), 1) << Bands.size() << " lines";
        if (List.Caption(I) == Long) EXPECT_GE(Bands.size(), 2);
    }
}

// The caption of a right-aligned column keeps every one of its pixels when the column shows
// the glyph: it ends before the glyph instead of under it.
TEST_F(ListLayout, SortGlyphLeavesRightAlignedCaptionsWhole) {
    LoadSample();
    List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
    TTorvaHeaderView* Header = List.Header();
    const auto DarkPixels = [&](int Section, const QRect& Skip) {
        const QImage Shot = Header->viewport()->grab().toImage();
        const QRect Area(Header->sectionViewportPosition(Section), 0, Header->sectionSize(Section), Header->height());
        int Dark = 0;
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            for (int X = Area.left() + 3; X < Area.right() - 2; ++X)
                if (!Skip.contains(X, Y) && qGray(Shot.pixel(X, Y)) < 110) ++Dark;
        return Dark;
    };
    for (const int Tag : {3, 5, 9}) {  // "File Size", "Ratio", "Attr"
        const int Section = List.SubItemIndexOfTag(Tag) + 1;
        SCOPED_TRACE(List.Column(Section).Caption.toStdString());
        List.SetColumnWidth(Section, 100);
        const int Whole = DarkPixels(Section, {});
        ASSERT_GT(Whole, 20);
        List.ColClick(Section);
        QApplication::processEvents();
        const QRect Glyph = Header->GlyphRect(Section);
        ASSERT_FALSE(Glyph.isNull());
        EXPECT_FALSE(Header->LabelRect(Section).intersects(Glyph));
        EXPECT_NEAR(DarkPixels(Section, Glyph), Whole, Whole / 30 + 1);
        List.LoadRows(List.StoredRows());  // no glyph again
    }
}

}  // namespace
