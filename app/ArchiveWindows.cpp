/*
 * Creates and shows at least one window, then goes through the archives in list order, one to a
 * window.
 */
#include "ArchiveWindows.h"

#include <QFileInfo>

std::vector<std::unique_ptr<TForm1>> OpenArchiveWindows(const QStringList& Archives) {
    std::vector<std::unique_ptr<TForm1>> Windows;
    const qsizetype Count = std::max<qsizetype>(Archives.size(), 1);
    for (qsizetype i = 0; i < Count; ++i) {
        auto& Window = *Windows.emplace_back(std::make_unique<TForm1>());
        // The offset counts from the first window: i = 3 lands 96 pixels right of and below it.
        if (i > 0) Window.move(Windows.front()->pos() + QPoint(int(i % 10) * 32, int(i % 10) * 32));
        Window.show();
        if (i < Archives.size()) {
            const QString Path = QFileInfo(Archives[i]).absoluteFilePath();
            Window.RunCommand([&] { Window.OpenArchive(Path); });
        }
    }
    return Windows;
}
