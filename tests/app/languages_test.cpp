// The windows in the languages Torva has: the system's locale chooses the translation (and
// Qt's own), every text is translated, each menu and window gives every access key once, and
// no caption is cut.
#include "AppTestSupport.h"

#include "EngineTexts.h"
#include "TorvaHeaderView.h"
#include "Translations.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <map>

namespace {

const QStringList Languages = {QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es")};

// The access key of a caption ("" for none), in lower case.
QString AccessKey(const QString& Caption) {
    for (qsizetype i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != u'&') continue;
        if (Caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return Caption.mid(i + 1, 1).toLower();
    }
    return QString();
}

// The captions among Captions that share an access key with an earlier one.
QStringList Repeated(const QStringList& Captions) {
    std::map<QString, QString> Seen;
    QStringList Found;
    for (const QString& Caption : Captions) {
        const QString Key = AccessKey(Caption);
        if (Key.isEmpty()) continue;
        const auto [It, New] = Seen.emplace(Key, Caption);
        if (!New) Found << It->second + QStringLiteral(" / ") + Caption;
    }
    return Found;
}

QStringList CaptionsOf(const QMenu* Menu) {
    QStringList Captions;
    for (const QAction* Action : Menu->actions())
        if (!Action->isSeparator()) Captions << Action->text();
    return Captions;
}

// The buttons and labels of Window whose caption does not fit their width.
QStringList Cut(QWidget* Window) {
    QStringList Found;
    for (QWidget* Widget : Window->findChildren<QWidget*>()) {
        QString Caption;
        if (auto* Button = qobject_cast<QAbstractButton*>(Widget))
            Caption = Button->text();
        else if (auto* Label = qobject_cast<QLabel*>(Widget))
            Caption = Label->text();
        Caption.remove(u'&');
        if (Caption.trimmed().isEmpty() || !Widget->isVisibleTo(Window) || Caption.contains(u'\n')) continue;
        // A button needs room for its frame around the caption.
        const int Needed =
            Widget->fontMetrics().horizontalAdvance(Caption) + (qobject_cast<QAbstractButton*>(Widget) ? 8 : 0);
        if (Needed > Widget->width())
            Found << QStringLiteral("%1: %2 (%3 of %4)")
                         .arg(Widget->objectName(), Caption)
                         .arg(Widget->width())
                         .arg(Needed);
    }
    return Found;
}

class Languages_ : public AppTest {
protected:
    // A new main window made while Language's translation is installed.
    void MakeForm() {
        Form.reset();
        auto Scripted = std::make_unique<TScriptedInteraction>();
        Script = Scripted.get();
        Form = std::make_unique<TForm1>(std::move(Scripted));
    }
};

TEST_F(Languages_, TheLocaleChoosesTheTranslationAndEnglishNeedsNone) {
    const struct {
        const char* Locale;
        const char* Installed;
    } Cases[] = {{"de_DE", "de"}, {"de_AT", "de"}, {"fr_CA", "fr"}, {"es_MX", "es"},
                 {"en_US", ""},   {"C", ""},       {"pt_BR", ""}};
    for (const auto& Case : Cases) {
        const TTranslations Translations{QLocale(QLatin1String(Case.Locale))};
        EXPECT_EQ(Translations.Language(), QLatin1String(Case.Installed)) << Case.Locale;
    }
    {
        const TTranslations German{QLocale(QStringLiteral("de_DE"))};
        MakeForm();
        EXPECT_EQ(Form->File1->title(), QStringLiteral("&Datei"));
        EXPECT_EQ(Form->TorvaListView1->Header()->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Dateiname"));
        EXPECT_EQ(Form->ToolButton1->accessibleName(), QStringLiteral("Neu"));
        // The shortcuts stay the same keys, whatever Qt calls them in German ("Strg+N", "Entf").
        EXPECT_EQ(Form->NewZipArchive1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        EXPECT_EQ(Form->ExtractAllFiles1->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
        EXPECT_EQ(Form->DeleteSelectedFilesfrpmZip1->shortcut(), QKeySequence(Qt::Key_Delete));
        EXPECT_EQ(Form->UpOneFolder1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
        // Qt's own texts (standard buttons, file dialogs) come along when they are installed.
        if (German.QtTranslated())
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        // The engine's fixed messages are translated; one with a name in it stays as it is.
        EXPECT_EQ(EngineText("Not a ZIP archive"), QStringLiteral("Kein ZIP-Archiv"));
        EXPECT_EQ(EngineText("Cannot process this file: a.txt "), QStringLiteral("Cannot process this file: a.txt "));
        EXPECT_EQ(TForm2::SummaryText({1, 1, 0}, 1, false),
                  QStringLiteral("1 Fehler in dieser ZIP-Datei gefunden "
                                 "(1 geprüft, 1 fehlerhaft, 0 übersprungen)."));
    }
    MakeForm();  // the translation removed: English again
    EXPECT_EQ(Form->File1->title(), QStringLiteral("&File"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Torva Demo Application"));
}

// In English the summaries are torva-cli's texts, word for word.
TEST_F(Languages_, TheEnglishSummariesAreTheCommandLineOnes) {
    const ops::TTestCounts Cases[] = {{3, 0, 0}, {3, 1, 0}, {2, 1, 1}, {1, 0, 1}, {0, 0, 0}};
    for (const ops::TTestCounts& Counts : Cases) {
        const int Done = Counts.Checked + Counts.Skipped;
        EXPECT_EQ(TForm2::SummaryText(Counts, Done, false).toStdString(), ops::TestSummary(Counts));
        EXPECT_EQ(TForm2::SummaryText(Counts, Done + 2, true).toStdString(), ops::StoppedTestSummary(Counts, Done + 2));
    }
    for (const TCheckVerdict Verdict : {cvPassed, cvFailed, cvSkipped})
        EXPECT_EQ(TForm2::VerdictText(Verdict).toStdString(), ops::VerdictLabel(Verdict));
}

// Every text of every language is translated: a translation file with an unfinished or empty
// entry is a window that speaks two languages.
TEST_F(Languages_, EveryTextIsTranslated) {
    QStringList Files;
    QDirIterator It(QStringLiteral(TORVA_SOURCE_DIR "/resources/translations"), {QStringLiteral("*.ts")});
    while (It.hasNext()) Files << It.next();
    EXPECT_GE(Files.size(), Languages.size());
    for (const QString& Path : Files) {
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
        QXmlStreamReader Xml(&File);
        int Messages = 0;
        QStringList Untranslated;
        QString Source;
        while (!Xml.atEnd()) {
            if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (Xml.name() == u"source") Source = Xml.readElementText();
            if (Xml.name() != u"translation") continue;
            ++Messages;
            const bool Unfinished = Xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            const QString Text = Xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (Unfinished || Text.trimmed().isEmpty()) Untranslated << Source;
        }
        EXPECT_FALSE(Xml.hasError()) << Path.toStdString() << ": " << Xml.errorString().toStdString();
        EXPECT_GT(Messages, 200) << Path.toStdString();
        EXPECT_EQ(Untranslated.join(u'\n').toStdString(), "") << Path.toStdString();
    }
}

// In every language each menu gives an access key once, and so does the window itself (menu
// titles, toolbar buttons, the bar's labels) and each dialog; no caption is cut.
TEST_F(Languages_, AccessKeysAreUniqueAndNoCaptionIsCut) {
    for (const QString& Language : Languages) {
        const TTranslations Translations{QLocale(Language)};
        ASSERT_EQ(Translations.Language(), Language);
        MakeForm();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        const std::string In = " in " + Language.toStdString();
        for (const QMenu* Menu : Form->findChildren<QMenu*>())
            EXPECT_EQ(Repeated(CaptionsOf(Menu)).join(u'\n').toStdString(), "")
                << Menu->objectName().toStdString() << In;
        QStringList Window;
        for (const QAction* Menu : Form->MainMenu1->actions()) Window << Menu->text();
        for (const QToolButton* Button : Form->ToolBar1->findChildren<QToolButton*>()) Window << Button->text();
        Window << Form->Label1->text() << Form->Label2->text();
        EXPECT_EQ(Repeated(Window).join(u'\n').toStdString(), "") << In;
        EXPECT_EQ(Cut(Form.get()).join(u'\n').toStdString(), "") << In;

        TForm3 Find(Form.get());
        Find.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Find));
        EXPECT_EQ(Repeated({Find.Label1->text(), Find.Button1->text(), Find.Button2->text()}).join(u'\n').toStdString(),
                  "")
            << In;
        EXPECT_EQ(Cut(&Find).join(u'\n').toStdString(), "") << In;

        TForm2 Test(Form.get());
        Test.Button2->show();
        Test.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Test));
        EXPECT_EQ(Repeated({Test.Button1->text(), Test.Button2->text()}).join(u'\n').toStdString(), "") << In;
        EXPECT_EQ(Cut(&Test).join(u'\n').toStdString(), "") << In;
    }
}

}  // namespace
