// The colours of the windows come from the palette: under a dark palette the filter and find
// bar, its captions and the test window's summary are made from it and read well, and a
// change of palette while the window is open reaches the bar.
#include "AppTestSupport.h"

#include "ThemeColours.h"
#include "Unit2.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

QPalette DarkPalette() {
    QPalette Dark;
    Dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    Dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    Dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    Dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    Dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    Dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    Dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    Dark.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xc9));
    Dark.setColor(QPalette::HighlightedText, Qt::white);
    return Dark;
}

// Sets the application's palette for as long as it lives.
struct TPaletteInUse {
    explicit TPaletteInUse(const QPalette& Palette) : Saved(QApplication::palette()) {
        QApplication::setPalette(Palette);
    }
    ~TPaletteInUse() { QApplication::setPalette(Saved); }
    QPalette Saved;
};

class Theme : public AppTest {
protected:
    QColor BarColour() const { return Form->Panel2->palette().color(QPalette::Window); }
    QColor CaptionColour(QLabel* Label) const { return Label->palette().color(QPalette::WindowText); }

    // The summary colour of the test of the open archive.
    QColor SummaryColour() {
        QColor Colour;
        QTimer Poll;
        Poll.setInterval(0);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Window = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (!Window || Window->Testing() || !Window->StaticText1->isVisible()) return;
            Colour = Window->StaticText1->palette().color(QPalette::WindowText);
            Poll.stop();
            Window->Button1->click();
        });
        Poll.start();
        Form->TestZipIntegrity1->trigger();
        return Colour;
    }
};

TEST_F(Theme, TheBarAndItsCaptionsFollowThePalette) {
    const QColor LightBar = BarColour();
    EXPECT_GE(ContrastRatio(CaptionColour(Form->Label1), LightBar), 4.5);
    EXPECT_EQ(CaptionColour(Form->Label1), Form->palette().color(QPalette::Window));  // the light captions

    {
        const TPaletteInUse Dark(DarkPalette());
        QApplication::processEvents();
        // The open window follows the change of palette.
        const TWorkspaceColours Expected = WorkspaceColours(Form->palette());
        EXPECT_EQ(Form->palette().color(QPalette::Window), QColor(0x2b, 0x2b, 0x2b));
        EXPECT_EQ(BarColour(), Expected.Background);
        EXPECT_NE(BarColour(), LightBar);
        for (QLabel* Label : {Form->Label1, Form->Label2}) {
            EXPECT_EQ(CaptionColour(Label), QColor(0xee, 0xee, 0xee));
            EXPECT_GE(ContrastRatio(CaptionColour(Label), BarColour()), 4.5);
        }
        // The bar's buttons and fields keep the palette's own colours.
        EXPECT_EQ(Form->Button1->palette().color(QPalette::ButtonText), QColor(0xee, 0xee, 0xee));
        EXPECT_EQ(Form->Edit1->palette().color(QPalette::Base), QColor(0x1e, 0x1e, 0x1e));

        // A window made under the dark palette has the same.
        Form.reset();
        auto Scripted = std::make_unique<TScriptedInteraction>();
        Script = Scripted.get();
        Form = std::make_unique<TForm1>(std::move(Scripted));
        EXPECT_EQ(BarColour(), Expected.Background);
    }
    QApplication::processEvents();
    EXPECT_EQ(BarColour(), LightBar);
}

TEST_F(Theme, TheTestSummaryReadsOnADarkWindow) {
    WriteFile(QStringLiteral("src/a.txt"), "a");
    Open(ZipTree(QStringLiteral("src"), QStringLiteral("a.zip")));
    EXPECT_EQ(SummaryColour(), QColor(0x00, 0x80, 0x80));  // teal on a light window
    const TPaletteInUse Dark(DarkPalette());
    const QColor OnDark = SummaryColour();
    EXPECT_NE(OnDark, QColor(0x00, 0x80, 0x80));
    EXPECT_GE(ContrastRatio(OnDark, QColor(0x2b, 0x2b, 0x2b)), 4.5);
    EXPECT_GT(OnDark.green(), OnDark.red());  // still teal
    EXPECT_EQ(OnDark, SuccessColour(QColor(0x2b, 0x2b, 0x2b)));
}

TEST(ThemeColours, ColoursThatDoNotReadAreMadeLighterOrDarker) {
    const struct {
        QColor Wanted, Background;
        bool Kept;
    } Cases[] = {
        {QColor(0x00, 0x80, 0x80), QColor(0xef, 0xef, 0xef), true},   // teal on a light window
        {QColor(0xff, 0x00, 0x00), QColor(0xef, 0xef, 0xef), true},   // red on a light window
        {QColor(0x00, 0x80, 0x80), QColor(0x2b, 0x2b, 0x2b), false},  // teal on a dark one
        {QColor(0xff, 0xff, 0x80), QColor(0xff, 0xff, 0xff), false},  // pale yellow on white
    };
    for (const auto& Case : Cases) {
        const QColor Shown = ReadableOn(Case.Wanted, Case.Background);
        EXPECT_EQ(Shown == Case.Wanted, Case.Kept) << Case.Wanted.name().toStdString();
        EXPECT_GE(ContrastRatio(Shown, Case.Background), Case.Kept ? 3.0 : 4.5) << Case.Wanted.name().toStdString();
    }
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::white), 1.0);
}

}  // namespace
