#include "foundation/sc-crash-handler-macos.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-quit-signals.h"
#include "foundation/sc-settings-format.h"
#include "foundation/sc-single-instance.h"
#include "foundation/sc-translator.h"
#include "mainwindow/sc-main-window.h"
#include "platform/x11-connection-loss.h"
#include "platform/x11-display.h"
#include "widgets/combo-popup.h"
#include "widgets/tooltip-placement.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTimer>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kInitialWidth = 760;
constexpr int kInitialHeight = 400;
// Blocks at least this large (whole pictures) are mapped on their own and unmapped when freed.
// Left to itself, the allocator raises this bound to the largest block freed so far, and the
// pictures of every later recording then scatter over its thread heaps, where they stay.
constexpr int kOwnMappingBytes = 4 * 1024 * 1024;

QString newLogPath()
{
    const QString logFolder = SCLogger::defaultLogDirectory();
    QDir().mkpath(logFolder);
    return logFolder + QStringLiteral("/screen-recorder_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log");
}

QString chooseLanguage(const QSettings& settings)
{
    if (settings.contains(QStringLiteral("general/language")))
        return settings.value(QStringLiteral("general/language")).toString();
    const QString systemLocale = QLocale::system().name();
    SCLogger::instance()->info(QStringLiteral("System locale: %1").arg(systemLocale));
    return systemLocale;
}

}

int main(int argc, char* argv[])
{
    // A write to a pipe or socket whose reader is gone (an encoder or phone tool that died, the X
    // server going away) must fail with EPIPE where it happens, never end the program. Set before
    // any thread starts; the tools this program runs get the default action back when they start.
    std::signal(SIGPIPE, SIG_IGN);
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QApplication::setApplicationVersion(QStringLiteral("4.5.0"));
    SCSettingsFormat::install();
    SCCrashHandlerMacOS::initialize();

    // The program speaks X11 only: in a Wayland session it runs through the session's X server, so a
    // Wayland platform named by the session (or none) means xcb. Other platforms are left as named.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform.contains("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The toolkit aborts without a display, which would look like a crash: say why and leave instead.
    if (!X11Display::reachable()) {
        const QString message = QStringLiteral("cannot open display %1").arg(X11Display::name());
        std::fprintf(stderr, "Zentravo: %s\n", qPrintable(message));
        if (SCLogger::instance()->initialize(newLogPath()))
            SCLogger::instance()->error(message);
        return 1;
    }

    QApplication app(argc, argv);
    X11Display::releaseProbe();
    installComboPopupTheme(app);
    installTooltipPlacementFix(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/resources/AppIcon.icns")));

    SCSingleInstance guard(QStringLiteral("QuilbernZentravoSingleInstance"));
    if (!guard.claim())
        return 0;

    const QString logPath = newLogPath();
    SCLogger* logger = SCLogger::instance();
    if (logger->initialize(logPath)) {
        logger->info(QStringLiteral("Logger initialized successfully"));
        logger->info(QStringLiteral("Log file: %1").arg(logPath));
    } else {
        std::fputs("Failed to initialize logger\n", stderr);
    }
    logger->info(QStringLiteral("Application starting..."));

    // From here a shutdown, a logout, Ctrl+C or a closed terminal quits through the normal quit path,
    // which stops a running recording and lists its file. Signals that arrive before the event loop
    // runs wait in the notifier's socket.
    SCQuitSignals quitSignals;
    if (!quitSignals.install())
        logger->warning(QStringLiteral("Termination signals could not be caught; a recording is lost when one arrives"));

    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);

    QSettings settings;
    auto translator = std::make_shared<SCTranslator>(&app);
    const QString language = chooseLanguage(settings);
    if (translator->load(language)) {
        QApplication::installTranslator(translator.get());
        logger->info(QStringLiteral("Loaded translation for: %1").arg(language));
    } else {
        translator->load(QStringLiteral("en_US"));
        QApplication::installTranslator(translator.get());
        logger->info(QStringLiteral("Loaded fallback translation (en_US)"));
    }
    SCSettingsFormat::keepUnreadableStoreAside();

    logger->info(QStringLiteral("Creating main window..."));
    SCMainWindow window(SCMainWindowServices::defaults());
    window.setTranslator(translator);
    QObject::connect(&guard, &SCSingleInstance::activationRequested, &window, &SCMainWindow::activateFromAnotherLaunch);
    QObject::connect(&quitSignals, &SCQuitSignals::quitRequested, &window, [](int signalNumber) {
        SCLogger::instance()->info(QStringLiteral("Received %1; quitting").arg(QString::fromLocal8Bit(strsignal(signalNumber))));
        QCoreApplication::quit();
    });
    X11ConnectionLoss::install([&window] {
        SCLogger::instance()->error(QStringLiteral("The connection to the X display was lost; finishing and exiting"));
        window.stopRecordingBeforeExit();
    });
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.resize(kInitialWidth, kInitialHeight); });
    logger->info(QStringLiteral("Main window displayed"));

    return app.exec();
}
