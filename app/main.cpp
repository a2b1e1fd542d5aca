// The torva program: the main window, optionally opening the archive named on the command line.
#include "Unit1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Torva"));
    QApplication::setApplicationName(QStringLiteral("torva"));
    QApplication::setApplicationVersion(QStringLiteral(TORVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("torva"));
    QIcon AppIcon = QIcon::fromTheme(QStringLiteral("torva"));
    if (AppIcon.isNull()) {
        AppIcon.addFile(QStringLiteral(":/icons/torva-64.png"));
        AppIcon.addFile(QStringLiteral(":/icons/torva-128.png"));
    }
    QApplication::setWindowIcon(AppIcon);

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QStringLiteral("Browse, test and edit ZIP archives."));
    Parser.addHelpOption();
    Parser.addVersionOption();
    Parser.addPositionalArgument(QStringLiteral("archive"), QStringLiteral("The ZIP archive to open."), QStringLiteral("[archive]"));
    Parser.process(App);

    TForm1 Window;
    Window.show();
    const QStringList Arguments = Parser.positionalArguments();
    if (!Arguments.isEmpty()) {
        const QString Path = QFileInfo(Arguments.first()).absoluteFilePath();
        Window.RunCommand([&] { Window.OpenArchive(Path); });
    }
    return App.exec();
}
