/*
 * Turns an English message of the engine into the text a window shows, by looking it up among the
 * application's translations.
 */
#include "EngineTexts.h"

#include "NameCodec.h"

#include <QCoreApplication>

namespace {

// The engine's fixed messages, for lupdate; translated at run time by their whole text.
[[maybe_unused]] const char* const Fixed[] = {
    QT_TRANSLATE_NOOP("Engine", "Not a ZIP archive"),
    QT_TRANSLATE_NOOP("Engine", "The central directory is damaged"),
    QT_TRANSLATE_NOOP("Engine", "CRC-32 or size mismatch"),
    QT_TRANSLATE_NOOP("Engine", "the data is damaged (CRC-32 or size mismatch)"),
    QT_TRANSLATE_NOOP("Engine", "encrypted, no password"),
    QT_TRANSLATE_NOOP("Engine", "strong encryption not supported"),
    QT_TRANSLATE_NOOP("Engine", "the target lies outside the extraction folder"),
    QT_TRANSLATE_NOOP("Engine", "the name names no file"),
    QT_TRANSLATE_NOOP("Engine", "the name is an absolute path"),
    QT_TRANSLATE_NOOP("Engine", "the name holds a NUL byte"),
    QT_TRANSLATE_NOOP("Engine", "Stream read error"),
    QT_TRANSLATE_NOOP("Engine", "Stream write error"),
    QT_TRANSLATE_NOOP("Engine", "No archive is open"),
    QT_TRANSLATE_NOOP("Engine", "No password to encrypt the added entries with"),
    QT_TRANSLATE_NOOP("Engine", "The archive comment is longer than 65535 bytes"),
    QT_TRANSLATE_NOOP("Engine", "An archive cannot be rewritten into itself"),
    QT_TRANSLATE_NOOP("Engine", "Unable to create directory"),
};

}  // namespace

// The whole message is the key, in the context "Engine", so the match is exact: "Not a ZIP
// archive" is found, the same words with a full stop are not. Qt returns the key itself when it
// finds no translation, which is how messages with names or numbers pass through unchanged. A
// message reworded in the engine must be reworded in the table above too.
QString EngineText(std::string_view Message) {
    const QString Text = DecodeName(Message);
    return QCoreApplication::translate("Engine", Text.toUtf8().constData());
}
