// DecodeName and ShownEntryText (main window, test window, find window: every name and comment they show).
// The window's form of entry names and comments: the text a person sees (see ShownNames.h:
// UTF-8 when the bytes are valid UTF-8, otherwise code page 437) as a QString.
#pragma once

#include <QString>

#include <string_view>

QString DecodeName(std::string_view Bytes);

class TTorvaEntriesEntry;
// The entry's one shown name (ops::ShownEntryName: its Unicode Path name where that matches),
// as the views show it and every message names the entry.
QString ShownEntryText(const TTorvaEntriesEntry& Entry);
