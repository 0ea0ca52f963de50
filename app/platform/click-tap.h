#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

// A listen-only source of mouse-button presses anywhere on the desktop, whichever window they
// reach. Wheel steps are not presses. Lives on the GUI thread and reports there.
class SCClickTap : public QObject {
    Q_OBJECT

public:
    enum Button { Left, Right, Other };

    using QObject::QObject;

    // Starts listening; false (with a warning logged) when presses cannot be captured here.
    virtual bool start() = 0;
    // Once started: holds the pointer for this program until stop(), so that a press reaches no
    // window (it is still reported). A press already under way reaches its window to its release.
    // False when the pointer cannot be held (another program holds it); presses are reported all the same.
    virtual bool holdPointer() = 0;
    // Safe from a receiver of pressed(), as is deleting the tap there.
    virtual void stop() = 0;

signals:
    // `position` is the pointer at the press, global, in physical pixels.
    void pressed(const QPoint& position, SCClickTap::Button button);
};

using SCClickTapFactory = std::function<std::unique_ptr<SCClickTap>()>;

// The desktop's own click tap (X11 here).
std::unique_ptr<SCClickTap> createSystemClickTap();
