/*
 * Builds two collators that share all settings but case handling, each on its first call and kept
 * until the process ends, so later callers compare by the same rules.
 */
#include "TorvaCollation.h"

#include <QLocale>

namespace {

QLocale CollationLocale() {
    const QLocale System = QLocale::system();
    if (System.language() == QLocale::C || System.name() == QLatin1String("C"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return System;
}

QCollator MakeCollator(Qt::CaseSensitivity Case) {
    QCollator C(CollationLocale());
    C.setCaseSensitivity(Case);
    // Digits compare one by one, so "file10" orders before "file2".
    C.setNumericMode(false);
    C.setIgnorePunctuation(false);
    return C;
}

}  // namespace

const QCollator& TorvaCollator() {
    static const QCollator C = MakeCollator(Qt::CaseSensitive);
    return C;
}

const QCollator& TorvaCollatorIgnoreCase() {
    static const QCollator C = MakeCollator(Qt::CaseInsensitive);
    return C;
}
