#pragma once

#include <QWidget>

#include "platform/raster/Bitmap.h"
#include "platform/ui/ShownPicture.h"

namespace platform {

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

    // True once no pyramid is being made for a picture shown.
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
