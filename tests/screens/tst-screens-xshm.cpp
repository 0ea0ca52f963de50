// The display ids of getScreenDeviceId against the screen list of libobs's screen capture
// ("xshm_input"): capture screen i has display number i + 1, whatever the monitor layout.

#include "platform/macos-helpers.h"
#include "sc-test-env.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>

namespace {

struct CaptureScreen {
    long long index = 0;
    QRect bounds;
};

// The "screen" choices of a fresh screen capture source; labels end in "(WxH @ X,Y)".
QList<CaptureScreen> captureScreens()
{
    QList<CaptureScreen> screens;
    obs_source_t* source = obs_source_create_private("xshm_input", "screens", nullptr);
    if (!source)
        return screens;
    obs_properties_t* properties = obs_source_properties(source);
    obs_property_t* screen = properties ? obs_properties_get(properties, "screen") : nullptr;
    static const QRegularExpression geometry(QStringLiteral(R"(\((\d+)x(\d+) @ (-?\d+),(-?\d+)\)$)"));
    for (size_t i = 0; screen && i < obs_property_list_item_count(screen); ++i) {
        const auto match = geometry.match(QString::fromUtf8(obs_property_list_item_name(screen, i)));
        if (!match.hasMatch())
            continue;
        screens << CaptureScreen { obs_property_list_item_int(screen, i),
            QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                match.captured(2).toInt()) };
    }
    obs_properties_destroy(properties);
    obs_source_release(source);
    return screens;
}

} // namespace

class ScreensXshmTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void primaryScreen_isCaptureScreenZero();
    void splitScreen_idsFollowCaptureOrder();
};

void ScreensXshmTest::initTestCase()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 && x11->display());
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(x11->display());
    QVERIFY(obs_startup("en-US", nullptr, nullptr));
    obs_module_t* module = nullptr;
    QCOMPARE(obs_open_module(&module, LINUX_CAPTURE_MODULE, LINUX_CAPTURE_DATA), MODULE_SUCCESS);
    QVERIFY(obs_init_module(module));
}

void ScreensXshmTest::primaryScreen_isCaptureScreenZero()
{
    const QList<CaptureScreen> screens = captureScreens();
    QCOMPARE(screens.size(), 1);
    QCOMPARE(screens.first().index, 0);
    QScreen* primary = QGuiApplication::primaryScreen();
    QCOMPARE(screens.first().bounds, primary->geometry());
    QCOMPARE(getScreenDeviceId(primary->name(), primary->geometry()), screenDeviceIdForDisplayNumber(1));
}

void ScreensXshmTest::splitScreen_idsFollowCaptureOrder()
{
    for (const auto& [name, geometry] : { std::pair { "left", "960/254x1080/286+0+0" }, std::pair { "right", "960/254x1080/286+960+0" } })
        QCOMPARE(SCTestEnv::run(QStringLiteral("xrandr"),
                     { QStringLiteral("--setmonitor"), QString::fromLatin1(name), QString::fromLatin1(geometry),
                         QStringLiteral("none") }),
            0);
    const QList<CaptureScreen> screens = captureScreens();
    QCOMPARE(screens.size(), 3);
    for (const CaptureScreen& screen : screens) {
        // The whole-screen monitor shares its origin with "left"; ids are told apart by size.
        QCOMPARE(getScreenDeviceId(QStringLiteral("any"), screen.bounds),
            screenDeviceIdForDisplayNumber(static_cast<quint32>(screen.index + 1)));
    }
}

QTEST_MAIN(ScreensXshmTest)
#include "tst-screens-xshm.moc"
