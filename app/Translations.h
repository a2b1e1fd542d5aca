// TTranslations (the program's start, and tests that show the window in another language):
// the window's texts in the language of a locale, by default the system's (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG). English is the texts' own language and needs no translation.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

class TTranslations {
public:
    // Installs, for the first of Locale's languages that is English or has Torva's
    // translation (":/translations/torva_LANG.qm"), that translation and Qt's own
    // (qtbase_LANG from Qt's translations folder, when it is installed): the standard
    // buttons and dialogs speak the same language.
    explicit TTranslations(const QLocale& Locale = QLocale::system());
    // Removes what was installed; the texts made afterwards are English again.
    ~TTranslations();
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    // The language installed ("de", "fr_CA", ...), "" for English.
    const QString& Language() const { return FLanguage; }
    bool QtTranslated() const { return FQtInstalled; }

private:
    QTranslator FTorva;
    QTranslator FQt;
    QString FLanguage;
    bool FQtInstalled = false;
};
