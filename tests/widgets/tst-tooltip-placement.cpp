#include "sc-test-env.h"
#include "widgets/tooltip-placement.h"
#include "widget-pixels.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolTip>

namespace {

QLabel* shownTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    return nullptr;
}

QLabel* showTip(const QPoint& cursor, const QString& text = QStringLiteral("Select capture ratio"))
{
    QCursor::setPos(cursor);
    QToolTip::showText(cursor, text);
    QLabel* tip = nullptr;
    SCTestEnv::waitFor([&] { return (tip = shownTip()) != nullptr; }, 2000);
    return tip;
}

}

class TestTooltipPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        installTooltipPlacementFix(*qApp);
    }

    void cleanup()
    {
        QToolTip::hideText();
        SCTestEnv::waitFor([] { return shownTip() == nullptr; }, 2000);
    }

    void qtPlacement_isMovedCloser_data()
    {
        QTest::addColumn<QPoint>("qtOffset");
        QTest::addColumn<QPoint>("expectedOffset");
        QTest::newRow("(2, 40) moves to (2, 22)") << QPoint(2, 40) << QPoint(2, 22);
        QTest::newRow("(2, 30) moves") << QPoint(2, 30) << QPoint(2, 22);
        QTest::newRow("(2, 48) moves") << QPoint(2, 48) << QPoint(2, 22);
        QTest::newRow("(2, 50) stays") << QPoint(2, 50) << QPoint(2, 50);
        QTest::newRow("(2, 29) stays") << QPoint(2, 29) << QPoint(2, 29);
        QTest::newRow("(0, 40) stays") << QPoint(0, 40) << QPoint(0, 40);
    }

    void qtPlacement_isMovedCloser()
    {
        QFETCH(QPoint, qtOffset);
        QFETCH(QPoint, expectedOffset);
        const QPoint cursor(300, 200);
        QLabel* tip = showTip(cursor);
        QVERIFY(tip);
        tip->move(cursor + qtOffset);
        QCOMPARE(tip->pos() - cursor, expectedOffset);
    }

    void nearTheRightEdge_isPulledBack()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint cursor(available.right() - 5, 200);
        QLabel* tip = showTip(cursor);
        QVERIFY(tip);
        tip->move(cursor + QPoint(2, 40));
        QCOMPARE(tip->x() + tip->width() - 1, available.right());
        QCOMPARE(tip->y(), cursor.y() + 22);
    }

    void pastTheBottom_staysWhereQtPutIt()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QLabel* tip = showTip(QPoint(300, 200));
        QVERIFY(tip);
        const QPoint cursor(300, available.bottom() - 22 - tip->height() + 2);
        QCursor::setPos(cursor);
        tip->move(cursor + QPoint(2, 40));
        QCOMPARE(tip->pos() - cursor, QPoint(2, 40));
    }

    void margin_isTrimmedAlsoWhenThePlacementStays()
    {
        QLabel* tip = showTip(QPoint(300, 200));
        QVERIFY(tip);
        QCOMPARE(tip->margin(), 1);
        tip->setMargin(4);
        tip->resize(tip->sizeHint());
        QCOMPARE(tip->margin(), 1);
        QCOMPARE(tip->size(), tip->sizeHint());
        const QPoint before = tip->pos();
        tip->move(before + QPoint(0, 1));
        QCOMPARE(tip->pos(), before + QPoint(0, 1));
    }

    void otherLabels_areLeftAlone()
    {
        QLabel label(QStringLiteral("plain"));
        label.setMargin(4);
        label.move(QCursor::pos() + QPoint(2, 40));
        label.show();
        QCOMPARE(label.margin(), 4);
        QCOMPARE(label.pos() - QCursor::pos(), QPoint(2, 40));
    }
};

int runTooltipPlacementTests(int argc, char** argv)
{
    TestTooltipPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-tooltip-placement.moc"
