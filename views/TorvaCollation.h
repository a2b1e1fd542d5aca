// Locale collation shared by the views: the system locale, or English where the system
// locale is C/POSIX, so that letters order before case ('apple' < 'Banana') on every machine.
#pragma once

#include <QCollator>
#include <QString>

// Case-sensitive: used for sibling order in the tree and for sorting list captions and texts.
const QCollator& TorvaCollator();
// Case ignored: used for the order of the list's folder names.
const QCollator& TorvaCollatorIgnoreCase();
// The key under which names match with case ignored (folder merging, folder lookups).
inline QString TorvaFoldKey(const QString& Name) { return Name.toCaseFolded(); }
