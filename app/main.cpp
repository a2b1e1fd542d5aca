// The torva program: one main window per archive named on the command line, or, with
// --extract-here, each archive extracted beside itself without a window.
#include "ArchiveWindows.h"
#include "ExtractHere.h"
#include "QtInteraction.h"
#include "Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// --help and --version are answered without a display, so they work on a console too, and
// so does --extract-here when there is no display (it then reports on standard error only).
bool HasOption(int argc, char** argv, std::initializer_list<const char*> Options) {
    for (int i = 1; i < argc; ++i) {
        // Behind "--" even a word like --help is a file name, and the parser reads it so too.
        if (std::strcmp(argv[i], "--") == 0) break;
        for (const char* Option : Options)
            if (std::strcmp(argv[i], Option) == 0) return true;
    }
    return false;
}

bool HasDisplay() {
    // A variable that is set but empty counts as missing. QT_QPA_PLATFORM is enough by itself,
    // since a platform such as offscreen needs no display server.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void SetWindowIcon() {
    QIcon AppIcon = QIcon::fromTheme(QStringLiteral("torva"));
    // The theme gives a null icon when it has none of that name; the program's own resources then
    // supply two sizes.
    if (AppIcon.isNull()) {
        AppIcon.addFile(QStringLiteral(":/icons/torva-64.png"));
        AppIcon.addFile(QStringLiteral(":/icons/torva-128.png"));
    }
    QApplication::setWindowIcon(AppIcon);
}

}  // namespace

int main(int argc, char** argv) {
    const bool Console = HasOption(argc, argv, {"-h", "--help", "--help-all", "-v", "--version"}) ||
                         (HasOption(argc, argv, {"--extract-here"}) && !HasDisplay());
    std::unique_ptr<QCoreApplication> App(Console ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    QCoreApplication::setOrganizationName(QStringLiteral("Torva"));
    QCoreApplication::setApplicationName(QStringLiteral("torva"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TORVA_VERSION));
    // The window and its messages speak the system's language when Torva has it.
    const TTranslations Translations;

    QCommandLineParser Parser;
    Parser.setApplicationDescription(QCoreApplication::translate("main", "Browse, test and edit ZIP archives."));
    Parser.addHelpOption();
    Parser.addVersionOption();
    const QCommandLineOption ExtractHereOption(
        QStringLiteral("extract-here"),
        QCoreApplication::translate(
            "main",
            "Extract each archive beside it, and open no window: an archive that holds one folder or one file "
            "puts it directly there, any other goes into a new folder named after the archive."));
    Parser.addOption(ExtractHereOption);
    Parser.addPositionalArgument(
        QStringLiteral("archives"),
        QCoreApplication::translate("main", "The ZIP archives to open, each in a window of its own."),
        QCoreApplication::translate("main", "[archive...]"));
    Parser.process(*App);

    const QStringList Archives = Parser.positionalArguments();
    if (Parser.isSet(ExtractHereOption)) {
        if (Archives.isEmpty()) {
            std::fprintf(
                stderr, "torva: %s\n",
                qPrintable(QCoreApplication::translate("main", "--extract-here needs the archives to extract.")));
            return 2;
        }
        if (Console) return RunExtractHere(Archives, nullptr);
        TQtInteraction Interaction;
        return RunExtractHere(Archives, &Interaction);
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("torva"));
    SetWindowIcon();
    const auto Windows = OpenArchiveWindows(Archives);
    return App->exec();
}
