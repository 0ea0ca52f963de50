// The capture overlays on Qt's offscreen platform with two screens: geometry, state and signals.

#include "foundation/sc-settings-format.h"
#include "overlay-test-support.h"
#include "sc-test-env.h"

#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

namespace OverlayTest {

QWidget* topLevelNamed(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName)
            return widget;
    return nullptr;
}

void moveMouse(QWidget* widget, const QPoint& local, Qt::MouseButtons buttons)
{
    const QPoint global = widget->mapToGlobal(local);
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void dragWithCursor(QWidget* widget, const QPoint& from, const QPoint& to, int steps)
{
    QCursor::setPos(from);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->mapFromGlobal(from));
    for (int i = 1; i <= steps; ++i) {
        moveMouse(widget, widget->mapFromGlobal(from + (to - from) * i / steps));
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, widget->mapFromGlobal(to));
}

}

namespace {

const QByteArray kScreenLayout = R"({
  "screens": [
    { "name": "Left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96 },
    { "name": "Right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96 }
  ]
})";

}

int main(int argc, char** argv)
{
    if (!SCTestEnv::useOffscreenScreens(kScreenLayout))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();

    int failures = 0;
    for (auto* run : { runRegionWindowTests, runDrawOverlayTests, runRecorderRegionWindowTests,
             runScreenshotRegionWindowTests, runAreaSelectorTests, runCountdownTests, runFullscreenToolbarTests,
             runQuickRecordBarTests })
        failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
