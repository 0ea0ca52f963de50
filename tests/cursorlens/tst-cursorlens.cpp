// The cursor zoom filter as a frei0r host sees it: the plug-in is loaded with dlopen and driven
// through its entry points on coordinate-coded frames (each pixel holds its own position), so the
// zoom factor and centre can be read back from the output. The same filter also runs in ffmpeg.

#include "sc-test-env.h"

#include <frei0r.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QPointF>
#include <QScopeGuard>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 480;
constexpr uint32_t kCodedMarker = 0xff000000u;  // set in every coded pixel, so 0 means "no source"

// The plug-in's entry points, resolved by name as a host resolves them.
struct Frei0rPlugin {
    void* handle = nullptr;
    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*pluginInfo)(f0r_plugin_info_t*) = nullptr;
    void (*paramInfo)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*setParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*getParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;

    template <typename Fn>
    bool resolve(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        return fn != nullptr;
    }

    bool load(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        return handle && resolve(init, "f0r_init") && resolve(deinit, "f0r_deinit")
            && resolve(pluginInfo, "f0r_get_plugin_info") && resolve(paramInfo, "f0r_get_param_info")
            && resolve(construct, "f0r_construct") && resolve(destruct, "f0r_destruct")
            && resolve(setParam, "f0r_set_param_value") && resolve(getParam, "f0r_get_param_value")
            && resolve(update, "f0r_update") && init() == 1;
    }

    void unload()
    {
        if (!handle)
            return;
        if (deinit)
            deinit();
        dlclose(handle);
        handle = nullptr;
    }
};

Frei0rPlugin plugin;

// One filter instance with its frame size; destroyed with the object.
class Filter {
public:
    explicit Filter(unsigned width = kWidth, unsigned height = kHeight)
        : m_width(width), m_height(height), m_instance(plugin.construct(width, height))
    {
    }
    ~Filter() { plugin.destruct(m_instance); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool isValid() const { return m_instance != nullptr; }

    void setDouble(int index, double value)
    {
        f0r_param_double param = value;
        plugin.setParam(m_instance, &param, index);
    }
    double getDouble(int index) const
    {
        f0r_param_double param = -12345.0;
        plugin.getParam(m_instance, &param, index);
        return param;
    }
    void setPath(const QString& path)
    {
        const QByteArray local = QFile::encodeName(path);
        f0r_param_string param = const_cast<char*>(local.constData());
        plugin.setParam(m_instance, &param, 0);
    }
    const char* getPath() const
    {
        f0r_param_string param = nullptr;
        plugin.getParam(m_instance, &param, 0);
        return param;
    }
    void update(double time, const uint32_t* input, uint32_t* output)
    {
        plugin.update(m_instance, time, input, output);
    }
    std::vector<uint32_t> render(double time, const std::vector<uint32_t>& input)
    {
        std::vector<uint32_t> output(size_t(m_width) * m_height, 0xdeadbeefu);
        plugin.update(m_instance, time, input.data(), output.data());
        return output;
    }

private:
    unsigned m_width;
    unsigned m_height;
    f0r_instance_t m_instance;
};

std::vector<uint32_t> codedFrame(unsigned width = kWidth, unsigned height = kHeight)
{
    std::vector<uint32_t> frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            frame[size_t(y) * width + x] = kCodedMarker | (y << 12) | x;
    return frame;
}

bool isCoded(uint32_t pixel) { return (pixel & 0xff000000u) == kCodedMarker; }
int codedX(uint32_t pixel) { return int(pixel & 0xfffu); }
int codedY(uint32_t pixel) { return int((pixel >> 12) & 0xfffu); }

struct ZoomReading {
    double zoomX = 0;
    double zoomY = 0;
    QPointF centre;
};

// Reads factor and centre of a nearest-neighbour zoom back from a coded output frame: the factor
// from the spread of source positions along the middle row and column, the centre as the mean of
// the positions that map onto themselves.
ZoomReading readZoom(const std::vector<uint32_t>& out, unsigned width = kWidth, unsigned height = kHeight)
{
    auto axis = [](auto pixelAt, unsigned length, auto coordinate, double* zoom, double* centre) {
        int first = -1;
        int last = -1;
        double fixedSum = 0;
        int fixedCount = 0;
        for (unsigned i = 0; i < length; ++i) {
            const uint32_t pixel = pixelAt(i);
            if (!isCoded(pixel))
                continue;
            if (first < 0)
                first = int(i);
            last = int(i);
            if (coordinate(pixel) == int(i)) {
                fixedSum += i;
                ++fixedCount;
            }
        }
        const int spread = first < 0 ? 0 : coordinate(pixelAt(last)) - coordinate(pixelAt(first));
        *zoom = spread > 0 ? double(last - first) / spread : 0.0;
        *centre = fixedCount ? fixedSum / fixedCount : -1.0;
    };
    ZoomReading reading;
    double cx = 0;
    double cy = 0;
    axis([&](unsigned x) { return out[size_t(height / 2) * width + x]; }, width, codedX, &reading.zoomX, &cx);
    axis([&](unsigned y) { return out[size_t(y) * width + width / 2]; }, height, codedY, &reading.zoomY, &cy);
    reading.centre = QPointF(cx, cy);
    return reading;
}

// Factors read from a 640-pixel spread are exact to about one pixel in 400.
constexpr double kZoomTolerance = 0.01;

QString writeFile(const QString& name, const QByteArray& contents)
{
    const QString path = QDir(SCTestEnv::sandbox()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(contents);
    return path;
}

QByteArray trackJson(const QByteArray& moveData, int screenWidth = int(kWidth), int screenHeight = int(kHeight))
{
    return "{\"clickData\":[],\"moveData\":" + moveData + ",\"screenHeight\":" + QByteArray::number(screenHeight)
        + ",\"screenWidth\":" + QByteArray::number(screenWidth) + "}";
}

// A vertical line of one colour on black.
std::vector<uint32_t> lineFrame(unsigned column, uint32_t colour)
{
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0);
    for (unsigned y = 0; y < kHeight; ++y)
        frame[size_t(y) * kWidth + column] = colour;
    return frame;
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

}

// One pixel the blur of a single bright point reaches, with its averaged value.
struct BlurTap {
    int x;
    int y;
    uint32_t value;
};
Q_DECLARE_METATYPE(BlurTap)

class TestCursorLens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pluginInfo_describesFilterAndParameters();
    void plugin_exportsOnlyTheNineEntryPoints();
    void parameters_startAtDefaultsAndRoundTrip();

    void noTrack_zoomsToCentreAndBack_data();
    void noTrack_zoomsToCentreAndBack();
    void duration_upToHundredthBehavesAsHalfSecond_data();
    void duration_upToHundredthBehavesAsHalfSecond();
    void zoomAmount_belowNormalShrinksInsideZeroBorder_data();
    void zoomAmount_belowNormalShrinksInsideZeroBorder();
    void frameSizeZero_writesNothing();
    void absurdHostTime_stillFillsTheFrame();

    void trackFile_loadsSamplesAndSkipsMalformed_data();
    void trackFile_loadsSamplesAndSkipsMalformed();
    void trackFile_withoutReadableSize_loadsNoTrack();
    void trackFile_newPath_replacesTrackKeepingCentre();
    void track_zoomRisesOverDurationThenHolds();
    void deadZone_centreFollowsFromFifteenPixels_data();
    void deadZone_centreFollowsFromFifteenPixels();
    void blur_fastMoveSmearsAlongMotion_data();
    void blur_fastMoveSmearsAlongMotion();
    void blur_stopsAfterLastSampleAndWhenDisabled();

    void ffmpeg_appliesSameZoomAsDirectHost();
};

void TestCursorLens::initTestCase()
{
    QVERIFY2(plugin.load(CURSORLENS_PLUGIN), dlerror());
}

void TestCursorLens::cleanupTestCase() { plugin.unload(); }

void TestCursorLens::pluginInfo_describesFilterAndParameters()
{
    f0r_plugin_info_t info{};
    plugin.pluginInfo(&info);
    QCOMPARE(QByteArray(info.name), QByteArray("Cursor Lens"));
    QCOMPARE(QByteArray(info.author), QByteArray("Frei0r"));
    QCOMPARE(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    QCOMPARE(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    QCOMPARE(info.frei0r_version, 1);
    QCOMPARE(info.major_version, 0);
    QCOMPARE(info.minor_version, 1);
    QCOMPARE(info.num_params, 5);
    QCOMPARE(QByteArray(info.explanation), QByteArray("Animated zoom in to center then zoom out to normal"));

    const struct {
        const char* name;
        int type;
        const char* explanation;
    } expected[] = {
        {"Tracking Data Path", F0R_PARAM_STRING, "Path to the mouse tracking data JSON file"},
        {"Zoom Amount", F0R_PARAM_DOUBLE, "Maximum zoom level (0.5 = normal, 1.0 = 2x zoom)"},
        {"Duration", F0R_PARAM_DOUBLE, "Animation duration (0.1 = fast, 1.0 = slow)"},
        {"Smoothness", F0R_PARAM_DOUBLE, "Animation smoothness (0.0 = linear, 1.0 = smooth)"},
        {"Enable Blur", F0R_PARAM_DOUBLE, "Enable motion blur effect (0.0 = off, 1.0 = on)"},
    };
    for (int i = 0; i < 5; ++i) {
        f0r_param_info_t param{};
        plugin.paramInfo(&param, i);
        QCOMPARE(QByteArray(param.name), QByteArray(expected[i].name));
        QCOMPARE(param.type, expected[i].type);
        QCOMPARE(QByteArray(param.explanation), QByteArray(expected[i].explanation));
    }
    for (int outside : {-1, 5, 100}) {
        f0r_param_info_t untouched{"sentinel", 77, nullptr};
        plugin.paramInfo(&untouched, outside);
        QCOMPARE(QByteArray(untouched.name), QByteArray("sentinel"));
        QCOMPARE(untouched.type, 77);
    }
}

void TestCursorLens::plugin_exportsOnlyTheNineEntryPoints()
{
    QString output;
    QCOMPARE(SCTestEnv::run("nm", {"-D", "--defined-only", "--format=just-symbols", CURSORLENS_PLUGIN}, &output), 0);
    QStringList symbols = output.split('\n', Qt::SkipEmptyParts);
    symbols.sort();
    const QStringList expected = {"f0r_construct", "f0r_deinit", "f0r_destruct", "f0r_get_param_info",
                                  "f0r_get_param_value", "f0r_get_plugin_info", "f0r_init",
                                  "f0r_set_param_value", "f0r_update"};
    QCOMPARE(symbols, expected);
}

void TestCursorLens::parameters_startAtDefaultsAndRoundTrip()
{
    Filter filter;
    QVERIFY(filter.isValid());
    QCOMPARE(QByteArray(filter.getPath()), QByteArray("mouse_tracking_data.json"));
    QCOMPARE(filter.getDouble(1), 0.75);
    QCOMPARE(filter.getDouble(2), 0.5);
    QCOMPARE(filter.getDouble(3), 0.8);
    QCOMPARE(filter.getDouble(4), 1.0);
    QCOMPARE(filter.getDouble(5), -12345.0);

    // Values are taken as they come, without a range test.
    const double values[] = {0, -3.5, 42.0, 0.25};
    for (int index = 1; index <= 4; ++index) {
        filter.setDouble(index, values[index - 1]);
        QCOMPARE(filter.getDouble(index), values[index - 1]);
    }
    filter.setDouble(7, 9.0);
    QCOMPARE(filter.getDouble(7), -12345.0);

    // The path handed out is the instance's own text, the same until it changes.
    filter.setPath("/nowhere/track.json");
    const char* path = filter.getPath();
    QCOMPARE(QByteArray(path), QByteArray("/nowhere/track.json"));
    QCOMPARE(filter.getPath(), path);
}

void TestCursorLens::noTrack_zoomsToCentreAndBack_data()
{
    QTest::addColumn<double>("smoothness");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("zoom");

    QTest::newRow("smooth at start") << 0.8 << 0.0 << 1.0;
    QTest::newRow("smooth eased in") << 0.8 << 0.0625 << 1.078125;
    QTest::newRow("smooth quarter") << 0.8 << 0.125 << 1.25;
    QTest::newRow("smooth peak") << 0.8 << 0.25 << 1.5;
    QTest::newRow("smooth three quarters") << 0.8 << 0.375 << 1.25;
    QTest::newRow("smooth end") << 0.8 << 0.5 << 1.0;
    QTest::newRow("smooth long after") << 0.8 << 3.0 << 1.0;
    QTest::newRow("linear at start") << 0.5 << 0.0 << 1.0;
    QTest::newRow("linear eighth") << 0.5 << 0.0625 << 1.125;
    QTest::newRow("linear quarter") << 0.5 << 0.125 << 1.25;
    QTest::newRow("linear peak") << 0.5 << 0.25 << 1.5;
    QTest::newRow("linear three quarters") << 0.0 << 0.375 << 1.25;
    QTest::newRow("linear on the way out") << 0.0 << 0.4375 << 1.125;
    QTest::newRow("linear end") << 0.0 << 0.5 << 1.0;
}

void TestCursorLens::noTrack_zoomsToCentreAndBack()
{
    QFETCH(double, smoothness);
    QFETCH(double, time);
    QFETCH(double, zoom);

    Filter filter;
    filter.setDouble(3, smoothness);
    const ZoomReading reading = readZoom(filter.render(time, codedFrame()));
    QVERIFY2(std::abs(reading.zoomX - zoom) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
    QVERIFY2(std::abs(reading.zoomY - zoom) < kZoomTolerance, qPrintable(QString::number(reading.zoomY)));
    if (zoom > 1.0) {
        QVERIFY(std::abs(reading.centre.x() - kWidth / 2.0) <= 1.0);
        QVERIFY(std::abs(reading.centre.y() - kHeight / 2.0) <= 1.0);
    }
}

void TestCursorLens::duration_upToHundredthBehavesAsHalfSecond_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("zoomAtQuarterSecond");

    QTest::newRow("zero") << 0.0 << 1.5;
    QTest::newRow("one hundredth") << 0.01 << 1.5;
    QTest::newRow("negative") << -2.0 << 1.5;
    QTest::newRow("half second") << 0.5 << 1.5;
    QTest::newRow("one second") << 1.0 << 1.25;
    QTest::newRow("fifth of a second, past the end") << 0.2 << 1.0;
}

void TestCursorLens::duration_upToHundredthBehavesAsHalfSecond()
{
    QFETCH(double, duration);
    QFETCH(double, zoomAtQuarterSecond);

    Filter filter;
    filter.setDouble(2, duration);
    const ZoomReading reading = readZoom(filter.render(0.25, codedFrame()));
    QVERIFY2(std::abs(reading.zoomX - zoomAtQuarterSecond) < kZoomTolerance,
             qPrintable(QString::number(reading.zoomX)));
}

void TestCursorLens::zoomAmount_belowNormalShrinksInsideZeroBorder_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("factor");

    QTest::newRow("quarter halves the picture") << 0.25 << 0.5;
    QTest::newRow("just below the floor") << 0.04 << 0.1;
    QTest::newRow("zero") << 0.0 << 0.1;
    QTest::newRow("negative") << -1.0 << 0.1;
}

void TestCursorLens::zoomAmount_belowNormalShrinksInsideZeroBorder()
{
    QFETCH(double, amount);
    QFETCH(double, factor);

    Filter filter;
    filter.setDouble(1, amount);
    const std::vector<uint32_t> out = filter.render(0.25, codedFrame());
    const ZoomReading reading = readZoom(out);
    QVERIFY2(std::abs(reading.zoomX - factor) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
    QVERIFY2(std::abs(reading.zoomY - factor) < kZoomTolerance, qPrintable(QString::number(reading.zoomY)));
    QVERIFY(std::abs(reading.centre.x() - kWidth / 2.0) <= 1.0);
    QVERIFY(std::abs(reading.centre.y() - kHeight / 2.0) <= 1.0);

    // Outside the shrunk picture every channel is zero; inside, every pixel comes from the source.
    const double halfWidth = kWidth * factor / 2;
    const double halfHeight = kHeight * factor / 2;
    for (unsigned y = 0; y < kHeight; y += 7) {
        for (unsigned x = 0; x < kWidth; x += 5) {
            const uint32_t pixel = out[size_t(y) * kWidth + x];
            const double dx = std::abs(x - kWidth / 2.0);
            const double dy = std::abs(y - kHeight / 2.0);
            if (dx > halfWidth + 1 || dy > halfHeight + 1)
                QCOMPARE(pixel, 0u);
            else if (dx < halfWidth - 1 && dy < halfHeight - 1)
                QVERIFY(isCoded(pixel));
        }
    }
}

void TestCursorLens::frameSizeZero_writesNothing()
{
    for (auto [width, height] : {std::pair{0u, kHeight}, std::pair{kWidth, 0u}}) {
        Filter filter(width, height);
        QVERIFY(filter.isValid());
        const std::vector<uint32_t> input(16, kCodedMarker);
        std::vector<uint32_t> output(16, 0x12345678u);
        filter.update(0.25, input.data(), output.data());
        QCOMPARE(output, std::vector<uint32_t>(16, 0x12345678u));
    }
}

void TestCursorLens::absurdHostTime_stillFillsTheFrame()
{
    // ffmpeg 5.1 passes about -9.2e15 for frames it repacks; other hosts may pass anything.
    const QString path = writeFile("absurd.json", trackJson("[[1000,10,10],[1016,110,10],[2000,300,200]]"));
    const double times[] = {-9.2e15, -1e300, 1e300, std::nan(""), INFINITY, -INFINITY, 9.3e15};
    for (bool withTrack : {false, true}) {
        Filter filter;
        if (withTrack)
            filter.setPath(path);
        for (double time : times) {
            const std::vector<uint32_t> out = filter.render(time, codedFrame());
            QVERIFY2(std::none_of(out.begin(), out.end(), [](uint32_t pixel) { return pixel == 0xdeadbeefu; }),
                     qPrintable(QStringLiteral("time %1").arg(time)));
        }
    }
}

void TestCursorLens::trackFile_loadsSamplesAndSkipsMalformed_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("hasTrack");
    QTest::addColumn<QPointF>("centre");

    QTest::newRow("as the recorder writes it")
        << trackJson("[[1700000000000,200,100],[1700000002000,200,100]]") << true << QPointF(200, 100);
    QTest::newRow("scaled from the recorded region")
        << trackJson("[[1000,400,200]]", 1280, 960) << true << QPointF(200, 100);
    QTest::newRow("region sizes missing keep 3840x2160")
        << QByteArray("{\"moveData\":[[1000,960,540]]}") << true << QPointF(160, 120);
    QTest::newRow("zero or negative region sizes keep 3840x2160")
        << trackJson("[[1000,960,540]]", 0, -5) << true << QPointF(160, 120);
    QTest::newRow("spaces, line breaks and signs")
        << QByteArray("{ \"screenWidth\" : 640,\n \"moveData\" : [\r\n\t[ 1000 ,\t+200 , 100 ] ,\n],"
                      "\"screenHeight\": 480 }")
        << true << QPointF(200, 100);
    QTest::newRow("fractions read up to the point")
        << trackJson("[[1000.9,200.7,100.2]]") << true << QPointF(200, 100);
    // Were the skipped entry kept as (1500, 0, 5), the cursor would sit at (0, 5) at 1.5 s.
    QTest::newRow("text entry and stray brace skipped")
        << trackJson("[[1000,200,100],[1500,\"x\",5],{,[2000,200,100]]") << true << QPointF(200, 100);
    QTest::newRow("entry with two numbers does not swallow the next")
        << trackJson("[[1000,10],[2000,200,100]]") << true << QPointF(200, 100);
    QTest::newRow("moveData without samples") << trackJson("[]") << false << QPointF();
    QTest::newRow("moveData with only broken samples") << trackJson("[[1,2],[\"a\",3,4]]") << false << QPointF();
    QTest::newRow("no moveData") << QByteArray("{\"clickData\":[[1,2,3,-1]],\"screenWidth\":640}") << false
                                 << QPointF();
    QTest::newRow("moveData without a list") << QByteArray("{\"moveData\": null}") << false << QPointF();
    QTest::newRow("empty file") << QByteArray() << false << QPointF();
    QTest::newRow("missing file") << QByteArray("<missing>") << false << QPointF();
}

void TestCursorLens::trackFile_loadsSamplesAndSkipsMalformed()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, hasTrack);
    QFETCH(QPointF, centre);

    const QString path = contents == "<missing>" ? QDir(SCTestEnv::sandbox()).filePath("absent.json")
                                                 : writeFile("track.json", contents);
    Filter filter;
    filter.setPath(path);
    // Half a second in: the zoom with a track has reached its full 1.5 and holds it; without a
    // track the centre zoom is back at normal size.
    const ZoomReading reading = readZoom(filter.render(0.5, codedFrame()));
    if (!hasTrack) {
        QVERIFY2(std::abs(reading.zoomX - 1.0) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
        return;
    }
    QVERIFY2(std::abs(reading.zoomX - 1.5) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
    QVERIFY2(std::abs(reading.centre.x() - centre.x()) <= 1.0 && std::abs(reading.centre.y() - centre.y()) <= 1.0,
             qPrintable(QStringLiteral("centre %1,%2").arg(reading.centre.x()).arg(reading.centre.y())));
}

void TestCursorLens::trackFile_withoutReadableSize_loadsNoTrack()
{
    // A pipe has no size to seek to; the data in it would otherwise make a valid track.
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const QByteArray contents = trackJson("[[1000,200,100]]");
    QCOMPARE(write(fds[1], contents.constData(), size_t(contents.size())), ssize_t(contents.size()));

    Filter filter;
    filter.setPath(QStringLiteral("/proc/self/fd/%1").arg(fds[0]));
    const ZoomReading reading = readZoom(filter.render(0.25, codedFrame()));
    close(fds[0]);
    close(fds[1]);
    // The no-track zoom peaks at the centre; a loaded track would centre on (200, 100).
    QVERIFY2(std::abs(reading.zoomX - 1.5) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
    QVERIFY(std::abs(reading.centre.x() - kWidth / 2.0) <= 1.0);
}

void TestCursorLens::trackFile_newPath_replacesTrackKeepingCentre()
{
    Filter filter;
    filter.setPath(writeFile("first.json", trackJson("[[1000,200,100]]")));
    QCOMPARE(readZoom(filter.render(0.5, codedFrame())).centre, QPointF(200, 100));

    // The new cursor is within the dead zone of the centre that carried over.
    filter.setPath(writeFile("second.json", trackJson("[[5000,210,100]]")));
    QCOMPARE(readZoom(filter.render(0.5, codedFrame())).centre, QPointF(200, 100));

    // A path that cannot be read drops the track: back to the centre zoom, normal size by now.
    filter.setPath(QDir(SCTestEnv::sandbox()).filePath("absent.json"));
    QVERIFY(std::abs(readZoom(filter.render(0.5, codedFrame())).zoomX - 1.0) < kZoomTolerance);
}

void TestCursorLens::track_zoomRisesOverDurationThenHolds()
{
    Filter filter;
    filter.setPath(writeFile("still.json", trackJson("[[1000,320,240]]")));
    const struct {
        double time;
        double zoom;
    } steps[] = {{0.0, 1.0}, {0.25, 1.25}, {0.5, 1.5}, {2.0, 1.5}, {60.0, 1.5}};
    for (const auto& step : steps) {
        const double zoom = readZoom(filter.render(step.time, codedFrame())).zoomX;
        QVERIFY2(std::abs(zoom - step.zoom) < kZoomTolerance,
                 qPrintable(QStringLiteral("%1 s: %2").arg(step.time).arg(zoom)));
    }
}

void TestCursorLens::deadZone_centreFollowsFromFifteenPixels_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("follows");

    QTest::newRow("14 px right stays") << 14 << 0 << false;
    QTest::newRow("15 px right follows") << 15 << 0 << true;
    QTest::newRow("14 px up stays") << 0 << -14 << false;
    QTest::newRow("15 px up follows") << 0 << -15 << true;
    QTest::newRow("diagonal 8,11 stays") << -8 << 11 << false;
    QTest::newRow("diagonal 9,12 follows") << -9 << 12 << true;
}

void TestCursorLens::deadZone_centreFollowsFromFifteenPixels()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, follows);

    // The cursor rests at (500, 300), jumps at 1.1 s and rests again; frames sample the rests.
    const QByteArray moves = QStringLiteral("[[1000,500,300],[1100,500,300],[1101,%1,%2],[1400,%1,%2]]")
                                 .arg(500 + dx)
                                 .arg(300 + dy)
                                 .toLatin1();
    Filter filter;
    filter.setDouble(2, 0.05);
    filter.setPath(writeFile("dead-zone.json", trackJson(moves)));

    const ZoomReading before = readZoom(filter.render(0.0625, codedFrame()));
    QVERIFY(std::abs(before.zoomX - 1.5) < kZoomTolerance);
    QCOMPARE(before.centre, QPointF(500, 300));

    const ZoomReading after = readZoom(filter.render(0.25, codedFrame()));
    QCOMPARE(after.centre, follows ? QPointF(500 + dx, 300 + dy) : QPointF(500, 300));
}

void TestCursorLens::blur_fastMoveSmearsAlongMotion_data()
{
    QTest::addColumn<QByteArray>("moves");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QList<BlurTap>>("taps");

    const uint32_t fifth = rgba(48, 24, 12, 51);
    const uint32_t quarter = rgba(60, 30, 15, 63);
    const uint32_t third = rgba(80, 40, 20, 85);
    // 100 px in 16 ms: velocity (100, 0) per 16 ms, blur steps of (40, 0).
    QTest::newRow("horizontal, inside")
        << QByteArray("[[1000,10,10],[1016,110,10]]") << QPoint(200, 200)
        << QList<BlurTap>{{160, 200, fifth}, {180, 200, fifth}, {200, 200, fifth}, {220, 200, fifth},
                          {240, 200, fifth}};
    // Near the edge the taps outside the frame do not count: the sum is divided by fewer taps.
    QTest::newRow("horizontal, at the left edge")
        << QByteArray("[[1000,10,10],[1016,110,10]]") << QPoint(10, 200)
        << QList<BlurTap>{{10, 200, third}, {30, 200, quarter}, {50, 200, fifth}};
    QTest::newRow("vertical, at the top edge")
        << QByteArray("[[1000,10,10],[1016,10,110]]") << QPoint(300, 10)
        << QList<BlurTap>{{300, 10, third}, {300, 30, quarter}, {300, 50, fifth}};
    // Velocity (60, 80), blur vector (1200, 1600), steps of (24, 32).
    QTest::newRow("diagonal")
        << QByteArray("[[1000,10,10],[1016,70,90]]") << QPoint(300, 200)
        << QList<BlurTap>{{276, 168, fifth}, {288, 184, fifth}, {300, 200, fifth}, {312, 216, fifth},
                          {324, 232, fifth}};
}

void TestCursorLens::blur_fastMoveSmearsAlongMotion()
{
    QFETCH(QByteArray, moves);
    QFETCH(QPoint, point);
    QFETCH(QList<BlurTap>, taps);

    // Zoom amount 0.5 keeps the picture at normal size, so the output is the blurred frame itself.
    Filter filter;
    filter.setDouble(1, 0.5);
    filter.setPath(writeFile("fast.json", trackJson(moves)));
    std::vector<uint32_t> input(size_t(kWidth) * kHeight, 0);
    input[size_t(point.y()) * kWidth + point.x()] = rgba(240, 120, 60, 255);

    std::vector<uint32_t> expected(input.size(), 0);
    for (const BlurTap& tap : taps)
        expected[size_t(tap.y) * kWidth + tap.x] = tap.value;
    const std::vector<uint32_t> out = filter.render(0.0, input);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                 .arg(i % kWidth)
                                 .arg(i / kWidth)
                                 .arg(out[i], 8, 16, QChar('0'))
                                 .arg(expected[i], 8, 16, QChar('0'))));
    }
}

void TestCursorLens::blur_stopsAfterLastSampleAndWhenDisabled()
{
    const QString path = writeFile("fast.json", trackJson("[[1000,10,10],[1016,110,10]]"));
    const std::vector<uint32_t> input = lineFrame(200, rgba(240, 120, 60, 255));

    Filter after;
    after.setDouble(1, 0.5);
    after.setPath(path);
    QVERIFY(after.render(0.0, input) != input);
    QCOMPARE(after.render(0.1, input), input);  // the cursor rests on its last sample

    Filter disabled;
    disabled.setDouble(1, 0.5);
    disabled.setDouble(4, 0.5);
    disabled.setPath(path);
    QCOMPARE(disabled.render(0.0, input), input);
}

void TestCursorLens::ffmpeg_appliesSameZoomAsDirectHost()
{
    // Two seconds at 25 frames per second; the cursor runs across the region (at half the
    // frame's scale), fast enough to blur at first, then rests.
    constexpr int kFrames = 50;
    constexpr int kFrameMs = 40;
    const QString trackPath = writeFile(
        "ffmpeg-track.json",
        trackJson("[[1700000000000,200,200],[1700000000200,800,600],[1700000000400,840,620],"
                  "[1700000000800,1200,800],[1700000001600,1210,790]]",
                  1280, 960));
    const std::vector<uint32_t> frame = codedFrame();
    const QByteArray frameBytes(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size() * 4));
    QByteArray clip;
    for (int i = 0; i < kFrames; ++i)
        clip += frameBytes;
    const QString inputPath = writeFile("clip.rgba", clip);
    const QString outputPath = QDir(SCTestEnv::sandbox()).filePath("zoomed.rgba");

    qputenv("FREI0R_PATH", CURSORLENS_PLUGIN_DIR);
#ifdef CURSORLENS_SANITIZER_RUNTIME
    // ffmpeg itself is not instrumented: the filter's sanitizer runtime has to come first.
    qputenv("LD_PRELOAD", CURSORLENS_SANITIZER_RUNTIME);
    const auto unsetPreload = qScopeGuard([] { qunsetenv("LD_PRELOAD"); });
#endif
    // ffmpeg hands frei0r filters milliseconds; the filter takes seconds, so the time stamps are
    // scaled down around it (in microseconds first, as 1/25 would round them to 0).
    const QString filters = QStringLiteral("settb=1/1000000,setpts=PTS/1000,"
                                           "frei0r=filter_name=cursorlens:filter_params=%1|0.8|0.6|0.8|1,"
                                           "setpts=PTS*1000")
                                .arg(trackPath);
    QString log;
    const int exitCode = SCTestEnv::run(
        "ffmpeg", {"-v", "verbose", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size",
                   QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-framerate", "25", "-i", inputPath, "-vf",
                   filters, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgba", outputPath},
        &log, 60000);
    QVERIFY2(exitCode == 0, qPrintable(log));
    QVERIFY2(log.contains("name:Cursor Lens"), qPrintable(log));
    QVERIFY2(log.contains("num_params:5"), qPrintable(log));

    QFile output(outputPath);
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray zoomed = output.readAll();
    QCOMPARE(zoomed.size(), clip.size());

    Filter filter;
    filter.setPath(trackPath);
    filter.setDouble(1, 0.8);
    filter.setDouble(2, 0.6);
    const double timeBase = 1.0 / 1000000;
    for (int i = 0; i < kFrames; ++i) {
        // The time as ffmpeg computes it from the rescaled time stamp.
        const double time = double(i * kFrameMs) * timeBase * 1000;
        const std::vector<uint32_t> direct = filter.render(time, frame);
        const QByteArray fromFfmpeg = zoomed.mid(qsizetype(i) * frameBytes.size(), frameBytes.size());
        QVERIFY2(std::memcmp(direct.data(), fromFfmpeg.constData(), size_t(fromFfmpeg.size())) == 0,
                 qPrintable(QStringLiteral("frame %1 differs").arg(i)));
        // The first frame is at normal size, so only the blur of the fast first move changes it.
        if (i == 0)
            QVERIFY(direct != frame);
    }

    // At rest after the animation: zoom 1.6 about (600, 400), where the centre last jumped; the
    // final creep to (605, 395) stays inside the dead zone.
    std::vector<uint32_t> last(frame.size());
    std::memcpy(last.data(), zoomed.constData() + (kFrames - 1) * frameBytes.size(), size_t(frameBytes.size()));
    const ZoomReading reading = readZoom(last);
    QVERIFY2(std::abs(reading.zoomX - 1.6) < kZoomTolerance, qPrintable(QString::number(reading.zoomX)));
    QVERIFY2(std::abs(reading.centre.x() - 600) <= 1.0 && std::abs(reading.centre.y() - 400) <= 1.0,
             qPrintable(QStringLiteral("centre %1,%2").arg(reading.centre.x()).arg(reading.centre.y())));
}

QTEST_GUILESS_MAIN(TestCursorLens)
#include "tst-cursorlens.moc"
