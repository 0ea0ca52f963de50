// The region frame's size badge on a screen of device pixel ratio 2: physical pixels in the text,
// logical pixels in the placement.

#include "overlays/sc-region-line.h"
#include "overlays/sc-region-window.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTest>

namespace {

// 3840 x 2160 physical pixels: 1920 x 1080 logical at ratio 2.
const QByteArray kScreenLayout = R"({
  "screens": [ { "name": "Retina", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96 } ]
})";

QWidget* badge()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("regionSizeBadge"))
            return widget;
    return nullptr;
}

// A resize step that changes nothing, so the badge shows the frame as it is.
void touchRightEdge(const SCRegionWindow& frame)
{
    const QRect r = frame.region();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* line = qobject_cast<SCRegionLine*>(widget); line && line->pos() == QPoint(r.x() + r.width() - 5, r.y() + 5))
            emit line->edgeMoved(SCRegionLine::Right, r.x() + r.width());
}

}

class TestOverlaysScaled : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0); }

    void badge_data()
    {
        QTest::addColumn<QRect>("frameRect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inside");
        QTest::newRow("400 x 300 content") << QRect(100, 100, 410, 310) << QStringLiteral("800 × 600") << false;
        QTest::newRow("odd sizes") << QRect(100, 100, 343, 111) << QStringLiteral("666 × 202") << false;
        QTest::newRow("near the bottom") << QRect(100, 800, 410, 280) << QStringLiteral("800 × 540") << true;
    }

    void badge()
    {
        QFETCH(QRect, frameRect);
        QFETCH(QString, text);
        QFETCH(bool, inside);
        SCRegionWindow frame(nullptr);
        frame.setRegion(frameRect);
        touchRightEdge(frame);
        QWidget* shown = ::badge();
        QVERIFY(shown && shown->isVisible());
        QCOMPARE(shown->accessibleName(), text);
        const QRect content = frame.contentRect();
        QCOMPARE(shown->geometry().right(), content.right());
        QCOMPARE(shown->y(), inside ? content.bottom() - shown->height() - 12 : content.bottom() + 16);
    }
};

int main(int argc, char** argv)
{
    if (!SCTestEnv::useOffscreenScreens(kScreenLayout))
        return 1;
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestOverlaysScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-overlays-scaled.moc"
