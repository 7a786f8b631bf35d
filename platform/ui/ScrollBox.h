#pragma once

#include <QScrollArea>
#include <QTimer>
#include <functional>

class QLabel;

namespace platform {

class TImage;

// The picture control's frame, with scroll bars when the picture shown is
// bigger than the room the window gives it, and the zoom: Ctrl + wheel about
// the pointer, a double click with the middle button to fit. Each change of
// the level shows it for about a second in the corner of the picture.
class TScrollBox : public QScrollArea {
public:
    static constexpr int kLevelShownMs = 1000;

    explicit TScrollBox(QWidget* parent = nullptr);

    // The room the box may take at most, and how the window lays itself out
    // again once the picture has changed its size.
    void SetRoom(std::function<QSize()> room) { room_ = std::move(room); }
    void SetLayOut(std::function<void()> layOut) { layOut_ = std::move(layOut); }

    // At the level, with the picture's point under anchor (a point of the
    // viewport) kept there as far as the scroll bars let it.
    void ZoomAbout(double zoom, QPoint anchor);
    // Steps of the ladder of levels, in (positive) or out.
    void StepAbout(int steps, QPoint anchor);
    // The same about the middle of the box.
    void StepIn();
    void StepOut();
    void ZoomToNatural();
    // The whole picture in the room: the level that just fits it, or 100 %
    // when the room holds more (a small picture is not blown up).
    void Fit();
    double FitLevel() const;
    // How a picture opens: fitted, which is 100 % when the room holds it.
    void ZoomForOpening();

    // The level as last shown, and whether it shows now.
    QLabel* LevelLabel() const noexcept { return level_; }

protected:
    bool viewportEvent(QEvent* event) override;

private:
    TImage* Image() const;
    QSize Room() const;
    void ShowLevel();

    std::function<QSize()> room_;
    std::function<void()> layOut_;
    QLabel* level_;
    QTimer levelTimer_;
    int wheelRest_ = 0;  // eighths of a degree not yet a step
    // The point of the picture the last turn of the wheel was about, and
    // where the pointer was; the next turn keeps it while the pointer
    // stays and nothing else zoomed or scrolled.
    QPointF held_;
    QPoint heldPointer_;
    bool wheelHolds_ = false;
    bool holding_ = false;    // this zoom keeps held_
    bool scrolling_ = false;  // this box sets the bars
};

}  // namespace platform
