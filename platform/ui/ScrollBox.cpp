/*
 * Zooms a picture inside a scroll area while keeping a chosen point of it in place. Wheel turns
 * and single steps go through StepAbout to ZoomAbout, which sets the level, lets the window lay
 * itself out and then moves the bars; Fit and ZoomToNatural call ZoomAbout directly.
 * ZoomForOpening bypasses it and does not set the bars. wheelHolds_ carries the held point from
 * one wheel turn to the next.
 */
#include "platform/ui/ScrollBox.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/Zoom.h"

namespace platform {

namespace {

// A wheel's notch: 15 degrees, in eighths of a degree.
constexpr int kNotch = 120;

// One decimal below 10 %: 0.05 gives "5.0 %", 0.5 gives "50 %".
QString LevelText(double zoom) {
    const double percent = zoom * 100;
    const int decimals = percent < 10 ? 1 : 0;
    return QStringLiteral("%1 %").arg(percent, 0, 'f', decimals);
}

}  // namespace

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent), level_(new QLabel(this)) {
    level_->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(40, 40, 40, 200); color: white; padding: 2px 5px; }"));
    level_->hide();
    levelTimer_.setSingleShot(true);
    levelTimer_.setInterval(kLevelShownMs);
    connect(&levelTimer_, &QTimer::timeout, level_, &QWidget::hide);
    // Scrolling by other means lets the wheel take the point under the
    // pointer afresh.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // ZoomAbout's own setValue calls raise this signal too; scrolling_ keeps them from
            // counting as scrolling by other means.
            if (!scrolling_) wheelHolds_ = false;
        });
}

TImage* TScrollBox::Image() const {
    return static_cast<TImage*>(widget());
}

QSize TScrollBox::Room() const {
    return room_ ? room_() : size();
}

void TScrollBox::ZoomAbout(double zoom, QPoint anchor) {
    TImage* image = Image();
    if (image == nullptr || image->Picture().Empty()) return;
    const QPoint pointer = viewport()->mapToGlobal(anchor);
    // Turns of the wheel with the pointer still keep the point the first
    // one was about, which a picture narrower than its room could not keep
    // under the pointer until it grew past it.
    if (!holding_ || pointer != heldPointer_)
        held_ = image->PicturePoint(image->mapFrom(viewport(), QPointF(anchor)));
    heldPointer_ = pointer;
    image->SetZoom(zoom);
    if (layOut_) layOut_();
    // The window may have moved to stay on the screen: the pointer has not.
    const QPointF target = image->ControlPoint(held_) - QPointF(viewport()->mapFromGlobal(pointer));
    scrolling_ = true;
    // target is where held_ lies at the new level, less the pointer's place: 500 in the control
    // and 120 in the viewport put the bar at 380. A bar clamps values outside its range, so
    // SetZoom and layOut_ run first, as the range depends on the sizes they change.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(target.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target.y())));
    scrolling_ = false;
    holding_ = false;
    ShowLevel();
}

void TScrollBox::StepAbout(int steps, QPoint anchor) {
    TImage* image = Image();
    if (image == nullptr || steps == 0) return;
    // The steps are added up before the one ZoomAbout, so a fast turn lays the window out once.
    double zoom = image->Zoom();
    for (; steps > 0; --steps) zoom = zoom::StepIn(zoom);
    for (; steps < 0; ++steps) zoom = zoom::StepOut(zoom);
    ZoomAbout(zoom, anchor);
}

void TScrollBox::StepIn() {
    wheelHolds_ = false;
    StepAbout(1, viewport()->rect().center());
}

void TScrollBox::StepOut() {
    wheelHolds_ = false;
    StepAbout(-1, viewport()->rect().center());
}

void TScrollBox::ZoomToNatural() {
    wheelHolds_ = false;
    ZoomAbout(1, viewport()->rect().center());
}

// Needs a picture control: image is used unchecked, and Fit and ZoomForOpening test it before they
// call.
double TScrollBox::FitLevel() const {
    const TImage* image = Image();
    const QSize room = Room();
    const QSize natural = image->ShownSize(1);
    return std::min(1.0, zoom::Fit(natural.width(), natural.height(), room.width(), room.height()));
}

void TScrollBox::Fit() {
    TImage* image = Image();
    if (image == nullptr || image->Picture().Empty()) return;
    wheelHolds_ = false;
    ZoomAbout(FitLevel(), {0, 0});
}

void TScrollBox::ZoomForOpening() {
    TImage* image = Image();
    if (image == nullptr) return;
    wheelHolds_ = false;
    const double zoom = image->Picture().Empty() ? 1 : FitLevel();
    image->SetZoom(zoom);
    if (layOut_) layOut_();
    // A picture that fits opens as it always did, with nothing over it.
    if (zoom < 1) {
        ShowLevel();
    } else {
        // A label still up from an earlier zoom must not stay over the picture just opened.
        levelTimer_.stop();
        level_->hide();
    }
}

void TScrollBox::ShowLevel() {
    level_->setText(LevelText(Image()->Zoom()));
    level_->adjustSize();
    // The label is a child of the box, not of the viewport, hence the offset by the viewport's
    // corner.
    level_->move(viewport()->geometry().topLeft() + QPoint(4, 4));
    level_->raise();
    level_->show();
    levelTimer_.start();
}

bool TScrollBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A turn may be less than a notch. A delta of 200 gives one step and leaves 80, so a
            // further 40 completes the next; the division truncates toward zero, so -200 likewise
            // gives -1 and leaves -80.
            wheelRest_ += wheel->angleDelta().y();
            const int steps = wheelRest_ / kNotch;
            wheelRest_ -= steps * kNotch;
            holding_ = wheelHolds_;
            StepAbout(steps, wheel->position().toPoint());
            wheelHolds_ = true;
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        Fit();
        event->accept();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

}  // namespace platform
