// The settings window on Qt's offscreen platform: snapshot, load and Save, layout, shortcut editing,
// quality list and advanced dialog, and the mouse-effect preview.

#include "settings-window-test.h"

#include "foundation/sc-settings-format.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QFile>

namespace {

// One 1920 x 1080 screen, so the size estimates are those of the common full-HD display.
void useFullHdScreen()
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return; // a probe run brings its own screens
    SCTestEnv::useOffscreenScreens(
        R"({"screens":[{"name":"main","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
}

}

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
    useFullHdScreen();
    QApplication app(argc, argv);
    SettingsTest::installResponders();
    if (argc == 3 && qstrcmp(argv[1], "--probe") == 0)
        return runQualityProbe(QByteArray(argv[2]).toInt());

    int failures = 0;
    for (auto* run : { runStoreTests, runLayoutTests, runHotkeyTests, runQualityTests, runMouseEffectPreviewTests })
        failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
