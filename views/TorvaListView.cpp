/*
 * Shows rows of tab-separated text as a file list in one of four view styles, with filtering,
 * derived folder entries, sorting and file type icons. An icon view and a report view share one
 * model and one selection model, and a stacked layout shows the one that fits the view style.
 * Loading picks the rows that pass the filters, cuts them into spans, puts folder items in front,
 * hands the result to the model, and then sizes, sorts and adds icons. An item's value links it to
 * its source row, or marks it as a folder with -1; sorting and icon loading both depend on that
 * mark. The column list is shared with the model by reference, and a column's tag says which field
 * of a row it shows.
 */
#include "TorvaListView.h"

#include "MatchesMask.h"
#include "TorvaCollation.h"
#include "TorvaHeaderView.h"
#include "TorvaItemStyle.h"
#include "TorvaListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeDatabase>
#include <QPainter>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

// Resources of a static library must be registered by name, outside any namespace.
static void InitViewResources() { Q_INIT_RESOURCE(views); }

namespace {

// Stored as the value of folder items. Loaded file items carry their row number, which is 0 or
// more, so the two cannot clash.
constexpr qint32 FolderValue = -1;
const QString ParentFolder = QStringLiteral("..");

// A numeric cell read as a decimal number: leading and trailing blanks skipped, optional
// sign, fraction and exponent; an empty or blank text is 0, and so is any other text.
double NumberOfCell(QStringView Text) {
    // Worked example: " -1.5e2 " is trimmed to "-1.5e2", the sign is taken off, "1.5e2" is
    // converted to 150 and the result is -150.
    qsizetype B = 0, E = Text.size();
    while (B < E && Text[B] == u' ') ++B;
    while (E > B && Text[E - 1] == u' ') --E;
    if (B == E) return 0;
    std::string S;
    S.reserve(E - B);
    for (qsizetype I = B; I < E; ++I) {
        const char16_t C = Text[I].unicode();
        // Digits, signs and the exponent letter are ASCII, so a character above 127 already rules
        // out a number, and the cast to char below loses nothing.
        if (C > 127) return 0;
        S.push_back(char(C));
    }
    size_t P = 0;
    bool Negative = false;
    if (S[P] == '+' || S[P] == '-') Negative = S[P++] == '-';
    // Conversion starts after the sign because std::from_chars does not accept a leading "+".
    const size_t Start = P;
    // Validate the form first: std::from_chars would also take "inf", "nan" and hex.
    size_t Digits = 0;
    while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P, ++Digits;
    if (P < S.size() && S[P] == '.') {
        ++P;
        while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P]))) ++P, ++Digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and a lone sign are not.
    if (Digits == 0) return 0;
    if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
        size_t Q = P + 1;
        if (Q < S.size() && (S[Q] == '+' || S[Q] == '-')) ++Q;
        size_t ExpDigits = 0;
        while (Q < S.size() && std::isdigit(static_cast<unsigned char>(S[Q]))) ++Q, ++ExpDigits;
        // An exponent letter needs at least one digit after it: "1e5" passes, "1e" and "1e+" count
        // as 0.
        if (ExpDigits == 0) return 0;
        P = Q;
    }
    // Text left over after the number makes the whole cell 0, so "12 KB" is 0 and not 12.
    if (P != S.size()) return 0;
    double Value = 0;
    const auto R = std::from_chars(S.data() + Start, S.data() + S.size(), Value);
    // An out-of-range result leaves the variable at its initial 0, so such a number sorts as 0 and
    // is not an error.
    if (R.ec != std::errc() && R.ec != std::errc::result_out_of_range) return 0;
    return Negative ? -Value : Value;
}

// A CRC cell: one to eight hex digits, read as an unsigned 32-bit number.
quint32 CrcOfCell(QStringView Text) {
    quint32 Value = 0;
    // The limit of eight digits keeps the shifts below within 32 bits. "1F" goes from 1 to 1 * 16
    // + 15 = 31.
    bool Valid = !Text.isEmpty() && Text.size() <= 8;
    for (qsizetype I = 0; Valid && I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        int D = -1;
        if (C >= u'0' && C <= u'9')
            D = C - u'0';
        else if (C >= u'a' && C <= u'f')
            D = C - u'a' + 10;
        else if (C >= u'A' && C <= u'F')
            D = C - u'A' + 10;
        if (D < 0)
            Valid = false;
        else
            Value = (Value << 4) | quint32(D);
    }
    // Unlike NumberOfCell, a bad cell is an error here, and an empty cell is one too. The
    // exception leaves SortItems and is reported by HeaderClicked when the sort came from the
    // header.
    if (!Valid) throw EListConvertError(("'$" + Text.toString() + "' is not a valid integer value").toStdString());
    return Value;
}

// The cache key of a name's file type: the lower-case text from its second-last dot (so
// "x.tar.gz" and "y.gz" stay apart), the whole name when it has no dot.
QString TypeKey(const QString& Name) {
    // "x.tar.gz" gives ".tar.gz", "a.b.c.txt" gives ".c.txt", and ".profile" is its own key
    // because no character stands before its dot.
    const QString Lower = Name.toLower();
    const qsizetype Last = Lower.lastIndexOf(u'.');
    if (Last < 0) return Lower;
    // A dot at position 0 has nothing before it to search, and a start position of -1 would make
    // lastIndexOf search from the end again.
    const qsizetype Before = Last > 0 ? Lower.lastIndexOf(u'.', Last - 1) : -1;
    return Lower.mid(Before >= 0 ? Before : Last);
}

// Falls back from the style's file icon to a drawn one, so GetFileIcon gets a usable icon even
// when neither the theme nor the style has one. The style is asked only when the running
// application object is a QApplication.
QIcon GenericFileIcon(int Size) {
    QIcon Icon;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (!Icon.isNull() && !Icon.pixmap(Size).isNull()) return Icon;
    // A plain sheet of paper with a folded corner.
    QPixmap Sheet(Size, Size);
    // A new QPixmap has undefined content, so it is cleared before the outline is painted.
    Sheet.fill(Qt::transparent);
    QPainter P(&Sheet);
    const int M = Size / 8, Fold = Size / 4;
    const QPolygon Outline({QPoint(M + 1, 0), QPoint(Size - M - Fold, 0), QPoint(Size - M - 1, Fold - 1),
                            QPoint(Size - M - 1, Size - 1), QPoint(M + 1, Size - 1)});
    P.setPen(QColor(96, 96, 96));
    P.setBrush(Qt::white);
    P.drawPolygon(Outline);
    // Painting has to end before the pixmap is copied into the icon.
    P.end();
    return QIcon(Sheet);
}

// The rows of a string list as a source: every row has a key of its own.
class TStringListRows final : public TViewRowSource {
public:
    // Keeps its own QStringList, which shares its data with the caller's list until one of them is
    // changed.
    explicit TStringListRows(QStringList Rows) : FRows(std::move(Rows)) {}
    int RowCount() const override { return int(FRows.size()); }
    int KeyCount() const override { return int(FRows.size()); }
    QString KeyText(int Key) const override {
        // The key is the text before the first "=". A row without "=" has a null key, which
        // compares equal to an empty filter folder.
        const qsizetype Eq = FRows[Key].indexOf(u'=');
        return Eq < 0 ? QString() : FRows[Key].left(Eq);
    }
    // Since no two rows share a key number here, LoadFrom tests the key text of each row anew;
    // equal texts are not merged.
    int KeyOf(int Row) const override { return Row; }
    QString Row(int Row) const override { return FRows[Row]; }

private:
    QStringList FRows;
};

// The folder names of a load, each once with case ignored: an open-addressing index of
// positions in Names (the first form stays).
class TFoldedNames {
public:
    // Only a reference to the list is kept, and the slots store positions in it. The list must
    // outlive this index and must not be reordered while the index is in use.
    explicit TFoldedNames(const QStringList& Names) : FNames(Names) {}
    bool Contains(QStringView Name) const {
        if (FSlots.empty()) return false;
        const size_t Mask = FSlots.size() - 1;
        // Linear probing: starting at the hash's slot, the search goes on until an equal name or a
        // free slot (-1). It ends because Added leaves at least half of the slots free.
        for (size_t S = TorvaFoldedHash(Name) & Mask; FSlots[S] >= 0; S = (S + 1) & Mask)
            if (TorvaFoldedEqual(FNames[FSlots[S]], Name)) return true;
        return false;
    }
    // The last name of Names is new: index it.
    void Added() {
        // Growing at half load: the first name makes 16 slots, the ninth (2 * 9 > 16) makes 32.
        // The size stays a power of two, which the masking with size - 1 needs.
        if (2 * FNames.size() > qsizetype(FSlots.size())) {
            FSlots.assign(std::max<size_t>(16, FSlots.size() * 2), -1);
            // The new table is empty, so the earlier names are placed again; the last one is left
            // to the common call below.
            for (int I = 0; I + 1 < int(FNames.size()); ++I) Place(I);
        }
        Place(int(FNames.size()) - 1);
    }

private:
    void Place(int I) {
        // Expects a free slot and a name that is not indexed yet, both of which hold when it is
        // called from Added.
        const size_t Mask = FSlots.size() - 1;
        size_t S = TorvaFoldedHash(FNames[I]) & Mask;
        while (FSlots[S] >= 0) S = (S + 1) & Mask;
        FSlots[S] = I;
    }
    const QStringList& FNames;
    std::vector<int> FSlots;
};

}  // namespace

QString TViewRowSource::FileName(int Row) const {
    const QString Text = this->Row(Row);
    // For "k=a.txt<tab>X" the name starts at 2 and the tab is at 7, giving "a.txt". Without "="
    // the search yields -1, so the name starts at 0; without a tab the result is null.
    const qsizetype Start = Text.indexOf(u'=') + 1;
    const qsizetype Tab = Text.indexOf(u'\t', Start);
    return Tab < 0 ? QString() : Text.mid(Start, Tab - Start);
}

// ---- construction ------------------------------------------------------------------------------

TTorvaListView::TTorvaListView(QWidget* Parent) : QWidget(Parent) {
    // The ":/views/" paths below can be found only once the resources are registered.
    InitViewResources();
    FUpGlyph.load(QStringLiteral(":/views/LVUP"));
    FDownGlyph.load(QStringLiteral(":/views/LVDOWN"));
    FSmallFolderBitmap.load(QStringLiteral(":/views/FOLDER_SMALL"));
    FLargeFolderBitmap.load(QStringLiteral(":/views/FOLDER_BIG"));

    // The model reads FColumns by reference, so later edits of the list's columns reach it without
    // a copy.
    FModel = new TTorvaListModel(FColumns, this);
    // The view style and the list pointer are looked up on each call, so the function need not be
    // replaced when either changes.
    FModel->ImageOf = [this](int Image) {
        const TImageList* List = FViewStyle == vsIcon ? FLargeImages : FSmallImages;
        return List ? List->Image(Image) : QPixmap();
    };

    FIconView = new QListView(this);
    FReportView = new QTreeView(this);
    FHeader = new TTorvaHeaderView(this, FReportView);
    FReportView->setHeader(FHeader);
    FIconView->setModel(FModel);
    FReportView->setModel(FModel);
    // One selection for every view style.
    QItemSelectionModel* Own = FIconView->selectionModel();
    QItemSelectionModel* Own2 = FReportView->selectionModel();
    // setModel gave each view a selection model of its own. Replacing it does not delete it, so
    // the two old ones are kept in variables and deleted once the shared one is in place.
    FSelection = new QItemSelectionModel(FModel, this);
    FIconView->setSelectionModel(FSelection);
    FReportView->setSelectionModel(FSelection);
    delete Own;
    delete Own2;

    for (QAbstractItemView* View :
         {static_cast<QAbstractItemView*>(FIconView), static_cast<QAbstractItemView*>(FReportView)}) {
        View->setEditTriggers(QAbstractItemView::NoEditTriggers);
        View->setSelectionBehavior(QAbstractItemView::SelectRows);  // whole rows
        View->setSelectionMode(QAbstractItemView::SingleSelection);
        // Both the view and its viewport are watched, since key presses arrive at the view and
        // mouse events at the viewport.
        View->installEventFilter(this);
        View->viewport()->installEventFilter(this);
        TTorvaItemStyle::Apply(View);
        connect(View, &QAbstractItemView::doubleClicked, this, [this] { emit DblClick(); });
    }
    FReportView->setRootIsDecorated(false);
    FReportView->setItemsExpandable(false);
    // Row height is then taken from one row instead of being asked for each, which matters for
    // long lists.
    FReportView->setUniformRowHeights(true);
    FReportView->setAllColumnsShowFocus(true);
    FReportView->setSortingEnabled(false);  // the list sorts itself; this also made the header unclickable
    FHeader->setSectionsClickable(true);
    FIconView->setUniformItemSizes(true);
    FIconView->setMovement(QListView::Static);
    FIconView->setResizeMode(QListView::Adjust);
    FIconView->setLayoutMode(QListView::Batched);
    // In batched mode the view lays out 2000 items at a time and handles events in between, so a
    // long list does not block the window.
    FIconView->setBatchSize(2000);

    connect(FHeader, &QHeaderView::sectionClicked, this, &TTorvaListView::HeaderClicked);
    // Records a width the user drags. Widths set by ApplyColumnsToViews are kept out by the flag,
    // as they come from FColumns already.
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int Section, int, int NewSize) {
        if (!FApplyingColumns && Section >= 0 && Section < FColumns.size()) FColumns[Section].Width = NewSize;
    });
    // Selection and focus changes both end in the same signal, so one click may emit it twice. The
    // argument is the focused row, or -1, and not the row whose selection changed.
    connect(FSelection, &QItemSelectionModel::selectionChanged, this, [this] { emit Change(ItemFocused()); });
    connect(FSelection, &QItemSelectionModel::currentChanged, this, [this] { emit Change(ItemFocused()); });

    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(FIconView);
    FStack->addWidget(FReportView);
    // Comes last because it uses the model, both views and the stacked layout.
    ApplyViewStyle();
}

TTorvaListView::~TTorvaListView() {
    // The views and the model read members of this object: they go before the members do.
    delete FIconView;
    delete FReportView;
    // The selection model refers to the model, so it is deleted before it.
    delete FSelection;
    delete FModel;
}

QAbstractItemModel* TTorvaListView::Model() const { return FModel; }
QItemSelectionModel* TTorvaListView::SelectionModel() const { return FSelection; }
QAbstractItemView* TTorvaListView::ActiveView() const {
    return FViewStyle == vsReport ? static_cast<QAbstractItemView*>(FReportView) : FIconView;
}

// ---- properties --------------------------------------------------------------------------------

void TTorvaListView::SetShowIcons(bool Value) {
    if (Value == FShowIcons) return;
    FShowIcons = Value;
    if (Value)
        LoadIcons();
    else
        ClearIcons();
}

// The flag is read by ResizeColumns, which adds the glyph's width to the columns when it is set.
void TTorvaListView::SetShowSortGlyph(bool Value) { FShowSortGlyph = Value; }

void TTorvaListView::SetShowFolders(bool Value) {
    FShowFolders = Value;
    if (FFiltered) Reload();
}

// The fields to show are picked while rows are cut up in LoadFrom, so a change needs a reload. An
// unchanged value is skipped to save that work.
void TTorvaListView::SetShowColumns(TShowColumns Value) {
    if (Value == FShowColumns) return;
    FShowColumns = Value;
    Reload();
}

// There is no early exit for an equal value: Loaded passes the current value again to bring both
// views into step with it.
void TTorvaListView::SetMultiSelect(bool Value) {
    FMultiSelect = Value;
    const auto Mode = Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    FIconView->setSelectionMode(Mode);
    FReportView->setSelectionMode(Mode);
}

void TTorvaListView::SetFilterFolder(const QString& Value) {
    FFilterFolder = Value;
    if (FFiltered) Reload();
}

// The wildcard works without FFiltered, so this reloads in either case.
void TTorvaListView::SetFilterWildcard(const QString& Value) {
    FFilterWildcard = Value;
    Reload();
}

void TTorvaListView::SetFiltered(bool Value) {
    FFiltered = Value;
    Reload();
}

void TTorvaListView::SetViewStyle(TViewStyle Value) {
    const bool Changed = Value != FViewStyle;
    FViewStyle = Value;
    ApplyViewStyle();
    // Icon style and the other styles use different image lists and sizes. This has to follow the
    // assignment of FViewStyle, which LoadIcons reads.
    if (Changed && FShowIcons) LoadIcons();
}

void TTorvaListView::ApplyViewStyle() {
    // Asked before the switch, because the view that is about to be hidden loses the focus.
    const bool HadFocus = FIconView->hasFocus() || FReportView->hasFocus();
    switch (FViewStyle) {
        case vsIcon:
            FIconView->setViewMode(QListView::IconMode);
            FIconView->setIconSize(QSize(32, 32));
            FIconView->setFlow(QListView::LeftToRight);
            FIconView->setWrapping(true);
            FIconView->setWordWrap(true);
            FIconView->setSpacing(4);
            break;
        case vsSmallIcon:
            FIconView->setViewMode(QListView::ListMode);
            FIconView->setIconSize(QSize(16, 16));
            FIconView->setFlow(QListView::LeftToRight);
            FIconView->setWrapping(true);
            FIconView->setWordWrap(false);
            FIconView->setSpacing(2);
            break;
        case vsList:
            FIconView->setViewMode(QListView::ListMode);
            FIconView->setIconSize(QSize(16, 16));
            FIconView->setFlow(QListView::TopToBottom);
            FIconView->setWrapping(true);
            FIconView->setWordWrap(false);
            FIconView->setSpacing(1);
            break;
        case vsReport:
            break;
    }
    // Icon mode allows free movement by default; static movement keeps the items where the layout
    // puts them.
    FIconView->setMovement(QListView::Static);
    FReportView->setIconSize(QSize(16, 16));
    UpdateItemSize();
    QAbstractItemView* View = ActiveView();
    FStack->setCurrentWidget(View);
    // Focus given to this widget goes to the visible view, so the proxy has to change along with
    // it.
    setFocusProxy(View);
    if (HadFocus) View->setFocus();
}

void TTorvaListView::UpdateItemSize() {
    // Stays invalid in report style, where the model then gives no size hint and the rows take
    // their natural height.
    QSize Size;
    if (FViewStyle != vsReport) {
        // The views lay out every item at the first item's size, so that size must hold the
        // widest caption: measured on the few longest captions, not on all of them.
        const QFontMetrics Metrics(FIconView->font());
        const std::vector<TListItem>& Items = FModel->Items();
        // Text width is costly to measure, so only the 24 captions with the most characters are.
        // Length merely approximates width, so a shorter caption made of wide letters can be
        // missed.
        constexpr size_t Sampled = 24;
        std::vector<int> Longest;
        for (int K = 0; K < int(Items.size()); ++K) {
            const qint32 Length = Items[K].Caption.Len;
            // The list is kept longest first. Once it is full, a caption no longer than its last
            // entry cannot enter, which makes the usual case a single comparison.
            if (Longest.size() == Sampled && Length <= Items[Longest.back()].Caption.Len) continue;
            auto At =
                std::find_if(Longest.begin(), Longest.end(), [&](int L) { return Items[L].Caption.Len < Length; });
            Longest.insert(At, K);
            if (Longest.size() > Sampled) Longest.pop_back();
        }
        // The width of "WWWW" is a lower bound, so an empty list or very short captions still give
        // a usable cell.
        int Text = Metrics.horizontalAdvance(QStringLiteral("WWWW"));
        for (int K : Longest) Text = std::max(Text, Metrics.horizontalAdvance(FModel->CaptionOf(Items[K]).toString()));
        if (FViewStyle == vsIcon) {
            // Captions wrap under the icon in a cell of about fourteen characters, on up to two lines.
            const int Width = std::clamp(Text + 8, 32 + 24, Metrics.averageCharWidth() * 14 + 8);
            // Room for the lines the longest captions need, two to three; a longer caption is
            // drawn elided on its last whole line.
            int Lines = 2;
            for (int K : Longest) {
                const QRect Wrapped =
                    Metrics.boundingRect(QRect(0, 0, Width - 8, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                         FModel->CaptionOf(Items[K]).toString());
                // Rounds up to whole lines: a height of 31 at a line spacing of 15 gives (31 + 14)
                // / 15 = 3.
                Lines = std::max(Lines, (Wrapped.height() + Metrics.lineSpacing() - 1) / Metrics.lineSpacing());
            }
            Lines = std::min(Lines, 3);
            // Icon height, gap, text lines and bottom margin: two lines at a spacing of 15 make 32
            // + 6 + 30 + 4 = 72 pixels.
            Size = QSize(Width, 32 + 6 + Lines * Metrics.lineSpacing() + 4);
        } else {
            // Icon, gap, text and right margin, capped at 48 average characters: with an average
            // of 7 pixels, a 400 pixel text asks for 436 and gets 336.
            const int Width = std::min(16 + 8 + Text + 12, Metrics.averageCharWidth() * 48);
            Size = QSize(Width, std::max(16, Metrics.height()) + 4);
        }
    }
    FModel->CentredCaptions = FViewStyle == vsIcon;
    FModel->ItemSize = Size;
    // A change of item size or mode needs a new layout now, not at the next resize.
    if (FViewStyle != vsReport) {
        // An empty size turns the grid off, so small icon and list styles are laid out by the
        // item's size hint and the view's spacing.
        FIconView->setGridSize(FViewStyle == vsIcon ? Size + QSize(4, 4) : QSize());
        FIconView->doItemsLayout();
    }
}

// ---- loading -----------------------------------------------------------------------------------

void TTorvaListView::LoadRows(const QStringList& Rows) {
    // The source below shares these strings, so keeping the list here copies no text.
    FStoredRows = Rows;
    LoadFrom(std::make_shared<TStringListRows>(FStoredRows));
}

void TTorvaListView::LoadRowsFrom(std::shared_ptr<const TViewRowSource> Rows) {
    // Rows from another source replace the string list, so the old strings are let go.
    FStoredRows.clear();
    LoadFrom(std::move(Rows));
}

void TTorvaListView::LoadFrom(std::shared_ptr<const TViewRowSource> Rows) {
    FFolderNames.clear();
    // The guard restores the former state, also when the load is left by an exception such as one
    // from an invalid mask, so the widget cannot stay frozen.
    const bool WasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    const auto Resume = qScopeGuard([&] { setUpdatesEnabled(WasEnabled); });

    const QString F = FFilterFolder;
    const QString LowerF = F.toLower();
    // The member owns the rows; the plain pointer below stays valid because the member is not
    // replaced during the load. A null source counts as zero rows.
    FStoredSource = std::move(Rows);
    const TViewRowSource* Source = FStoredSource.get();
    const int RowCount = Source ? Source->RowCount() : 0;

    // Pick the rows to show, and gather the folder names below F from the others. Each key is
    // tested once, at its first row.
    std::vector<int> Shown;
    const bool UseMask = !FFilterWildcard.isEmpty() && FFilterWildcard != QLatin1String("*.*");
    std::optional<TMask> Mask;  // compiled when the first row reaches the wildcard test
    TFoldedNames FolderKeys(FFolderNames);
    const bool DeriveFolders = FFiltered && FShowFolders;
    // The folder of the key before is most often the folder of this one: it is known.
    QString LastFolderName;
    const auto AddFolderName = [&](QStringView Name) {
        // Rows of one folder tend to follow each other, so this comparison avoids a hash lookup
        // for most repeats.
        if (!LastFolderName.isNull() && Name == LastFolderName) return;
        LastFolderName = Name.toString();
        if (FolderKeys.Contains(LastFolderName)) return;
        FFolderNames.push_back(LastFolderName);
        FolderKeys.Added();
    };
    // One state per key: -1 not tested yet, 0 hidden, 1 shown. Rows that share a key reuse the
    // first result, and the key's folder name is gathered just once.
    std::vector<signed char> KeyShown(size_t(Source ? std::max(0, Source->KeyCount()) : 0), -1);

    for (int I = 0; I < RowCount; ++I) {
        const int K = Source->KeyOf(I);
        signed char& IsShown = KeyShown[size_t(K)];
        if (IsShown < 0) {
            const QString Key = Source->KeyText(K);
            // With filtering off every key passes. Otherwise the key must equal the filter folder
            // with case ignored, so rows in deeper folders are hidden and yield only a folder
            // name.
            IsShown = !FFiltered || Key.compare(F, Qt::CaseInsensitive) == 0;
            if (!IsShown && DeriveFolders) {
                if (!LowerF.isEmpty()) {
                    const QString LowerKey = Key.toLower();
                    if (LowerKey.startsWith(LowerF)) {
                        // Cut in the key's own letters when lower-casing kept its length.
                        QStringView Below = LowerKey.size() == Key.size() ? QStringView(Key) : QStringView(LowerKey);
                        Below = Below.mid(LowerF.size());
                        // With the filter "docs\" the key "docs\a\b\" leaves "a\b\", which becomes
                        // "a\b" and then "a": only the next level is listed.
                        if (Below.endsWith(u'\\')) Below.chop(1);
                        const qsizetype Slash = Below.indexOf(u'\\');
                        AddFolderName(Slash < 0 ? Below : Below.left(Slash));
                    }
                } else {
                    // With no filter folder the first part of the key is the top-level folder:
                    // "docs\a\" gives "docs".
                    const qsizetype Slash = Key.indexOf(u'\\');
                    AddFolderName(Slash < 0 ? QStringView(Key) : QStringView(Key).left(Slash));
                }
            }
        }
        if (!IsShown) continue;
        if (UseMask) {
            if (!Mask) Mask.emplace(FFilterWildcard.toStdString());  // an invalid mask stops here
            const QByteArray Name = Source->FileName(I).toUtf8();
            // The mask sees just the file name as UTF-8. Folder names were gathered above, so a
            // file that fails the mask does not remove its folder.
            if (!Mask->Matches(std::string_view(Name.constData(), size_t(Name.size())))) continue;
        }
        Shown.push_back(I);
    }

    // Where each field goes: the sub-item of the first column tagged with its number.
    int MaxTag = 9;
    for (const TListColumn& C : FColumns) MaxTag = std::max(MaxTag, C.Tag);
    // Filled once so that the row loop needs no column search. The extra last slot stays -1, and
    // so do tags that no column has.
    std::vector<int> SubOfTag(MaxTag + 2, -1);
    for (int Tag = 0; Tag <= MaxTag; ++Tag) SubOfTag[Tag] = SubItemIndexOfTag(Tag);
    const auto SubItemFor = [&](int Field) { return Field < int(SubOfTag.size()) ? SubOfTag[Field] : -1; };

    std::vector<TListItem> Items;
    Items.reserve(Shown.size() + 16);
    std::vector<TTextSpan> Spans;
    const int Columns = ColumnCount();
    for (const int Index : Shown) {
        QString Row = Source->Row(Index);
        // For "k=a.txt<tab>X<tab>12" this is 2, the caption is {2,5}, field 1 is {8,1} and the
        // text after the last tab starts at 10. Without "=" the row starts at 0.
        const qsizetype Base = Row.indexOf(u'=') + 1;  // where the rest starts in the row
        qsizetype Tab = Row.indexOf(u'\t', Base) - Base;
        if (Tab <= 0) continue;  // no tab, or an empty file name (a folder entry): no item
        TListItem Item;
        Item.Caption = {qint32(Base), qint32(Tab)};
        // The source row's number, which survives sorting and is how SortItems finds the owner's
        // sort keys.
        Item.Value = Index;
        Item.FirstSpan = qint32(Spans.size());
        Item.SubCount = Columns;  // as many (empty) sub-items as there are columns
        // New spans are {0,0} and read as empty text, so fields that are hidden or absent need no
        // further care. The pointer into the vector is taken after the resize, which may move its
        // memory.
        Spans.resize(Spans.size() + Columns);
        TTextSpan* Sub = Spans.data() + Item.FirstSpan;
        qsizetype Pos = Base + Tab + 1;  // the fields after the caption
        int N = 1;
        for (;;) {
            Tab = Row.indexOf(u'\t', Pos);
            if (Tab < 0) break;
            if (N <= 8 && (FShowColumns & ColumnOfField(N)) && SubItemFor(N) >= 0)
                Sub[SubItemFor(N)] = {qint32(Pos), qint32(Tab - Pos)};
            Pos = Tab + 1;
            ++N;
        }
        // The text after the last tab has no closing tab, so the loop leaves it here. It is shown
        // under the attributes flag, in the column tagged with the number reached.
        if ((FShowColumns & scAttributes) && SubItemFor(N) >= 0)
            Sub[SubItemFor(N)] = {qint32(Pos), qint32(Row.size() - Pos)};
        Item.Text = std::move(Row);  // a row of the caller's list stays shared, not copied
        Items.push_back(std::move(Item));
    }

    if (FShowFolders) {
        // The entry for going up exists only below the top level. It is added before sorting,
        // while the name index still matches the list.
        if (!LowerF.isEmpty()) AddFolderName(ParentFolder);
        // FolderNames is ordered by the locale with case ignored (equal names keep their order).
        std::vector<int> Order(FFolderNames.size());
        std::iota(Order.begin(), Order.end(), 0);
        TorvaSortByText(
            Order, [&](int K) { return QStringView(FFolderNames[K]); }, Qt::CaseInsensitive);
        QStringList Sorted;
        Sorted.reserve(FFolderNames.size());
        for (int K : Order) Sorted.push_back(FFolderNames[K]);
        FFolderNames.swap(Sorted);

        std::vector<TListItem> Folders;
        Folders.reserve(FFolderNames.size() + Items.size());
        for (const QString& Name : FFolderNames) {
            TListItem Folder;
            Folder.Text = Name;
            Folder.Caption = {0, qint32(Name.size())};
            // A folder keeps a SubCount of 0, so its sub-item cells read as empty and it needs no
            // spans.
            Folder.Value = FolderValue;
            Folders.push_back(std::move(Folder));
        }
        // Putting folders in front does not disturb the files' spans, since these are found by
        // FirstSpan and not by the item's position.
        std::move(Items.begin(), Items.end(), std::back_inserter(Folders));
        Items.swap(Folders);
    }

    // The model takes the items first, because the item size, sorting, icons and column widths
    // below are worked out from its contents.
    FModel->SetItems(std::move(Items), std::move(Spans));
    ApplyColumnsToViews();
    UpdateItemSize();

    FSortDescending = false;
    // The load sorts by the first column ascending, and the guard then sets both columns to -1. No
    // column counts as sorted afterwards, and the first click on any header sorts ascending.
    FSortColumn = FLastClickedColumn = 0;
    const auto NoGlyph = qScopeGuard([&] {
        FSortColumn = FLastClickedColumn = -1;
        FHeader->viewport()->update();
    });
    SortItems();
    if (FShowIcons) LoadIcons();
    if (FAutoSizeColumns && Count() > 0) ResizeColumns();
}

void TTorvaListView::Loaded() {
    // Columns that were set beforehand are kept; the defaults are built only when there are none.
    if (FColumns.isEmpty()) BuildColumns();
    if (FShowIcons) LoadIcons();
    SetMultiSelect(FMultiSelect);
}

void TTorvaListView::BuildColumns() {
    struct TDefault {
        const char* Caption;
        int Width;
        int Tag;
    };
    static const TDefault Defaults[] = {{QT_TR_NOOP("File Name"), 150, 0},       {QT_TR_NOOP("File Path"), 150, 1},
                                        {QT_TR_NOOP("File Date"), 120, 2},       {QT_TR_NOOP("File Size"), 100, 3},
                                        {QT_TR_NOOP("Compressed Size"), 100, 4}, {QT_TR_NOOP("Ratio"), 100, 5},
                                        {QT_TR_NOOP("Comment"), 100, 6},         {QT_TR_NOOP("CRC"), 100, 7},
                                        {QT_TR_NOOP("Encrypted"), 100, 8},       {QT_TR_NOOP("Attributes"), 50, 9}};
    QList<TListColumn> Columns;
    // The file name column is always made, as it holds the caption. The others depend on their
    // flag, and their tag is the field's number in a row.
    for (const TDefault& D : Defaults)
        if (D.Tag == 0 || (FShowColumns & ColumnOfField(D.Tag)))
            Columns.push_back(TListColumn{tr(D.Caption), D.Width, D.Tag, Qt::AlignLeft});
    SetColumns(Columns);
}

int TTorvaListView::SubItemIndexOfTag(int Tag) const {
    // Column 0 holds the caption, so the column at position 2 shows sub-item 1. The result -1
    // means either no such column or the caption column, and callers treat both as nowhere to
    // write. The first match wins.
    for (int I = 0; I < FColumns.size(); ++I)
        if (FColumns[I].Tag == Tag) return I - 1;
    return -1;
}

// ---- columns -----------------------------------------------------------------------------------

void TTorvaListView::AddColumn(const TListColumn& Column) {
    FColumns.push_back(Column);
    // The reset makes the header take up the new number of sections, so it has to come before the
    // widths are applied.
    FModel->ColumnsChanged();
    ApplyColumnsToViews();
}

void TTorvaListView::SetColumns(const QList<TListColumn>& Columns) {
    FColumns = Columns;
    FModel->ColumnsChanged();
    ApplyColumnsToViews();
}

void TTorvaListView::ClearColumns() { SetColumns({}); }

void TTorvaListView::SetColumnWidth(int Index, int Width) {
    if (Index < 0 || Index >= FColumns.size()) return;
    FColumns[Index].Width = Width;
    ApplyColumnsToViews();
}

void TTorvaListView::ApplyColumnsToViews() {
    // resizeSection emits sectionResized at once; the flag keeps that handler from writing the
    // widths back while they are being applied.
    FApplyingColumns = true;
    // Both counts bound the loop because they can differ: the model reports one column even when
    // FColumns is empty.
    for (int I = 0; I < FColumns.size() && I < FHeader->count(); ++I) FHeader->resizeSection(I, FColumns[I].Width);
    FApplyingColumns = false;
}

// ---- items -------------------------------------------------------------------------------------

int TTorvaListView::Count() const { return int(FModel->Items().size()); }

QString TTorvaListView::Caption(int Item) const {
    return Item >= 0 && Item < Count() ? FModel->CaptionOf(FModel->Items()[Item]).toString() : QString();
}

// An item out of range gives 0, which is also the value of the first source row, so a caller that
// must tell them apart has to check the position first.
qint32 TTorvaListView::Value(int Item) const { return Item >= 0 && Item < Count() ? FModel->Items()[Item].Value : 0; }

QString TTorvaListView::SubItem(int Item, int Index) const {
    if (Item < 0 || Item >= Count()) return {};
    return FModel->SubItemOf(FModel->Items()[Item], Index).toString();
}

int TTorvaListView::SubItemCount(int Item) const {
    return Item >= 0 && Item < Count() ? FModel->Items()[Item].SubCount : 0;
}

int TTorvaListView::ImageIndex(int Item) const {
    return Item >= 0 && Item < Count() ? FModel->Items()[Item].Image : -1;
}

int TTorvaListView::AddItem(const QString& Caption, qint32 Value, const QStringList& SubItems) {
    // The new item goes to the end with no image; sorting and icon loading are separate steps.
    return FModel->Append(Caption, Value, SubItems);
}

// Only the shown items go; the stored rows and the columns stay as they are.
void TTorvaListView::Clear() { FModel->SetItems({}, {}); }

// ---- selection and focus -----------------------------------------------------------------------

bool TTorvaListView::IsSelected(int Item) const {
    // Selection covers whole rows, so the cell in column 0 stands for the item.
    return Item >= 0 && Item < Count() && FSelection->isSelected(FModel->index(Item, 0));
}

void TTorvaListView::SetSelected(int Item, bool Selected) {
    if (Item < 0 || Item >= Count()) return;
    QItemSelectionModel::SelectionFlags Flags = QItemSelectionModel::Rows;
    if (!Selected)
        Flags |= QItemSelectionModel::Deselect;
    else if (FMultiSelect)
        Flags |= QItemSelectionModel::Select;
    else
        Flags |= QItemSelectionModel::ClearAndSelect;  // single selection: it replaces the other
    FSelection->select(FModel->index(Item, 0), Flags);
}

QList<int> TTorvaListView::SelectedItems() const {
    // Marking rows first gives ascending positions without duplicates, whatever order the
    // selection's ranges are in.
    std::vector<bool> Marked(Count(), false);
    for (const QItemSelectionRange& R : FSelection->selection())
        if (R.left() == 0)
            for (int Row = R.top(); Row <= R.bottom(); ++Row) Marked[Row] = true;
    QList<int> Result;
    for (int I = 0; I < int(Marked.size()); ++I)
        if (Marked[I]) Result.push_back(I);
    return Result;
}

// Builds the full list of selected items, so the cost grows with the number of items; avoid
// calling it in a loop.
int TTorvaListView::SelCount() const { return int(SelectedItems().size()); }

int TTorvaListView::Selected() const {
    const QList<int> Items = SelectedItems();
    // The topmost selected item in display order, which need not be the focused one.
    return Items.isEmpty() ? -1 : Items.first();
}

void TTorvaListView::ClearSelection() { FSelection->clearSelection(); }

void TTorvaListView::SelectAll() {
    if (Count() == 0) return;
    // In single selection only the first item is taken, since this mode allows no more than one.
    if (!FMultiSelect) {
        SetSelected(0, true);
        return;
    }
    // The range runs from the first to the last column, so it marks whole rows without the Rows
    // flag.
    FSelection->select(QItemSelection(FModel->index(0, 0), FModel->index(Count() - 1, FModel->columnCount() - 1)),
                       QItemSelectionModel::Select);
}

void TTorvaListView::InvertSelection() {
    if (Count() == 0) return;
    FSelection->select(QItemSelection(FModel->index(0, 0), FModel->index(Count() - 1, FModel->columnCount() - 1)),
                       QItemSelectionModel::Toggle);
}

int TTorvaListView::ItemFocused() const {
    const QModelIndex Current = FSelection->currentIndex();
    return Current.isValid() ? Current.row() : -1;
}

void TTorvaListView::SetItemFocused(int Item) {
    // A position out of range gives an invalid index, which clears the focus.
    const QModelIndex Index = Item >= 0 && Item < Count() ? FModel->index(Item, 0) : QModelIndex();
    // NoUpdate moves the focus alone and leaves the selection as it was.
    FSelection->setCurrentIndex(Index, QItemSelectionModel::NoUpdate);
}

void TTorvaListView::MakeVisible(int Item) {
    if (Item < 0 || Item >= Count()) return;
    ActiveView()->scrollTo(FModel->index(Item, 0), QAbstractItemView::EnsureVisible);
}

// ---- sorting -----------------------------------------------------------------------------------

void TTorvaListView::ColClick(int Column) {
    emit ColumnClick(Column);
    const int Old = FSortColumn;
    FSortColumn = Column;
    // A click on the column clicked last turns the direction round; another column starts
    // ascending. Clicking 2, 2, 5 sorts ascending, descending, ascending.
    FSortDescending = Column == FLastClickedColumn ? !FSortDescending : false;
    FLastClickedColumn = Column;
    // A guard is used so that the header is repainted even when SortItems throws on a bad CRC
    // cell.
    const auto Repaint = qScopeGuard([&] {
        if (Old >= 0 && Old != Column) FHeader->RepaintSection(Old);  // drawn again without the glyph
        FHeader->RepaintSection(Column);
    });
    SortItems();
}

void TTorvaListView::SetFieldSortKeys(int Tag, std::vector<double> Keys) {
    // Keys are indexed by source row number and are used from the next sort on. An empty vector
    // removes them, and the column goes back to sorting by its text or kind.
    if (Keys.empty())
        FFieldSortKeys.remove(Tag);
    else
        FFieldSortKeys.insert(Tag, std::move(Keys));
}

void TTorvaListView::HeaderClicked(int Column) {
    // Exceptions must not travel through Qt's signal delivery, so they are caught here. Code that
    // calls ColClick directly receives them itself.
    try {
        ColClick(Column);
    } catch (const std::exception& E) {
        const QString Message = QString::fromUtf8(E.what());
        // The message box is only for a list whose owner does not listen to the signal, so an
        // error is reported once.
        if (isSignalConnected(QMetaMethod::fromSignal(&TTorvaListView::ErrorRaised)))
            emit ErrorRaised(Message);
        else
            QMessageBox::critical(window(), QApplication::applicationDisplayName(), Message);
    }
}

void TTorvaListView::SortItems() {
    const std::vector<TListItem>& Items = FModel->Items();
    const int N = int(Items.size());
    std::vector<int> Folders, Files;
    // Folders and files are sorted apart and joined with folders first, in both directions. The
    // vectors hold item positions, and the items stay put until Reorder.
    for (int K = 0; K < N; ++K) (Items[K].Value == FolderValue ? Folders : Files).push_back(K);

    const bool Descending = FSortDescending;
    // Sorts the positions in Order by Keys (indexed by item position), stable, reversed when
    // descending.
    const auto SortBy = [Descending](std::vector<int>& Order, const auto& Less) {
        // Descending swaps the arguments instead of reversing the result, so equal items keep
        // their order in both directions.
        if (Descending)
            std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) { return Less(B, A); });
        else
            std::stable_sort(Order.begin(), Order.end(), Less);
    };
    const auto SortByText = [&](std::vector<int>& Order, const auto& TextOf) {
        TorvaSortByText(Order, TextOf, Qt::CaseSensitive, Descending);
    };

    // Folder items: by caption around "..", which keeps its place, when sorting by the first
    // column; in their order otherwise.
    if (FSortColumn == 0 && Folders.size() > 1) {
        std::vector<int> Movable;
        for (int K : Folders)
            if (FModel->CaptionOf(Items[K]) != ParentFolder) Movable.push_back(K);
        SortByText(Movable, [&](int K) { return FModel->CaptionOf(Items[K]); });
        // The sorted names fill the places between, skipping the parent entry: from "..", "b", "a"
        // the movable ones become "a", "b" and the result is "..", "a", "b".
        size_t Next = 0;
        for (int& K : Folders)
            if (FModel->CaptionOf(Items[K]) != ParentFolder) K = Movable[Next++];
    }

    // File items by the sort column's kind.
    if (FSortColumn == 0) {
        SortByText(Files, [&](int K) { return FModel->CaptionOf(Items[K]); });
    } else if (FSortColumn > 0 && FSortColumn < FColumns.size()) {
        const int Sub = FSortColumn - 1;
        const int Tag = FColumns[FSortColumn].Tag;
        const auto TextOf = [&](int K) { return FModel->SubItemOf(Items[K], Sub); };
        // Keys from the owner take precedence over the rules by tag below, whatever the column
        // shows.
        const auto Given = FFieldSortKeys.constFind(Tag);
        if (Given != FFieldSortKeys.constEnd()) {
            // The owner's numbers, by row position; a row without one sorts first.
            const std::vector<double>& ByRow = *Given;
            // Sized for every item so that it can be indexed by position; only the slots of file
            // items are filled and read.
            std::vector<double> Keys(N);
            for (int K : Files) {
                const qint32 Row = Items[K].Value;
                Keys[K] = Row >= 0 && size_t(Row) < ByRow.size() ? ByRow[size_t(Row)] : -HUGE_VAL;
            }
            SortBy(Files, [&](int A, int B) { return Keys[A] < Keys[B]; });
        } else if (Tag == 3 || Tag == 4 || Tag == 5) {
            // These cells are compared as numbers, so 9 comes before 10, where text order would
            // put "10" first. The cells are converted once and not in each comparison.
            std::vector<double> Keys(N);
            for (int K : Files) Keys[K] = NumberOfCell(TextOf(K));
            SortBy(Files, [&](int A, int B) { return Keys[A] < Keys[B]; });
        } else if (Tag == 7) {
            std::vector<quint32> Keys(N);
            for (int K : Files) Keys[K] = CrcOfCell(TextOf(K));  // a bad cell stops before any move
            SortBy(Files, [&](int A, int B) { return Keys[A] < Keys[B]; });
        } else {
            SortByText(Files, TextOf);
        }
    }

    std::vector<int> Order;
    Order.reserve(N);
    Order.insert(Order.end(), Folders.begin(), Folders.end());
    Order.insert(Order.end(), Files.begin(), Files.end());
    bool Identity = true;
    // An unchanged order skips Reorder, which saves the views a new layout.
    for (int K = 0; K < N && Identity; ++K) Identity = Order[K] == K;
    if (!Identity) FModel->Reorder(Order);
}

// ---- images ------------------------------------------------------------------------------------

void TTorvaListView::SetLargeImages(TImageList* List) {
    // Only the pointer is kept, and the destructor does not delete it. The list is filled by
    // LoadIcons.
    FLargeImages = List;
    FModel->ImagesChanged();
}

void TTorvaListView::SetSmallImages(TImageList* List) {
    FSmallImages = List;
    FModel->ImagesChanged();
}

void TTorvaListView::LoadIcons() {
    // Both lists must be set, although only the one for the current style is filled.
    if (!FLargeImages || !FSmallImages) return;
    const bool Large = FViewStyle == vsIcon;
    TImageList* List = Large ? FLargeImages : FSmallImages;
    FActiveImages = List;
    // The list is emptied and filled anew, so images put there by others are lost and old indexes
    // no longer hold until they are assigned below.
    List->Clear();
    List->SetImageSize(Large ? QSize(32, 32) : QSize(16, 16));
    // Has to be added first: folder items use index 0 without asking for it.
    List->AddBitmap(Large ? FLargeFolderBitmap : FSmallFolderBitmap, Qt::white);  // image 0
    for (TListItem& Item : FModel->MutableItems())
        Item.Image =
            Item.Value == FolderValue ? 0 : List->AddIcon(GetFileIcon(FModel->CaptionOf(Item).toString(), !Large));
    // The items were changed directly, without a signal from the model, so the views are told
    // here.
    FModel->ImagesChanged();
}

void TTorvaListView::ClearIcons() {
    for (TListItem& Item : FModel->MutableItems()) Item.Image = -1;
    FModel->ImagesChanged();
}

QIcon TTorvaListView::GetFileIcon(const QString& Name, bool Small) {
    // The type of a name is looked up once per key, its icon once per MIME type and size.
    static QHash<QString, QString> MimeOfKey;
    static QHash<QString, QIcon> IconOfMime[2];
    // The caches are static and so shared by all lists; they are never emptied here.
    const QString Key = TypeKey(Name);
    auto M = MimeOfKey.find(Key);
    if (M == MimeOfKey.end()) {
        static const QMimeDatabase Db;
        // Matches by name only, so the file need not exist and is not opened.
        M = MimeOfKey.insert(Key, Db.mimeTypeForFile(Name, QMimeDatabase::MatchExtension).name());
    }
    QHash<QString, QIcon>& Icons = IconOfMime[Small ? 0 : 1];
    auto I = Icons.find(M.value());
    if (I == Icons.end()) {
        static const QMimeDatabase Db;
        const QMimeType Type = Db.mimeTypeForName(M.value());
        const int Size = Small ? 16 : 32;
        // Tried from the most to the least specific: the type's own icon, its generic one, plain
        // text, and last the icon from GenericFileIcon.
        QIcon Icon = QIcon::fromTheme(Type.iconName());
        if (Icon.isNull()) Icon = QIcon::fromTheme(Type.genericIconName());
        if (Icon.isNull()) Icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        if (Icon.isNull() || Icon.pixmap(Size).isNull()) Icon = GenericFileIcon(Size);
        // Only the pixmap of the wanted size is stored, so later uses do not go back to the theme.
        // That is why small and large icons have separate caches.
        I = Icons.insert(M.value(), QIcon(Icon.pixmap(Size)));
    }
    return I.value();
}

// ---- layout ------------------------------------------------------------------------------------

void TTorvaListView::ResizeColumns() {
    const QFontMetrics Metrics(FReportView->font());
    const int Margin = 2 * Metrics.horizontalAdvance(u'W');  // one "W" before and after the text
    const int Glyph = FShowSortGlyph ? FUpGlyph.width() + 4 : 0;
    const int Columns = ColumnCount();
    std::vector<int> Width(Columns);
    // Starts from the present width, so columns grow to fit and never shrink. With a margin of 20,
    // a glyph share of 12 and a caption of 60 pixels a column needs 92, and one of 100 stays at
    // 100.
    for (int C = 0; C < Columns; ++C)
        Width[C] = std::max(FColumns[C].Width, Metrics.horizontalAdvance(FColumns[C].Caption) + Margin + Glyph);
    for (const TListItem& Item : FModel->Items()) {
        for (int C = 0; C < Columns; ++C) {
            // A folder has no sub-items, so beyond the first column it asks only for the glyph's
            // room.
            const bool Present = C == 0 || C - 1 < Item.SubCount;
            const QStringView Text = C == 0 ? FModel->CaptionOf(Item) : FModel->SubItemOf(Item, C - 1);
            const int W = (Present ? Metrics.horizontalAdvance(Text.toString()) + Margin : 0) + Glyph;
            Width[C] = std::max(Width[C], W);
        }
    }
    if (!FAutoSizeColumns) return;
    for (int C = 0; C < Columns; ++C) FColumns[C].Width = Width[C];
    ApplyColumnsToViews();
}

// ---- events ------------------------------------------------------------------------------------

bool TTorvaListView::eventFilter(QObject* Watched, QEvent* Event) {
    const bool IsView = Watched == FIconView || Watched == FReportView;
    if (IsView && Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        // Key events arrive accepted. Clearing the flag first makes it show whether a receiver of
        // the signal took the key, which works only if the receiver runs directly within the emit.
        Key->setAccepted(false);
        emit KeyPress(Key);
        if (Key->isAccepted()) return true;  // swallowed by the owner
        // Puts back the usual state before the view handles the key itself.
        Key->setAccepted(true);
        return false;
    }
    if (!IsView && Event->type() == QEvent::MouseButtonDblClick &&
        (Watched == FIconView->viewport() || Watched == FReportView->viewport())) {
        // A double click on no item still is the list's double click; on an item the view's
        // doubleClicked signal reports it once the view has handled the click.
        auto* View = Watched == FIconView->viewport() ? static_cast<QAbstractItemView*>(FIconView) : FReportView;
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        // The position is relative to the viewport, which is what indexAt expects. The event still
        // goes on to the view afterwards.
        if (!View->indexAt(Mouse->position().toPoint()).isValid()) emit DblClick();
    }
    return QWidget::eventFilter(Watched, Event);
}
