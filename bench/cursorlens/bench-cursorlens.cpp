// Measures the cursorlens filter against a plain copy of the same 1920x1080 frame (see
// CMakeLists.txt beside this file for how to run it).
#include <frei0r.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
// With a duration just over the shortest one, 20 ms in the zoom has reached 1.5; the cursor is
// then 40% into a 1500-pixel move of 50 ms, fast enough to blur every frame.
constexpr double kDuration = 0.011;
constexpr double kFrameTime = 0.02;
constexpr const char* kTrack =
    "{\"clickData\":[],\"moveData\":[[0,200,540],[50,1700,540],[100,200,540]],"
    "\"screenHeight\":1080,\"screenWidth\":1920}";

struct Plugin {
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

// Runs `frame` for about `seconds` and returns the frames per second.
double framesPerSecond(double seconds, const std::function<void()>& frame)
{
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 5; ++i)
        frame();
    long frames = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 10; ++i)
            frame();
        frames += 10;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return frames / elapsed;
}

}

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    void* handle = dlopen(CURSORLENS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", CURSORLENS_PLUGIN, dlerror());
        return 1;
    }
    Plugin plugin{};
    plugin.construct = reinterpret_cast<decltype(plugin.construct)>(dlsym(handle, "f0r_construct"));
    plugin.destruct = reinterpret_cast<decltype(plugin.destruct)>(dlsym(handle, "f0r_destruct"));
    plugin.setParam = reinterpret_cast<decltype(plugin.setParam)>(dlsym(handle, "f0r_set_param_value"));
    plugin.update = reinterpret_cast<decltype(plugin.update)>(dlsym(handle, "f0r_update"));
    if (!plugin.construct || !plugin.destruct || !plugin.setParam || !plugin.update) {
        std::fprintf(stderr, "%s lacks a frei0r entry point\n", CURSORLENS_PLUGIN);
        return 1;
    }

    char trackPath[] = "/tmp/bench-cursorlens-XXXXXX";
    const int fd = mkstemp(trackPath);
    if (fd < 0 || write(fd, kTrack, std::strlen(kTrack)) != ssize_t(std::strlen(kTrack))) {
        std::fprintf(stderr, "cannot write the track file\n");
        return 1;
    }
    close(fd);

    std::vector<uint32_t> input(size_t(kWidth) * kHeight);
    uint32_t seed = 12345;
    for (uint32_t& pixel : input) {
        seed = seed * 1664525u + 1013904223u;
        pixel = seed;
    }
    std::vector<uint32_t> output(input.size());

    auto makeInstance = [&](double blur) {
        f0r_instance_t instance = plugin.construct(kWidth, kHeight);
        f0r_param_string path = trackPath;
        plugin.setParam(instance, &path, 0);
        double duration = kDuration;
        plugin.setParam(instance, &duration, 2);
        plugin.setParam(instance, &blur, 4);
        return instance;
    };
    f0r_instance_t sharp = makeInstance(0.0);
    f0r_instance_t blurred = makeInstance(1.0);
    f0r_instance_t centred = plugin.construct(kWidth, kHeight);

    const double copy = framesPerSecond(seconds, [&] {
        std::memcpy(output.data(), input.data(), input.size() * sizeof(uint32_t));
    });
    struct Case {
        const char* name;
        f0r_instance_t instance;
        double time;
    };
    const Case cases[] = {
        {"zoom 1.5 on the cursor, no blur", sharp, kFrameTime},
        {"zoom 1.5 at the centre, no track", centred, 0.25},
        {"zoom 1.5 on the cursor, with blur", blurred, kFrameTime},
    };
    std::printf("cursorlens at %ux%u, single thread, %.1f s per case\n", kWidth, kHeight, seconds);
    std::printf("%-36s %9.1f fps\n", "plain copy of the frame", copy);
    for (const Case& c : cases) {
        const double fps = framesPerSecond(seconds, [&] { plugin.update(c.instance, c.time, input.data(), output.data()); });
        std::printf("%-36s %9.1f fps  %5.2fx the copy's time\n", c.name, fps, copy / fps);
    }

    plugin.destruct(sharp);
    plugin.destruct(blurred);
    plugin.destruct(centred);
    unlink(trackPath);
    dlclose(handle);
    return 0;
}
