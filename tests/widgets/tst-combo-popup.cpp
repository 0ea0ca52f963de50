#include "widgets/combo-popup.h"
#include "sc-test-env.h"
#include "widget-pixels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Non-widget children of the application or of a popup container: the event-filter objects.
int helperObjects(const QObject* parent)
{
    int count = 0;
    for (const QObject* child : parent->children())
        if (!child->isWidgetType() && !child->inherits("QAbstractItemDelegate") && !child->inherits("QLayout"))
            ++count;
    return count;
}

QComboBox* makeCombo(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems({ QStringLiteral("MP4"), QStringLiteral("AVI"), QStringLiteral("FLV") });
    return box;
}

QWidget* openPopup(QComboBox* box)
{
    box->showPopup();
    QWidget* container = box->view()->window();
    return SCTestEnv::waitFor([&] { return container->isVisible(); }, 2000) ? container : nullptr;
}

}

class TestComboPopup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void install_themesExistingCombosAndIsIdempotent()
    {
        QWidget window;
        QComboBox* early = makeCombo(&window);
        QVERIFY(!early->view()->property("zentravoComboThemed").toBool());

        const int before = helperObjects(qApp);
        installComboPopupTheme(*qApp);
        QVERIFY(qApp->property("zentravoComboThemeInstalled").toBool());
        QCOMPARE(helperObjects(qApp), before + 1);
        QVERIFY(early->view()->property("zentravoComboThemed").toBool());
        QAbstractItemDelegate* delegate = early->view()->itemDelegate();

        installComboPopupTheme(*qApp);
        QCOMPARE(helperObjects(qApp), before + 1);
        QCOMPARE(early->view()->itemDelegate(), delegate);
    }

    void laterCombo_isThemedWhenPolishedBeforeItShows()
    {
        QWidget window;
        QComboBox* box = makeCombo(&window);
        box->ensurePolished();
        QAbstractItemView* view = box->view();
        QVERIFY(view->property("zentravoComboThemed").toBool());
        QVERIFY(qobject_cast<QStyledItemDelegate*>(view->itemDelegate()));
        QCOMPARE(view->itemDelegate()->parent(), view);
        QVERIFY(view->styleSheet().contains(QStringLiteral("selection-background-color: #443033;")));
        QCOMPARE(qobject_cast<QFrame*>(view)->frameShape(), QFrame::NoFrame);

        QWidget* container = view->window();
        QCOMPARE(container->objectName(), QStringLiteral("zentravoComboPopup"));
        QVERIFY(container->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(container->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!container->autoFillBackground());
        QVERIFY(container->property("zentravoPanelThemed").toBool());
        QVERIFY(!window.isVisible());
    }

    void popupShownTwice_isThemedOnce()
    {
        QWidget window;
        QComboBox* box = makeCombo(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QWidget* container = openPopup(box);
        QVERIFY(container);
        QAbstractItemDelegate* delegate = box->view()->itemDelegate();
        const int filters = helperObjects(container);
        QCOMPARE(filters, 2); // the panel's painter and the shaper for desktops without a compositing manager
        box->hidePopup();
        box->hide();
        box->show();
        QVERIFY(openPopup(box));
        QCOMPARE(box->view()->itemDelegate(), delegate);
        QCOMPARE(helperObjects(container), filters);
        box->hidePopup();
    }

    void popupPanel_isARoundedDarkPanel()
    {
        QWidget window;
        QComboBox* box = makeCombo(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* container = openPopup(box);
        QVERIFY(container);

        QImage image(container->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        container->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int w = image.width();
        const int h = image.height();
        // Rounded corners stay transparent, the edge is the border colour, the body the panel colour.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(w - 1, h - 1).alpha(), 0);
        QVERIFY_COLOR(image.pixelColor(0, h / 2), QColor(QStringLiteral("#42444D")), 3);
        QVERIFY_COLOR(image.pixelColor(w / 2, h - 2), QColor(QStringLiteral("#24252B")), 3);
        box->hidePopup();
    }

    void replacedView_isThemedAgain()
    {
        QWidget window;
        QComboBox* box = makeCombo(&window);
        box->ensurePolished();
        auto* view = new QListView;
        box->setView(view);
        QVERIFY(!view->property("zentravoComboThemed").toBool());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(view->property("zentravoComboThemed").toBool());
    }
};

int runComboPopupTests(int argc, char** argv)
{
    TestComboPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-combo-popup.moc"
