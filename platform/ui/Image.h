#pragma once

#include <QImage>
#include <QWidget>

#include "platform/raster/Bitmap.h"

namespace platform {

// The picture control: shows its raster at natural size at its top-left
// corner and is always exactly the raster's size (0 x 0 with none).
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    // The raster shown; empty when there is none.
    const TBitmap& Picture() const noexcept { return picture_; }

    // Shows source, sharing its pixel memory until either side is written
    // to; null or an empty raster empties the picture. Repaints when the
    // message loop next runs.
    void Assign(const TBitmap* source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap picture_;
    // picture_ in the backing store's own 32-bit form, made once per Assign
    // so that painting only copies.
    QImage shown_;
};

}  // namespace platform
