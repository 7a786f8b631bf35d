/*
 * Shows a picture in a control sized to it, with the opened picture as an optional second source.
 * Assign and SetZoom resize the control through FollowSize, and painting and point conversion then
 * take the scale from the control's actual size. The setters and key handlers only change state
 * and ask for a repaint; paintEvent reads ShownView to decide what to draw.
 */
#include "platform/ui/Image.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/ui/ViewDrawing.h"
#include "platform/ui/Zoom.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Nothing shows through: the picture covers the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on the picture gives it the keys (Space); Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

void TImage::Assign(const TBitmap* source) {
    const TBitmap none;
    picture_.Assign(
        source != nullptr ? *source : none, this, [this] { update(); }, &opened_);
    FollowSize();
    // A new picture of the same size makes the resize do nothing, so the repaint is asked for
    // separately.
    update();
}

void TImage::SetOpened(const TBitmap* opened) {
    if (opened == nullptr || opened->Empty())
        opened_.Clear();
    else
        opened_.Assign(
            *opened, this, [this] { update(); }, &picture_);
    update();
}

void TImage::SetView(View view) {
    view_ = view;
    update();
}

// Without an opened picture the result wins even over a held Space, so paintEvent draws from
// opened_ only when it has pixels.
TImage::View TImage::ShownView() const noexcept {
    if (!HasOpened()) return View::Result;
    return spaceHeld_ ? View::AsOpened : view_;
}

void TImage::SetZoom(double zoom) {
    zoom_ = zoom;
    FollowSize();
    update();
}

QSize TImage::ShownSize(double zoom) const {
    const TBitmap& picture = Picture();
    if (picture.Empty()) return {0, 0};
    return {zoom::Shown(picture.Width(), zoom), zoom::Shown(picture.Height(), zoom)};
}

// Scales by the control's real size rather than by zoom_, so rounding in ShownSize does not shift
// points: in a control 50 wide showing 101 pixels, x = 25 gives 50.5.
QPointF TImage::PicturePoint(QPointF point) const {
    const QSize shown = size();
    if (shown.isEmpty()) return {};
    return {point.x() * Picture().Width() / shown.width(),
            point.y() * Picture().Height() / shown.height()};
}

QPointF TImage::ControlPoint(QPointF picturePoint) const {
    const TBitmap& picture = Picture();
    if (picture.Empty()) return {};
    return {picturePoint.x() * width() / picture.Width(),
            picturePoint.y() * height() / picture.Height()};
}

bool TImage::ViewsReady() const noexcept {
    return !picture_.Making() && !opened_.Making();
}

void TImage::FollowSize() {
    resize(ShownSize(zoom_));
}

// Draws just the exposed part into an image of that size. The full width and height go along to
// fix the scale, and the part says which piece of it is wanted.
void TImage::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect() & rect();
    if (Picture().Empty() || area.isEmpty()) return;
    QImage drawn(area.size(), QImage::Format_RGB32);
    auto* pixels = reinterpret_cast<std::uint32_t*>(drawn.bits());
    // Counted in pixels, not bytes: a line of 400 bytes has a stride of 100.
    const std::size_t stride = static_cast<std::size_t>(drawn.bytesPerLine()) / 4;
    const ViewArea part{area.left(), area.top(), area.width(), area.height()};
    const ViewSource result{&picture_.Raster(), picture_.Pyramid()};
    const ViewSource opened{&opened_.Raster(), opened_.Pyramid()};
    switch (ShownView()) {
        case View::Result:
            DrawView(result, width(), height(), part, pixels, stride);
            break;
        case View::AsOpened:
            DrawView(opened, width(), height(), part, pixels, stride);
            break;
        case View::OverOpened:
            DrawOverOpened(result, opened, width(), height(), part, pixels, stride);
            break;
    }
    QPainter(this).drawImage(area.topLeft(), drawn);
}

// Space held shows the picture as opened; letting go shows the view chosen.
void TImage::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || !HasOpened()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeats of a held key are swallowed without another repaint.
    if (!event->isAutoRepeat()) {
        spaceHeld_ = true;
        update();
    }
}

void TImage::keyReleaseEvent(QKeyEvent* event) {
    // Tests spaceHeld_ rather than HasOpened(), so the release still counts if the opened picture
    // was cleared while Space was down.
    if (event->key() != Qt::Key_Space || !spaceHeld_) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) {
        spaceHeld_ = false;
        update();
    }
}

// Once the focus is gone the key's release goes elsewhere, which would leave the opened picture
// showing.
void TImage::focusOutEvent(QFocusEvent* event) {
    if (spaceHeld_) {
        spaceHeld_ = false;
        update();
    }
    QWidget::focusOutEvent(event);
}

}  // namespace platform
