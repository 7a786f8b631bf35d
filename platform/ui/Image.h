#pragma once

#include <QWidget>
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
    // Null until made.
    const ViewPyramid* Pyramid() const noexcept { return pyramid_.get(); }

    // Takes source (sharing its pixels) and starts making its pyramid, whose
    // arrival ready announces on the thread of context. A source with the
    // same pixel memory as the picture held keeps the pyramid made for it;
    // so does one with the pixels of from.
    void Assign(const TBitmap& source, QObject* context, std::function<void()> ready,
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

// The picture control: shows its raster at a zoom at its top-left corner and
// is always exactly the shown picture's size (0 x 0 with none). At 100 % it
// shows the raster pixel for pixel; zoomed in, each pixel a square; zoomed
// out, reduced so that a black-and-white picture keeps its one-pixel lines.
// After a thinning it can also show the picture as it was opened, or the
// result in red over it; what it shows never changes Picture().
class TImage : public QWidget {
public:
    enum class View { Result, AsOpened, OverOpened };

    explicit TImage(QWidget* parent = nullptr);

    // The raster shown; empty when there is none.
    const TBitmap& Picture() const noexcept { return picture_.Raster(); }

    // Shows source at the present zoom, sharing its pixel memory until
    // either side is written to; null or an empty raster empties the
    // picture. Repaints when the message loop next runs.
    void Assign(const TBitmap* source);
    // The picture as opened, to compare the result with; null for none
    // (then every view shows the result).
    void SetOpened(const TBitmap* opened);
    bool HasOpened() const noexcept { return !opened_.Raster().Empty(); }

    // The view chosen; while Space is held on the control it shows the
    // picture as opened whatever is chosen.
    View ChosenView() const noexcept { return view_; }
    void SetView(View view);
    // What is drawn now.
    View ShownView() const noexcept;

    double Zoom() const noexcept { return zoom_; }
    // Resizes the control to the picture at that zoom.
    void SetZoom(double zoom);
    // The size of the picture shown at a zoom.
    QSize ShownSize(double zoom) const;
    // The point of the picture (in its pixels) at a point of the control,
    // and back.
    QPointF PicturePoint(QPointF point) const;
    QPointF ControlPoint(QPointF picturePoint) const;

    // True once every picture shown has its pyramid.
    bool ViewsReady() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FollowSize();

    TShownPicture picture_;
    TShownPicture opened_;
    double zoom_ = 1;
    View view_ = View::Result;
    bool spaceHeld_ = false;
};

}  // namespace platform
