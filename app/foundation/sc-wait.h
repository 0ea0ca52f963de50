#pragma once

#include <QElapsedTimer>

#include <chrono>
#include <thread>

// Bounded waits for a state another thread brings about (libobs's outputs, writer and shutdown).
namespace SCWait {

inline constexpr std::chrono::milliseconds kDefaultStep { 5 };

// Blocks the calling thread until `done()` holds, asking it again every `step`. False when
// `timeoutMs` passed first; `done` is asked at once, so a state already reached costs no sleep.
template <typename Condition>
bool until(Condition done, int timeoutMs, std::chrono::microseconds step = kDefaultStep)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}
