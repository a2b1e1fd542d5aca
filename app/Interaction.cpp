#include "Interaction.h"

#include <QFileInfo>

QString QtFilterOf(const QString& Filter) {
    const QStringList Parts = Filter.split(u'|');
    QStringList Result;
    for (qsizetype i = 0; i + 1 < Parts.size(); i += 2) {
        QStringList Patterns = Parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : Patterns)
            if (p.trimmed() == u"*.*") p = QStringLiteral("*");
        QString Description = Parts[i];
        // Qt reads the patterns from the parentheses of the description; keep the
        // description as written and give Qt the real patterns after it.
        const qsizetype Open = Description.lastIndexOf(u'(');
        if (Open > 0) Description = Description.left(Open).trimmed();
        Result.append(Description + QStringLiteral(" (") + Patterns.join(u' ') + u')');
    }
    return Result.join(QStringLiteral(";;"));
}

QString WithDefaultExt(const QString& Path, const QString& DefaultExt) {
    if (DefaultExt.isEmpty() || Path.isEmpty()) return Path;
    const QString Name = QFileInfo(Path).fileName();
    if (Name.isEmpty() || Name.contains(u'.')) return Path;
    return Path + u'.' + DefaultExt;
}
