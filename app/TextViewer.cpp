/*
 * Builds a plain text window for one file and shows it without blocking the caller. The file is
 * read once, before the window appears, so later changes to it are not followed.
 */
#include "TextViewer.h"

#include "NameCodec.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QWidget* ShowTextViewer(QWidget* Owner, const QString& Path) {
    // Large files are shown up to this many bytes; a viewer is no place for gigabytes.
    constexpr qint64 MaxBytes = 16 * 1024 * 1024;
    auto* Window = new QDialog(Owner, Qt::Window);
    Window->setObjectName(QStringLiteral("TextViewer"));
    // Closing the window destroys it, so a caller must not use the returned pointer after that.
    Window->setAttribute(Qt::WA_DeleteOnClose);
    Window->setWindowTitle(QCoreApplication::translate("TextViewer", "%1 - Torva").arg(QFileInfo(Path).fileName()));
    auto* Text = new QPlainTextEdit(Window);
    Text->setObjectName(QStringLiteral("TextViewerText"));
    Text->setReadOnly(true);
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text->setAccessibleName(QFileInfo(Path).fileName());
    Text->setAccessibleDescription(QCoreApplication::translate("TextViewer", "The file's text, read only"));
    QFile File(Path);
    if (File.open(QIODevice::ReadOnly)) {
        // At most 16,777,216 bytes are read, so a longer file shows its beginning and memory use
        // stays bounded.
        const QByteArray Bytes = File.read(MaxBytes);
        Text->setPlainText(DecodeName(std::string_view(Bytes.constData(), size_t(Bytes.size()))));
    } else {
        // A failed open still gives a window, with the system's reason in place of the text.
        Text->setPlainText(File.errorString());
    }
    auto* Layout = new QVBoxLayout(Window);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Text);
    Window->resize(640, 480);
    Window->show();
    return Window;
}
