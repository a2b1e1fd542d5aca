// Locale collation shared by the views: the system locale, or English where the system
// locale is C/POSIX, so that letters order before case ('apple' < 'Banana') on every machine.
#pragma once

#include <QCollator>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <vector>

// Case-sensitive: used for sibling order in the tree and for sorting list captions and texts.
const QCollator& TorvaCollator();
// Case ignored: used for the order of the list's folder names.
const QCollator& TorvaCollatorIgnoreCase();
// The key under which names match with case ignored (folder merging, folder lookups).
inline QString TorvaFoldKey(const QString& Name) { return Name.toCaseFolded(); }

// The same match as comparing TorvaFoldKey of both texts, and a hash of that key, without
// making the key for texts of ASCII characters.
bool TorvaFoldedEqual(QStringView A, QStringView B);
size_t TorvaFoldedHash(QStringView Text);

// Sorts Order (positions of texts) by TextOf(position) in the order of TorvaCollator
// (Case sensitive) or TorvaCollatorIgnoreCase; stable, reversed when Descending (equal texts
// keep their order either way). Texts of printable ASCII compare through a table of the
// collator's own weights when the collator orders such texts by those weights (checked on
// first use); otherwise every text gets the collator's sort key, as a sort by the collator.
void TorvaSortByText(std::vector<int>& Order, const std::function<QStringView(int)>& TextOf, Qt::CaseSensitivity Case,
                     bool Descending = false);
