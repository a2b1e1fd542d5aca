/*
 * Appends exactly one entry per call, empty icons included, so the returned indexes follow the
 * order of the calls.
 */
#include "TorvaImageList.h"

#include <QBitmap>

int TImageList::AddBitmap(const QPixmap& Bitmap, const QColor& Transparent) {
    QPixmap Image = Bitmap;
    if (!Image.isNull()) Image.setMask(Image.createMaskFromColor(Transparent, Qt::MaskInColor));
    FImages.push_back(Image);
    return Count() - 1;
}

int TImageList::AddIcon(const QIcon& Icon) {
    if (Icon.isNull()) {
        FImages.push_back(QPixmap());
    } else {
        // Pixmaps rendered earlier fit only the old size, so a new size empties the cache before
        // the lookup.
        if (FRenderedSize != FSize) {
            FRendered.clear();
            FRenderedSize = FSize;
        }
        auto It = FRendered.find(Icon.cacheKey());
        if (It == FRendered.end()) It = FRendered.insert(Icon.cacheKey(), Icon.pixmap(FSize));
        FImages.push_back(It.value());
    }
    return Count() - 1;
}
