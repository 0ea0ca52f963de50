// Screen identifiers, names, insets and the title-bar centring, on the offscreen platform with a
// screen layout of our own (a named screen and one with a device-path name).

#include "platform/macos-helpers.h"
#include "platform/macos-tray-workaround.h"
#include "widgets/sc-helpers.h"
#include "platform/sc-screen-name.h"
#include "sc-test-env.h"
#include "platform/x11-screens.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

const QByteArray kScreenLayout = R"({
  "screens": [
    { "name": "  Studio Display  ", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1 },
    { "name": "\\\\.\\DISPLAY2", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1 }
  ]
})";

QScreen* screenAt(int index)
{
    const auto screens = QGuiApplication::screens();
    return index < screens.size() ? screens.at(index) : nullptr;
}

} // namespace

class ScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { X11Screens::setMonitorSource({}); }

    void displayNumberId_data();
    void displayNumberId();
    void deviceId_data();
    void deviceId();
    void monitorName_data();
    void monitorName();
    void topInset_isAvailableTopMinusTop();
    void centerTitle_balancesMenuWidth();
    void centerTitle_withoutMenuWidget_leavesLayout();
    void trayWorkaround_needsNothing();
};

void ScreensTest::displayNumberId_data()
{
    QTest::addColumn<quint32>("number");
    QTest::addColumn<QString>("id");
    QTest::newRow("first") << 1u << "00000001-0001-0000-0000-000000000001";
    QTest::newRow("hex digits upper case") << 0x2Bu << "0000002B-002B-0000-0000-00000000002B";
    QTest::newRow("wider than four digits") << 0x4280A40u << "04280A40-4280A40-0000-0000-000004280A40";
    QTest::newRow("largest") << 0xFFFFFFFFu << "FFFFFFFF-FFFFFFFF-0000-0000-0000FFFFFFFF";
}

void ScreensTest::displayNumberId()
{
    QFETCH(quint32, number);
    QFETCH(QString, id);
    QCOMPARE(screenDeviceIdForDisplayNumber(number), id);
}

void ScreensTest::deviceId_data()
{
    using Monitors = std::optional<QList<QRect>>;
    QTest::addColumn<Monitors>("monitors");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("id");

    const Monitors two = QList<QRect> { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
    QTest::newRow("first monitor") << two << "DP-1" << QRect(0, 0, 1920, 1080)
                                   << screenDeviceIdForDisplayNumber(1);
    QTest::newRow("second monitor") << two << "DP-2" << QRect(1920, 0, 1280, 1024)
                                    << screenDeviceIdForDisplayNumber(2);
    QTest::newRow("name is not compared") << two << "HDMI-9" << QRect(1920, 0, 1280, 1024)
                                          << screenDeviceIdForDisplayNumber(2);
    QTest::newRow("no match, named: first monitor") << two << "DP-3" << QRect(5, 5, 800, 600)
                                                    << "00000001-0001-0000-0000-000000000001";
    QTest::newRow("no match, no name") << two << QString() << QRect(5, 5, 800, 600) << QString();
    QTest::newRow("no monitors") << Monitors(QList<QRect>()) << "DP-1" << QRect(0, 0, 1920, 1080) << QString();
    QTest::newRow("display unreadable") << Monitors() << "DP-1" << QRect(0, 0, 1920, 1080) << QString();
}

void ScreensTest::deviceId()
{
    QFETCH(std::optional<QList<QRect>>, monitors);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, id);
    X11Screens::setMonitorSource([monitors] { return monitors; });
    QCOMPARE(getScreenDeviceId(name, geometry), id);
}

void ScreensTest::monitorName_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks removed") << 0 << "Studio Display";
    QTest::newRow("device path") << 1 << QString();
    QTest::newRow("no screen") << 99 << QString();
}

void ScreensTest::monitorName()
{
    QFETCH(int, screen);
    QFETCH(QString, name);
    QCOMPARE(SCScreenName::monitorName(screenAt(screen)), name);
}

void ScreensTest::topInset_isAvailableTopMinusTop()
{
    QCOMPARE(macScreenTopInset(nullptr), 0);
    QScreen* screen = screenAt(0);
    QCOMPARE(macScreenTopInset(screen), screen->availableGeometry().top() - screen->geometry().top());
}

void ScreensTest::centerTitle_balancesMenuWidth()
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    auto* logo = new QLabel(QStringLiteral("logo"));
    auto* title = new QLabel(QStringLiteral("Zentravo"));
    title->setObjectName(QStringLiteral("titleWidget"));
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("menuWidget"));
    auto* menuButton = new QWidget;
    menuButton->setFixedSize(90, 20);
    (new QHBoxLayout(menu))->addWidget(menuButton);
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(menu);

    Helpers::centerTitleWidgetForMacOS(layout);

    QCOMPARE(layout->count(), 5);
    QWidget* balance = layout->itemAt(0)->widget();
    QVERIFY(balance && balance != logo);
    QCOMPARE(balance->parentWidget(), &bar);
    QCOMPARE(balance->minimumWidth(), menu->sizeHint().width());
    QCOMPARE(balance->maximumWidth(), menu->sizeHint().width());
    QVERIFY(layout->itemAt(1)->spacerItem());
    QCOMPARE(layout->stretch(1), 2);
    QCOMPARE(layout->itemAt(2)->widget(), title);
    QVERIFY(layout->itemAt(3)->spacerItem());
    QCOMPARE(layout->stretch(3), 2);
    QCOMPARE(layout->itemAt(4)->widget(), menu);
    QCOMPARE(logo->parentWidget(), &bar); // taken out of the layout, still alive
    Helpers::centerTitleWidgetForMacOS(nullptr);
}

void ScreensTest::centerTitle_withoutMenuWidget_leavesLayout()
{
    QWidget bar;
    auto* layout = new QHBoxLayout(&bar);
    auto* title = new QLabel(QStringLiteral("Zentravo"));
    title->setObjectName(QStringLiteral("titleWidget"));
    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("menuButton"));
    layout->addWidget(title);
    layout->addWidget(other);

    Helpers::centerTitleWidgetForMacOS(layout);

    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), title);
    QCOMPARE(layout->itemAt(1)->widget(), other);
}

void ScreensTest::trayWorkaround_needsNothing()
{
    QVERIFY(installMacTrayMenuWorkaround());
    QVERIFY(installMacTrayMenuWorkaround());
}

int main(int argc, char** argv)
{
    if (!SCTestEnv::useOffscreenScreens(kScreenLayout))
        return 1;
    QApplication app(argc, argv);
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-screens.moc"
