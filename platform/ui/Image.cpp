#include "platform/ui/Image.h"

#include <QPainter>

#include "platform/raster/PixelConversion.h"

namespace platform {

namespace {

// Every raster kind goes through its 24-bit form (blue, green, red bytes).
QImage ToScreenImage(const TBitmap& raster) {
    if (raster.Empty()) return {};
    const TBitmap bgr = To24Bit(raster);
    QImage image(bgr.Width(), bgr.Height(), QImage::Format_RGB32);
    if (image.isNull()) throw Error(messages::kOutOfResources, Reason::TooLarge);
    for (int y = 0; y < bgr.Height(); ++y) {
        const std::uint8_t* source = bgr.ScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bgr.Width(); ++x, source += 3)
            target[x] = qRgb(source[2], source[1], source[0]);
    }
    return image;
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Nothing shows through: the picture covers the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::Assign(const TBitmap* source) {
    TBitmap picture;
    if (source != nullptr) picture.Assign(*source);
    // Converted before anything changes, so a failure leaves the old picture.
    QImage shown = ToScreenImage(picture);
    picture_ = std::move(picture);
    shown_ = std::move(shown);
    resize(shown_.size());
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (shown_.isNull()) return;
    QPainter(this).drawImage(0, 0, shown_);
}

}  // namespace platform
