#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

// The translations are compiled into torva_app, a static library: register them explicitly.
static void InitTranslationResources() { Q_INIT_RESOURCE(torva_app_translations); }

TTranslations::TTranslations(const QLocale& Locale) {
    InitTranslationResources();
    for (QString Language : Locale.uiLanguages()) {
        Language.replace(u'-', u'_');
        const QLocale Wanted(Language);
        // The user prefers English (or the C locale) to any language listed after it.
        if (Wanted.language() == QLocale::English || Wanted.language() == QLocale::C) return;
        // "de_AT" falls back to "de"; a missing language goes on to the next one listed.
        const QString Base = Language.section(u'_', 0, 0);
        for (const QString& Name : {Language, Base}) {
            if (!FTorva.load(QStringLiteral("torva_") + Name, QStringLiteral(":/translations"))) continue;
            QCoreApplication::installTranslator(&FTorva);
            FLanguage = FTorva.language();
            const QString QtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
            if (FQt.load(QStringLiteral("qtbase_") + Name, QtFolder) ||
                FQt.load(QStringLiteral("qtbase_") + Base, QtFolder))
                FQtInstalled = QCoreApplication::installTranslator(&FQt);
            return;
        }
    }
}

TTranslations::~TTranslations() {
    if (FQtInstalled) QCoreApplication::removeTranslator(&FQt);
    if (!FLanguage.isEmpty()) QCoreApplication::removeTranslator(&FTorva);
}
