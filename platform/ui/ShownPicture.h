#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/raster/Bitmap.h"
#include "platform/ui/ViewPyramid.h"

namespace platform {

// A picture and the pyramid a view draws it from when zoomed out, made once
// per picture on a thread of its own.
class TShownPicture {
public:
    TShownPicture() = default;
    TShownPicture(const TShownPicture&) = delete;
    TShownPicture& operator=(const TShownPicture&) = delete;
    ~TShownPicture();

    const TBitmap& Raster() const noexcept { return raster_; }
    // Null until made, and when there was no memory to make it.
    const ViewPyramid* Pyramid() const noexcept { return pyramid_.get(); }
    // True while the pyramid is being made.
    bool Making() const noexcept { return making_; }

    // Takes source (sharing its pixels) and starts making its pyramid, whose
    // arrival ready announces on the thread of context. A source with the
    // same pixel memory as the picture held keeps the pyramid made for it;
    // so does one with the pixels of from.
    void Assign(const TBitmap& source, QObject* context, const std::function<void()>& ready,
                const TShownPicture* from = nullptr);
    void Clear();

private:
    bool SamePixels(const TBitmap& other) const;
    void StopMaking();

    TBitmap raster_;
    std::shared_ptr<const ViewPyramid> pyramid_;
    std::thread maker_;
    std::shared_ptr<std::atomic<bool>> stop_;
    unsigned generation_ = 0;
    bool making_ = false;
};

}  // namespace platform
