#include "platform/ui/ShownPicture.h"

#include <utility>

namespace platform {

TShownPicture::~TShownPicture() {
    StopMaking();
}

bool TShownPicture::SamePixels(const TBitmap& other) const {
    // Pixel memory is never written while shared, and this side never
    // writes: the same memory holds the same pixels.
    return !raster_.Empty() && !other.Empty() && raster_.Width() == other.Width() &&
           raster_.Height() == other.Height() && raster_.PixelFormat() == other.PixelFormat() &&
           raster_.ColourTable() == other.ColourTable() &&
           std::as_const(raster_).ScanLine(0) == other.ScanLine(0);
}

void TShownPicture::Assign(const TBitmap& source, QObject* context,
                           const std::function<void()>& ready, const TShownPicture* from) {
    if (SamePixels(source) && (pyramid_ != nullptr || making_)) {
        raster_.Assign(source);
        return;
    }
    StopMaking();
    raster_.Assign(source);
    pyramid_.reset();
    if (from != nullptr && from->pyramid_ != nullptr && from->SamePixels(source)) {
        pyramid_ = from->pyramid_;
        return;
    }
    if (raster_.Empty()) return;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = ++generation_;
    making_ = true;
    // The thread keeps its own share of the pixels, so that they stay
    // unwritten while it reads them.
    maker_ = std::thread([this, picture = raster_, stop = stop_, context, ready, generation] {
        std::shared_ptr<const ViewPyramid> pyramid;
        try {
            pyramid = std::make_shared<const ViewPyramid>(ViewPyramid::Build(picture, stop.get()));
        } catch (...) {
            // No memory for it: the view goes on drawing from the picture.
        }
        if (stop->load()) return;
        QMetaObject::invokeMethod(
            context,
            [this, pyramid, ready, generation] {
                if (generation != generation_) return;
                maker_.join();
                making_ = false;
                pyramid_ = pyramid;
                ready();
            },
            Qt::QueuedConnection);
    });
}

void TShownPicture::Clear() {
    StopMaking();
    raster_.Clear();
    pyramid_.reset();
}

void TShownPicture::StopMaking() {
    ++generation_;
    if (stop_) stop_->store(true);
    if (maker_.joinable()) maker_.join();
    stop_.reset();
    making_ = false;
}

}  // namespace platform
