// EngineText (every window that shows a message or reason of the engine or the shared layer):
// those messages are English, made by Qt-free code. The fixed ones (no name or number in
// them) are shown in the window's language; any other is shown as it is.
#pragma once

#include <QString>

#include <string_view>

QString EngineText(std::string_view Message);
