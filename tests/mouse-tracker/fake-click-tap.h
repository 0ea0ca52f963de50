#pragma once

#include "platform/click-tap.h"

#include <QPointer>

// A click tap whose presses the test scripts. `refuse` makes start() fail like a desktop without
// click capture.
class FakeClickTap final : public SCClickTap {
    Q_OBJECT

public:
    explicit FakeClickTap(bool refuse)
        : refuse_(refuse)
    {
    }

    bool start() override
    {
        running_ = !refuse_;
        return running_;
    }
    bool holdPointer() override
    {
        holding_ = running_;
        return holding_;
    }
    void stop() override { running_ = holding_ = false; }

    bool running() const { return running_; }
    bool holdingPointer() const { return holding_; }
    void press(const QPoint& physical, Button button) { emit pressed(physical, button); }

private:
    bool refuse_;
    bool running_ = false;
    bool holding_ = false;
};

// Hands out fake taps and keeps track of the last one.
struct FakeClickTapFactory {
    bool refuse = false;
    int created = 0;
    QPointer<FakeClickTap> last;

    SCClickTapFactory factory()
    {
        return [this]() -> std::unique_ptr<SCClickTap> {
            auto tap = std::make_unique<FakeClickTap>(refuse);
            ++created;
            last = tap.get();
            return tap;
        };
    }
};
