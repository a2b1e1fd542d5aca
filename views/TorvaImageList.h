// TImageList: a list of images of one size, indexed from 0, as the file list draws them.
#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

class TImageList {
public:
    explicit TImageList(QSize ImageSize = QSize(16, 16)) : FSize(ImageSize) {}

    QSize ImageSize() const { return FSize; }
    // Sets the size of the images added from now on (it does not rescale the ones present).
    void SetImageSize(QSize Size) { FSize = Size; }
    void Clear() {
        FImages.clear();
        FRendered.clear();
    }
    int Count() const { return int(FImages.size()); }

    // Adds Bitmap with Transparent as its transparent colour; returns the new image's index.
    int AddBitmap(const QPixmap& Bitmap, const QColor& Transparent);
    // Adds Icon rendered at ImageSize (an empty icon gives an empty image); returns its index.
    // Pixmaps are shared, so adding the same icon many times costs little.
    int AddIcon(const QIcon& Icon);
    // The image at Index, or a null pixmap when Index is out of range.
    QPixmap Image(int Index) const { return Index >= 0 && Index < FImages.size() ? FImages[Index] : QPixmap(); }

private:
    QSize FSize;
    QList<QPixmap> FImages;
    // Icons rendered so far at FSize, by icon: every file type is rendered once.
    QHash<qint64, QPixmap> FRendered;
    QSize FRenderedSize;
};
