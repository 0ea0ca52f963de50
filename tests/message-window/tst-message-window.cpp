// The program's message window: its widget tree, its buttons and style, the button row, the static calls
// answered through the test responder, and real modal runs driven by xdotool under Xvfb.

#include "widgets/sc-message-window.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using Button = SCMessageWindow::StandardButton;

QStringList buttonTexts(const SCMessageWindow& window)
{
    QStringList texts;
    const auto* row = window.findChild<QWidget*>(QStringLiteral("contentWidget"))->layout();
    for (int i = 0; i < row->count(); ++i) {
        QLayout* inner = row->itemAt(i)->layout();
        if (!inner || inner->count() == 0 || inner->itemAt(0)->spacerItem() == nullptr)
            continue;
        for (int j = 0; j < inner->count(); ++j)
            if (auto* button = qobject_cast<QPushButton*>(inner->itemAt(j)->widget()))
                texts << button->text();
    }
    return texts;
}

QPushButton* buttonWithText(const QWidget& window, const QString& text)
{
    for (auto* button : window.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

QImage iconImage(const QString& name)
{
    return QIcon(QStringLiteral(":/res/forms/images/") + name)
        .pixmap(QSize(24, 24), 1.0, QIcon::Normal, QIcon::Off)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Runs `action` once the modal message window is on screen and active; rejects the window if that
// does not happen in time, so a failing test never hangs in exec(). The result tells whether it ran.
std::shared_ptr<bool> whenModalIsActive(std::function<void(SCMessageWindow*)> action)
{
    auto* poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    auto ran = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, action, ran] {
        auto* window = qobject_cast<SCMessageWindow*>(QApplication::activeModalWidget());
        const bool ready = window && window->isVisible() && window->isActiveWindow();
        if (!ready && !deadline->hasExpired())
            return;
        poll->deleteLater();
        if (ready) {
            *ran = true;
            action(window);
        } else if (window) {
            window->reject();
        }
    });
    poll->start(20);
    return ran;
}

void xdotool(const QStringList& arguments)
{
    QString output;
    const int code = SCTestEnv::run(QStringLiteral("xdotool"), arguments, &output);
    if (code != 0)
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(u' ')), qPrintable(output));
}

}

class TestMessageWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        SCMessageWindow::setResponder({});
    }

    void construction_buildsTheNamedTree()
    {
        SCMessageWindow window;
        QVERIFY(window.isModal());
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.minimumWidth(), 400);
        QCOMPARE(window.maximumWidth(), 600);
        QCOMPARE(window.maximumHeight(), 400);
        QCOMPARE(window.clickedButton(), Button(0));

        auto* title = window.findChild<QWidget*>(QStringLiteral("titleWidget"));
        QVERIFY(title);
        QCOMPARE(title->minimumHeight(), 40);
        QCOMPARE(title->maximumHeight(), 40);
        QCOMPARE(title->layout()->contentsMargins(), QMargins(12, 6, 12, 6));
        auto* titleText = title->findChild<QLabel*>(QStringLiteral("titleTextLabel"));
        QVERIFY(titleText);
        QCOMPARE(titleText->alignment(), Qt::AlignCenter);
        QCOMPARE(titleText->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

        auto* content = window.findChild<QWidget*>(QStringLiteral("contentWidget"));
        QVERIFY(content);
        QCOMPARE(content->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
        QCOMPARE(content->layout()->spacing(), 16);
        auto* icon = content->findChild<QLabel*>(QStringLiteral("iconLabel"));
        auto* message = content->findChild<QLabel*>(QStringLiteral("messageLabel"));
        QVERIFY(icon && message);
        QVERIFY(icon->pixmap().isNull());
        QVERIFY(message->wordWrap());
        QVERIFY(message->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(buttonTexts(window).isEmpty());
    }

    void clickedButton_isReportedAndAccepts_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("yes") << int(SCMessageWindow::Yes);
        QTest::newRow("no") << int(SCMessageWindow::No);
        QTest::newRow("ok") << int(SCMessageWindow::Ok);
        QTest::newRow("cancel") << int(SCMessageWindow::Cancel);
    }

    // Whichever button of the row is clicked, the window ends accepted and names that button.
    void clickedButton_isReportedAndAccepts()
    {
        QFETCH(int, button);
        SCMessageWindow window;
        window.setStandardButtons(SCMessageWindow::Yes | SCMessageWindow::No | SCMessageWindow::Ok | SCMessageWindow::Cancel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton* target = nullptr;
        for (auto* candidate : window.findChildren<QPushButton*>())
            if (candidate->property("buttonType").toInt() == button)
                target = candidate;
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(int(window.clickedButton()), button);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());
    }

    // The window's own style: a button under the pointer lights up, the red primary one too.
    void styleSheet_hoveredButtonsLightUp()
    {
        SCMessageWindow window;
        window.setMessage(QStringLiteral("Stop the recording?"));
        window.setStandardButtons(SCMessageWindow::Ok | SCMessageWindow::Cancel);
        window.adjustSize();
        window.move(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto colourInside = [&](QPushButton* button) {
            const QPoint inside = button->mapToGlobal(QPoint(3, button->height() / 2));
            return window.screen()->grabWindow(0, inside.x(), inside.y(), 1, 1).toImage().pixelColor(0, 0);
        };
        const auto hover = [&](QPushButton* button) {
            const QPoint centre = button->mapToGlobal(button->rect().center());
            xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()) });
        };
        QPushButton* ok = buttonWithText(window, QStringLiteral("OK"));
        QPushButton* cancel = buttonWithText(window, QStringLiteral("Cancel"));
        QVERIFY(ok && cancel);
        QVERIFY(SCTestEnv::waitFor([&] { return colourInside(cancel) == QColor(QStringLiteral("#1D1E23")); }, 5000));
        QCOMPARE(colourInside(ok), QColor(QStringLiteral("#D34840")));

        hover(cancel);
        QVERIFY2(SCTestEnv::waitFor([&] { return colourInside(cancel) == QColor(QStringLiteral("#2B2B31")); }, 5000),
            qPrintable(colourInside(cancel).name()));
        QCOMPARE(colourInside(ok), QColor(QStringLiteral("#D34840")));
        hover(ok);
        QVERIFY2(SCTestEnv::waitFor([&] { return colourInside(ok) == QColor(QStringLiteral("#E2544C")); }, 5000),
            qPrintable(colourInside(ok).name()));
        QVERIFY(SCTestEnv::waitFor([&] { return colourInside(cancel) == QColor(QStringLiteral("#1D1E23")); }, 5000));
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5") });
    }

    void standardButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("primary");
        QTest::newRow("none") << 0 << QStringList() << QStringList();
        QTest::newRow("ok") << int(SCMessageWindow::Ok) << QStringList { "OK" } << QStringList { "OK" };
        QTest::newRow("ok and cancel") << int(SCMessageWindow::Ok | SCMessageWindow::Cancel)
                                       << QStringList { "OK", "Cancel" } << QStringList { "OK" };
        QTest::newRow("yes and ok, both primary")
            << int(SCMessageWindow::Ok | SCMessageWindow::Yes) << QStringList { "Yes", "OK" }
            << QStringList { "Yes", "OK" };
        QTest::newRow("all four in creation order")
            << int(SCMessageWindow::Cancel | SCMessageWindow::Ok | SCMessageWindow::No | SCMessageWindow::Yes)
            << QStringList { "Yes", "No", "OK", "Cancel" } << QStringList { "Yes", "OK" };
    }

    void standardButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, primary);

        SCMessageWindow window;
        window.setStandardButtons(SCMessageWindow::StandardButtons::fromInt(buttons));
        QCOMPARE(buttonTexts(window), texts);
        QStringList primaryTexts;
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->objectName() == QStringLiteral("primaryButton"))
                primaryTexts << button->text();
            else
                QVERIFY(button->objectName().isEmpty());
            QVERIFY(buttons & button->property("buttonType").toInt());
        }
        primaryTexts.sort();
        primary.sort();
        QCOMPARE(primaryTexts, primary);
    }

    void standardButtons_secondCallReplacesTheRow()
    {
        SCMessageWindow window;
        window.setStandardButtons(SCMessageWindow::Yes | SCMessageWindow::No);
        window.setStandardButtons(SCMessageWindow::Cancel);
        QCOMPARE(buttonTexts(window), QStringList { "Cancel" });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.findChildren<QPushButton*>().size(), 1);
    }

    void setButtonText_onlyReachesExistingButtons()
    {
        SCMessageWindow window;
        window.setButtonText(SCMessageWindow::Cancel, QStringLiteral("Keep recording"));
        window.setStandardButtons(SCMessageWindow::Ok | SCMessageWindow::Cancel);
        QCOMPARE(buttonTexts(window), (QStringList { "OK", "Cancel" }));
        window.setButtonText(SCMessageWindow::Ok, QStringLiteral("Quit"));
        window.setButtonText(SCMessageWindow::Yes, QStringLiteral("Never shown"));
        QCOMPARE(buttonTexts(window), (QStringList { "Quit", "Cancel" }));
    }

    void compactLayout_shrinksTheWindow()
    {
        SCMessageWindow window;
        window.setCompactLayout();
        QCOMPARE(window.minimumWidth(), 360);
        QCOMPARE(window.maximumWidth(), 480);
        QCOMPARE(window.minimumHeight(), 170);
        auto* content = window.findChild<QWidget*>(QStringLiteral("contentWidget"))->layout();
        QCOMPARE(content->contentsMargins(), QMargins(14, 18, 14, 20));
        QCOMPARE(content->spacing(), 16);
        QCOMPARE(qobject_cast<QBoxLayout*>(content->itemAt(0)->layout())->spacing(), 10);
    }

    void messageType_showsItsIcon_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("information") << int(SCMessageWindow::Information) << QStringLiteral("info.svg");
        QTest::newRow("warning") << int(SCMessageWindow::Warning) << QStringLiteral("warning.svg");
        QTest::newRow("critical") << int(SCMessageWindow::Critical) << QStringLiteral("critical.svg");
        QTest::newRow("question") << int(SCMessageWindow::Question) << QStringLiteral("question.svg");
        QTest::newRow("unknown falls back to information") << 7 << QStringLiteral("info.svg");
    }

    void messageType_showsItsIcon()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        SCMessageWindow window;
        window.setMessageType(SCMessageWindow::MessageType(type));
        auto* label = window.findChild<QLabel*>(QStringLiteral("iconLabel"));
        QCOMPARE(label->alignment(), Qt::AlignTop | Qt::AlignHCenter);
        QVERIFY(!label->hasScaledContents());
        const QPixmap pixmap = label->pixmap();
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(24, 24));
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), iconImage(icon));
    }

    void titleAndMessage_areShown()
    {
        SCMessageWindow window;
        window.setTitle(QStringLiteral("Screenshot saved"));
        window.setMessage(QStringLiteral("Saved to /tmp/x.png"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Screenshot saved"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("titleTextLabel"))->text(),
            QStringLiteral("Screenshot saved"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("messageLabel"))->text(),
            QStringLiteral("Saved to /tmp/x.png"));
    }

    void staticCalls_returnTheResponderChoice_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("information, OK") << false << int(SCMessageWindow::Ok) << int(SCMessageWindow::Ok)
                                         << int(SCMessageWindow::Ok);
        QTest::newRow("information, rejected") << false << int(SCMessageWindow::Ok) << 0 << 0;
        QTest::newRow("warning, OK") << true << int(SCMessageWindow::Ok) << int(SCMessageWindow::Ok)
                                     << int(SCMessageWindow::Ok);
        QTest::newRow("warning, Cancel of two")
            << true << int(SCMessageWindow::Ok | SCMessageWindow::Cancel) << int(SCMessageWindow::Cancel)
            << int(SCMessageWindow::Cancel);
        QTest::newRow("a button not shown cannot be clicked")
            << false << int(SCMessageWindow::Ok) << int(SCMessageWindow::Yes) << 0;
        QTest::newRow("no buttons, only rejection") << false << 0 << 0 << 0;
    }

    void staticCalls_returnTheResponderChoice()
    {
        QFETCH(bool, warning);
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QFETCH(int, expected);

        QString seenTitle;
        QString seenText;
        const QPixmap expectedIcon = QPixmap::fromImage(iconImage(warning ? "warning.svg" : "info.svg"));
        bool iconMatches = false;
        SCMessageWindow::setResponder([&](SCMessageWindow& window) {
            seenTitle = window.windowTitle();
            seenText = window.findChild<QLabel*>(QStringLiteral("messageLabel"))->text();
            iconMatches = window.findChild<QLabel*>(QStringLiteral("iconLabel"))
                              ->pixmap()
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                == expectedIcon.toImage();
            return Button(answer);
        });
        const auto flags = SCMessageWindow::StandardButtons::fromInt(buttons);
        const QString title = QStringLiteral("Title");
        const QString text = QStringLiteral("Text");
        const Button result = warning ? SCMessageWindow::warning(nullptr, title, text, flags)
                                      : SCMessageWindow::information(nullptr, title, text, flags);
        QCOMPARE(int(result), expected);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, text);
        QVERIFY(iconMatches);
    }

    void information_isCentredOnItsParentOrTheScreen()
    {
        QWidget parent;
        parent.setGeometry(100, 150, 900, 700);
        QPoint centre;
        SCMessageWindow::setResponder([&](SCMessageWindow& window) {
            centre = window.geometry().center();
            return SCMessageWindow::Ok;
        });
        SCMessageWindow::information(&parent, QStringLiteral("T"), QStringLiteral("M"), SCMessageWindow::Ok);
        QVERIFY((centre - parent.geometry().center()).manhattanLength() <= 1);

        SCMessageWindow::information(nullptr, QStringLiteral("T"), QStringLiteral("M"), SCMessageWindow::Ok);
        QVERIFY((centre - QGuiApplication::primaryScreen()->geometry().center()).manhattanLength() <= 1);
    }

    void realWindow_okClickedWithTheMouse_returnsOk()
    {
        const auto ran = whenModalIsActive([](SCMessageWindow* window) {
            QPushButton* ok = buttonWithText(*window, QStringLiteral("OK"));
            const QPoint target = ok->mapToGlobal(ok->rect().center());
            xdotool({ QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                QStringLiteral("click"), QStringLiteral("1") });
        });
        const Button result = SCMessageWindow::information(nullptr, QStringLiteral("Screenshot saved"),
            QStringLiteral("The screenshot was saved."), SCMessageWindow::Ok);
        QVERIFY(*ran);
        QCOMPARE(result, SCMessageWindow::Ok);
        QCOMPARE(int(result), 0x400);
    }

    void realWindow_escapeKey_returnsZeroNotCancel()
    {
        const auto ran = whenModalIsActive(
            [](SCMessageWindow*) { xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }); });
        const Button result = SCMessageWindow::warning(nullptr, QStringLiteral("No microphone"),
            QStringLiteral("No microphone device was found."), SCMessageWindow::Ok | SCMessageWindow::Cancel);
        QVERIFY(*ran);
        QCOMPARE(int(result), 0);
    }

    void realWindow_emptyButtonRow_endsOnlyByEscape()
    {
        int buttons = -1;
        const auto ran = whenModalIsActive([&buttons](SCMessageWindow* window) {
            buttons = int(window->findChildren<QPushButton*>().size());
            QTest::keyClick(window, Qt::Key_Escape);
        });
        QCOMPARE(int(SCMessageWindow::information(nullptr, QStringLiteral("T"), QStringLiteral("M"), {})), 0);
        QVERIFY(*ran);
        QCOMPARE(buttons, 0);
    }

    void ownWindow_relabelledButtons_reportTheClick()
    {
        QWidget parent;
        parent.resize(760, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        SCMessageWindow window(&parent);
        window.setCompactLayout();
        window.setMessageType(SCMessageWindow::Question);
        window.setTitle(QStringLiteral("Quit"));
        window.setMessage(QStringLiteral("A recording is running. Quit anyway?"));
        window.setStandardButtons(SCMessageWindow::Ok | SCMessageWindow::Cancel);
        window.setButtonText(SCMessageWindow::Ok, QStringLiteral("Quit"));
        window.setButtonText(SCMessageWindow::Cancel, QStringLiteral("Keep recording"));
        window.adjustSize();
        const auto ran = whenModalIsActive([](SCMessageWindow* shown) {
            QTest::mouseClick(buttonWithText(*shown, QStringLiteral("Keep recording")), Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QVERIFY(*ran);
        QCOMPARE(window.clickedButton(), SCMessageWindow::Cancel);
    }

    void screenshot_looksDarkWithARedPrimaryButton()
    {
        SCMessageWindow window;
        window.setMessageType(SCMessageWindow::Information);
        window.setTitle(QStringLiteral("Screenshot saved"));
        window.setMessage(QStringLiteral("The screenshot was saved to your Pictures folder and copied to the clipboard."));
        window.setStandardButtons(SCMessageWindow::Ok | SCMessageWindow::Cancel);
        window.adjustSize();
        window.move(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton* ok = buttonWithText(window, QStringLiteral("OK"));
        QPushButton* cancel = buttonWithText(window, QStringLiteral("Cancel"));
        QVERIFY(ok && cancel);
        QVERIFY(ok->x() < cancel->x());

        QImage shot;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                shot = window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                           .toImage();
                return shot.pixelColor(window.width() / 2, 45) == QColor(QStringLiteral("#1D1E23"));
            },
            5000));
        QDir().mkpath(SCTestEnv::sandbox() + QStringLiteral("/screenshots"));
        shot.save(SCTestEnv::sandbox() + QStringLiteral("/screenshots/message-window.png"));

        // Title bar, content, the red OK and the outlined Cancel.
        QCOMPARE(shot.pixelColor(window.width() - 20, 20), QColor(QStringLiteral("#202126")));
        QCOMPARE(shot.pixelColor(window.width() / 2, window.height() - 6), QColor(QStringLiteral("#1D1E23")));
        const QPoint okCentre = ok->mapTo(&window, QPoint(3, ok->height() / 2));
        QCOMPARE(shot.pixelColor(okCentre), QColor(QStringLiteral("#D34840")));
        const QPoint cancelInside = cancel->mapTo(&window, QPoint(3, cancel->height() / 2));
        QCOMPARE(shot.pixelColor(cancelInside), QColor(QStringLiteral("#1D1E23")));
        // 21 px content + 1 px bottom padding against 22 px content: both buttons stand equally tall.
        QCOMPARE(ok->height(), cancel->height());
    }
};

QTEST_MAIN(TestMessageWindow)
#include "tst-message-window.moc"
