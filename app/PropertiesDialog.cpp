/*
 * Lays out the facts of one archive as a form of captions and values, filled once in the
 * constructor and not refreshed afterwards. Small helpers turn counts, times and lists into text
 * in the user's locale, and AddRow makes a label whose object name is built from the row's name.
 * Value looks a label up by that same name, so the two must keep one naming scheme.
 */
#include "PropertiesDialog.h"

#include "NameCodec.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Bytes(quint64 Count) {
    const QLocale Locale;
    QString Text = TPropertiesDialog::tr("%1 bytes").arg(Locale.toString(Count));
    if (Count >= 1024) Text += QStringLiteral(" (%1)").arg(Locale.formattedDataSize(qint64(Count)));
    return Text;
}

// Splits the value into calendar parts and rebuilds it as a QDateTime for the locale's short
// format. The milliseconds are dropped.
QString When(TDateTime Value) {
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    const QDateTime Time(QDate(Year, Month, Day), QTime(Hour, Minute, Second));
    return QLocale().toString(Time, QLocale::ShortFormat);
}

// Joins the pairs in the order given: Store with 1 and Deflate with 3 become "Store (1 entry),
// Deflate (3 entries)". Name and count go into one arg call, so a "%2" within a name is not
// replaced by the count.
QString Counted(const std::vector<std::pair<std::string, uint64_t>>& List) {
    QStringList Parts;
    for (const auto& [Name, Count] : List)
        Parts << (Count == 1 ? TPropertiesDialog::tr("%1 (1 entry)").arg(QString::fromStdString(Name))
                             : TPropertiesDialog::tr("%1 (%2 entries)")
                                   .arg(QString::fromStdString(Name), QLocale().toString(quint64(Count))));
    return Parts.join(QStringLiteral(", "));
}

}  // namespace

TPropertiesDialog::TPropertiesDialog(QWidget* Owner, const ops::TArchiveFacts& F) : QDialog(Owner) {
    setObjectName(QStringLiteral("PropertiesDialog"));
    // The title takes only what follows the last slash: "/home/a/b.zip" gives "b.zip".
    setWindowTitle(tr("Properties of %1").arg(QString::fromStdString(F.FileName).section(u'/', -1)));
    auto* Layout = new QVBoxLayout(this);
    // Must exist before the first AddRow, which adds to it.
    FForm = new QFormLayout;
    FForm->setLabelAlignment(Qt::AlignRight);
    // The values take the room beside their captions, in every style (some keep fields at
    // their size hint) and language (longer captions).
    FForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    Layout->addLayout(FForm);

    const QLocale Locale;
    AddRow(QStringLiteral("File"), tr("File:"), QString::fromStdString(F.FileName));
    QString Size = Bytes(quint64(F.FileSize));
    if (F.Parts > 1) Size += tr(", in %1 parts (a split archive, read as one)").arg(F.Parts);
    AddRow(QStringLiteral("Size"), tr("Size:"), Size);
    const QString Files = F.Files == 1 ? tr("1 file") : tr("%1 files").arg(Locale.toString(quint64(F.Files)));
    const QString Folders = F.Folders == 1 ? tr("1 folder") : tr("%1 folders").arg(Locale.toString(quint64(F.Folders)));
    AddRow(QStringLiteral("Entries"), tr("Entries:"),
           tr("%1 (%2, %3)").arg(Locale.toString(quint64(F.Entries)), Files, Folders));
    AddRow(QStringLiteral("Unpacked"), tr("Unpacked:"), Bytes(F.Unpacked));
    AddRow(QStringLiteral("Packed"), tr("Packed:"), Bytes(F.Packed));
    AddRow(QStringLiteral("Ratio"), tr("Ratio:"), tr("%1% saved").arg(F.Ratio));
    AddRow(QStringLiteral("Methods"), tr("Methods:"), F.Methods.empty() ? tr("none") : Counted(F.Methods));
    QStringList Kinds;
    for (const std::string& Kind : F.Encryptions) Kinds << QString::fromStdString(Kind);
    AddRow(QStringLiteral("Encryption"), tr("Encryption:"),
           F.Encrypted == 0
               ? tr("none")
               : (F.Encrypted == 1 ? tr("1 entry encrypted")
                                   : tr("%1 entries encrypted").arg(Locale.toString(quint64(F.Encrypted)))) +
                     QStringLiteral(" (") + Kinds.join(QStringLiteral(", ")) + u')');
    AddRow(QStringLiteral("Zip64"), tr("Zip64:"), F.Zip64 ? tr("yes") : tr("no"));
    QString Front = F.DataInFront == 0 ? tr("none") : Bytes(quint64(F.DataInFront));
    if (F.OffsetShift != 0)
        Front += tr("; the stored offsets do not count %1 of them").arg(Locale.toString(qint64(F.OffsetShift)));
    AddRow(QStringLiteral("DataInFront"), tr("Data in front:"), Front);
    AddRow(QStringLiteral("Writers"), tr("Written by:"), F.Writers.empty() ? tr("unknown") : Counted(F.Writers));
    AddRow(QStringLiteral("Oldest"), tr("Oldest entry:"),
           F.Oldest ? tr("%1, %2").arg(When(*F.Oldest), DecodeName(F.OldestName)) : tr("none"));
    AddRow(QStringLiteral("Newest"), tr("Newest entry:"),
           F.Newest ? tr("%1, %2").arg(When(*F.Newest), DecodeName(F.NewestName)) : tr("none"));
    if (F.Comment.empty()) {
        AddRow(QStringLiteral("Comment"), tr("Comment:"), tr("none"));
    } else {
        // A comment may run over many lines, so it gets a read-only box of limited height that
        // scrolls, in place of a label. Value("Comment") looks for a QLabel and so returns nullptr
        // while this box is shown.
        auto* Comment = new QPlainTextEdit(DecodeName(F.Comment), this);
        Comment->setObjectName(QStringLiteral("CommentValue"));
        Comment->setReadOnly(true);
        Comment->setAccessibleName(tr("Comment"));
        Comment->setAccessibleDescription(tr("The archive's comment"));
        Comment->setMaximumHeight(90);
        FForm->addRow(tr("Comment:"), Comment);
    }

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected, not accepted.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
    // Wide enough for a path and a list of methods on one line each.
    setMinimumWidth(std::max(480, fontMetrics().averageCharWidth() * 64));
    // Wrapped labels make the height depend on the width, so the height is asked for at the
    // minimum width. heightForWidth gives -1 when the layout has no such dependence, and the size
    // hint serves then.
    resize(minimumWidth(), heightForWidth(minimumWidth()) > 0 ? heightForWidth(minimumWidth()) : sizeHint().height());
}

void TPropertiesDialog::AddRow(const QString& Name, const QString& Caption, const QString& Text) {
    auto* Label = new QLabel(Text, this);
    Label->setObjectName(Name + QStringLiteral("Value"));
    Label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Label->setWordWrap(true);
    // A screen reader says the value with what it is ("Size").
    Label->setAccessibleDescription(QString(Caption).remove(u':').trimmed());
    FForm->addRow(Caption, Label);
}

QLabel* TPropertiesDialog::Value(const QString& Name) const {
    return findChild<QLabel*>(Name + QStringLiteral("Value"));
}
