// Time of one picture's BGRX to NV12 conversion on one core, for each of the engine's kernels and
// for libyuv's ARGBToNV12 (BT.601, the nearest conversion it offers) in the same run, at the usual
// screen sizes. Prints the median of many conversions per size and kernel, and the ratio to libyuv.
//     bench-nv12-conversion [repeats]        (default 200)
#include "engine/sc-nv12-conversion.h"

#include <libyuv/convert_from_argb.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

struct Size {
    int width, height;
};

double medianMs(int repeats, const std::function<void()>& convert)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        convert();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
    return times[size_t(repeats / 2)];
}

}

int main(int argc, char* argv[])
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::printf("%-10s %-8s %10s %10s\n", "size", "kernel", "ms/frame", "/ libyuv");
    for (const Size size : { Size { 1280, 720 }, Size { 1920, 1080 }, Size { 2560, 1440 } }) {
        const int width = size.width, height = size.height;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        std::mt19937 random(1);
        for (uint8_t& byte : pixels)
            byte = uint8_t(random());
        std::vector<uint8_t> luma(size_t(width) * size_t(height)), chroma(size_t(width) * size_t(height) / 2);
        const double yuv = medianMs(repeats, [&] {
            libyuv::ARGBToNV12(pixels.data(), width * 4, luma.data(), width, chroma.data(), width, width, height);
        });
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d", width, height);
        std::printf("%-10s %-8s %10.3f %10.2f\n", name, "libyuv", yuv, 1.0);
        const std::pair<const char*, SCNv12Conversion::Kernel> kernels[] = { { "scalar", SCNv12Conversion::Kernel::Scalar },
            { "sse2", SCNv12Conversion::Kernel::Sse2 }, { "avx2", SCNv12Conversion::Kernel::Avx2 } };
        for (const auto& [kernelName, kernel] : kernels) {
            if (!SCNv12Conversion::supported(kernel))
                continue;
            const double ms = medianMs(repeats, [&] {
                SCNv12Conversion::fromBgrx(
                    kernel, pixels.data(), width * 4, luma.data(), width, chroma.data(), width, width, height);
            });
            std::printf("%-10s %-8s %10.3f %10.2f\n", name, kernelName, ms, ms / yuv);
        }
    }
    return 0;
}
