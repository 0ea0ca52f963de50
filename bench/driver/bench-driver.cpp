// See CMakeLists.txt beside this file for what is measured and how to run it.

#include "loopback-host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr UInt32 kFrames = 512;
constexpr UInt32 kSamples = kFrames * 2;
constexpr UInt32 kRingFrames = 65536;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping copies whose results are never read.
void keep(const void* pointer)
{
    asm volatile("" : : "g"(pointer) : "memory");
}

double nanosecondsPerCycle(Clock::duration elapsed, long cycles)
{
    return std::chrono::duration<double, std::nano>(elapsed).count() / double(cycles);
}

} // namespace

int main(int argc, char** argv)
{
    const long cycles = argc > 1 ? std::atol(argv[1]) : 200000;
    if (cycles <= 0) {
        std::fprintf(stderr, "usage: %s [cycles per round]\n", argv[0]);
        return 2;
    }

    LoopbackHost host;
    std::string error;
    if (!host.load(ZENTRAVO_SPEAKER, &error) || host.initialize() != kAudioHardwareNoError) {
        std::fprintf(stderr, "cannot load the driver: %s\n", error.c_str());
        return 1;
    }
    if (host.calls().StartIO(host.driver(), 3, 1) != kAudioHardwareNoError) {
        std::fprintf(stderr, "cannot start IO\n");
        return 1;
    }

    std::vector<Float32> mix(kSamples), input(kSamples), ring(kRingFrames * 2);
    for (UInt32 i = 0; i < kSamples; ++i)
        mix[i] = Float32(std::sin(0.01 * i));

    double bestDriver = 1e300, bestCopy = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        Float64 time = 0;
        const auto driverStart = Clock::now();
        for (long cycle = 0; cycle < cycles; ++cycle) {
            host.writeMix(3, time, kFrames, mix.data());
            host.readInput(3, time, kFrames, input.data());
            time += kFrames;
        }
        bestDriver = std::min(bestDriver, nanosecondsPerCycle(Clock::now() - driverStart, cycles));
        keep(input.data());

        UInt64 frame = 0;
        const auto copyStart = Clock::now();
        for (long cycle = 0; cycle < cycles; ++cycle) {
            const size_t offset = (frame % kRingFrames) * 2; // 512 divides the ring: no wrap
            std::memcpy(ring.data() + offset, mix.data(), kSamples * sizeof(Float32));
            keep(ring.data());
            std::memcpy(input.data(), ring.data() + offset, kSamples * sizeof(Float32));
            keep(input.data());
            frame += kFrames;
        }
        bestCopy = std::min(bestCopy, nanosecondsPerCycle(Clock::now() - copyStart, cycles));
    }
    host.calls().StopIO(host.driver(), 3, 1);

    std::printf("512-frame write-and-read cycle (2 x %u bytes), best of %d rounds of %ld cycles\n",
                unsigned(kSamples * sizeof(Float32)), kRounds, cycles);
    std::printf("  driver  %8.1f ns per cycle\n", bestDriver);
    std::printf("  memcpy  %8.1f ns per cycle\n", bestCopy);
    std::printf("  ratio   %8.2f (target: at most 4)\n", bestDriver / bestCopy);
    return 0;
}
