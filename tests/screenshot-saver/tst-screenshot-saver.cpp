// The screenshot saver under Xvfb: regions of the real screen written as PNG and JPG, naming,
// folders, the clipboard and every failure path.

#include "engine/sc-screenshot-saver.h"
#include "foundation/sc-settings-format.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace {

const QRect kRegion(100, 50, 240, 120);
const QColor kLeftColour(220, 30, 30);
const QColor kRightColour(30, 60, 220);

// A frameless window over kRegion: left half one colour, right half another.
class TwoColourWindow : public QWidget {
public:
    TwoColourWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(kRegion);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width() / 2, height(), kLeftColour);
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), kRightColour);
    }
};

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QPixmap grabRegion()
{
    return QGuiApplication::primaryScreen()->grabWindow(0, kRegion.x(), kRegion.y(), kRegion.width(), kRegion.height());
}

QPixmap solidPixmap()
{
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::darkGreen);
    return pixmap;
}

}

class TestScreenshotSaver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void screenRegion_savedWithAutomaticName_readsBackWithSizeAndPixels_data();
    void screenRegion_savedWithAutomaticName_readsBackWithSizeAndPixels();
    void automaticName_sameSecond_getsNumberInsteadOfReplacing();
    void saveFolderNotAFullPath_writesToDefaultFolder_data();
    void saveFolderNotAFullPath_writesToDefaultFolder();
    void saveFolderChangedAfterConstruction_isCreatedOnSave();
    void explicitPath_createsMissingFolderChainAndReplacesFile();
    void failures_emitErrorAndKeepLastPath_data();
    void failures_emitErrorAndKeepLastPath();
    void clipboard_followsSetting();

private:
    QString folder_;
    // The program's own store, the one the saver reads.
    QSettings settings_;
};

void TestScreenshotSaver::initTestCase()
{
    folder_ = SCTestEnv::sandbox() + QStringLiteral("/shots");
}

void TestScreenshotSaver::init()
{
    QDir(folder_).removeRecursively();
    settings_.clear();
    settings_.setValue(QStringLiteral("screenshot/saveLocation"), folder_);
    settings_.setValue(QStringLiteral("screenshot/format"), QStringLiteral("PNG"));
    settings_.setValue(QStringLiteral("screenshot/copyToClipboard"), false);
}

void TestScreenshotSaver::screenRegion_savedWithAutomaticName_readsBackWithSizeAndPixels_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("readerFormat");
    QTest::addColumn<int>("tolerance");

    QTest::newRow("PNG") << "PNG" << "png" << QByteArray("png") << 0;
    QTest::newRow("JPG") << "JPG" << "jpg" << QByteArray("jpeg") << 12;
    QTest::newRow("jpg stored in lower case") << "jpg" << "jpg" << QByteArray("jpeg") << 12;
}

void TestScreenshotSaver::screenRegion_savedWithAutomaticName_readsBackWithSizeAndPixels()
{
    QFETCH(QString, format);
    QFETCH(QString, suffix);
    QFETCH(int, tolerance);
    settings_.setValue(QStringLiteral("screenshot/format"), format);

    TwoColourWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPixmap shot;
    QVERIFY(SCTestEnv::waitFor(
        [&shot] {
            shot = grabRegion();
            const QImage image = shot.toImage();
            return image.pixelColor(5, 5) == kLeftColour && image.pixelColor(kRegion.width() - 5, 5) == kRightColour;
        },
        5000));

    SCScreenshot saver;
    QSignalSpy saved(&saver, &SCScreenshot::screenshotSaved);
    QVERIFY(saver.saveScreenshot(shot, QString()));

    const QString path = saver.getLastSavedPath();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), path);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(folder_).absolutePath());
    const QRegularExpression name(
        QStringLiteral("^Screenshot_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.%1$").arg(suffix));
    QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));

    QImageReader reader(path);
    QTEST(reader.format(), "readerFormat");
    QCOMPARE(reader.size(), kRegion.size());
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    const QList<QPoint> leftPoints { { 5, 5 }, { 60, 60 }, { 110, 115 } };
    const QList<QPoint> rightPoints { { 130, 5 }, { 180, 60 }, { 235, 115 } };
    for (const QPoint& p : leftPoints)
        QVERIFY2(near(image.pixelColor(p), kLeftColour, tolerance), qPrintable(image.pixelColor(p).name()));
    for (const QPoint& p : rightPoints)
        QVERIFY2(near(image.pixelColor(p), kRightColour, tolerance), qPrintable(image.pixelColor(p).name()));
}

void TestScreenshotSaver::automaticName_sameSecond_getsNumberInsteadOfReplacing()
{
    SCScreenshot saver;
    QPixmap first(20, 10);
    first.fill(Qt::red);
    QPixmap second(30, 15);
    second.fill(Qt::blue);

    // A pair of saves can straddle a second boundary; try until one pair shares its second.
    QString firstPath;
    QString secondPath;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QDir(folder_).removeRecursively();
        QVERIFY(saver.saveScreenshot(first, QString()));
        firstPath = saver.getLastSavedPath();
        QVERIFY(saver.saveScreenshot(second, QString()));
        secondPath = saver.getLastSavedPath();
        if (secondPath.startsWith(firstPath.chopped(4)))
            break;
    }
    QCOMPARE(secondPath, firstPath.chopped(4) + QStringLiteral("_1.png"));
    QCOMPARE(QImage(firstPath).size(), QSize(20, 10));
    QCOMPARE(QImage(secondPath).size(), QSize(30, 15));

    QVERIFY(saver.saveScreenshot(first, QString()));
    if (saver.getLastSavedPath().startsWith(firstPath.chopped(4)))
        QCOMPARE(saver.getLastSavedPath(), firstPath.chopped(4) + QStringLiteral("_2.png"));
    QCOMPARE(QDir(folder_).entryList(QDir::Files).size(), 3);
}

void TestScreenshotSaver::saveFolderNotAFullPath_writesToDefaultFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "   ";
    QTest::newRow("relative") << "rel/shots";
}

// Never the file-system root, never the folder the program was started from.
void TestScreenshotSaver::saveFolderNotAFullPath_writesToDefaultFolder()
{
    QFETCH(QString, stored);
    settings_.setValue(QStringLiteral("screenshot/saveLocation"), stored);
    SCScreenshot saver;
    QVERIFY(saver.saveScreenshot(solidPixmap(), QString()));

    const QString expectedFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
        + QStringLiteral("/Zentravo");
    QCOMPARE(QFileInfo(saver.getLastSavedPath()).absolutePath(), expectedFolder);
    QVERIFY(QFileInfo::exists(saver.getLastSavedPath()));
    QVERIFY(QDir(QStringLiteral("/")).entryList({ QStringLiteral("Screenshot_*") }).isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("rel")));
}

void TestScreenshotSaver::saveFolderChangedAfterConstruction_isCreatedOnSave()
{
    SCScreenshot saver;
    QVERIFY(QFileInfo(folder_).isDir());

    const QString later = folder_ + QStringLiteral("/chosen/later");
    settings_.setValue(QStringLiteral("screenshot/saveLocation"), later);
    QVERIFY(saver.saveScreenshot(solidPixmap(), QString()));
    QCOMPARE(QFileInfo(saver.getLastSavedPath()).absolutePath(), later);
}

void TestScreenshotSaver::explicitPath_createsMissingFolderChainAndReplacesFile()
{
    SCScreenshot saver;
    const QString path = folder_ + QStringLiteral("/a/b/c/mine.png");
    QVERIFY(saver.saveScreenshot(solidPixmap(), path));
    QCOMPARE(saver.getLastSavedPath(), path);
    QCOMPARE(QImage(path).size(), QSize(40, 30));

    QPixmap bigger(64, 48);
    bigger.fill(Qt::white);
    QVERIFY(saver.saveScreenshot(bigger, path));
    QCOMPARE(QImage(path).size(), QSize(64, 48));
}

void TestScreenshotSaver::failures_emitErrorAndKeepLastPath_data()
{
    QTest::addColumn<bool>("nullPixmap");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("path"); // relative to the folder; empty: automatic name
    QTest::addColumn<QString>("message"); // "%1" stands for the target path

    QTest::newRow("null pixmap") << true << "PNG" << "" << "Cannot save empty screenshot";
    QTest::newRow("empty format") << false << "" << "" << "Failed to save screenshot to %1";
    QTest::newRow("unknown format") << false << "TIFFX" << "" << "Failed to save screenshot to %1";
    QTest::newRow("folder is a file") << false << "PNG" << "blocker/inside/x.png" << "Failed to save screenshot to %1";
}

void TestScreenshotSaver::failures_emitErrorAndKeepLastPath()
{
    QFETCH(bool, nullPixmap);
    QFETCH(QString, format);
    QFETCH(QString, path);
    QFETCH(QString, message);

    SCScreenshot saver;
    const QString earlier = folder_ + QStringLiteral("/earlier.png");
    QVERIFY(saver.saveScreenshot(solidPixmap(), earlier));
    QFile blocker(folder_ + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    settings_.setValue(QStringLiteral("screenshot/format"), format);
    QSignalSpy errors(&saver, &SCScreenshot::error);
    QSignalSpy saved(&saver, &SCScreenshot::screenshotSaved);
    const QString target = path.isEmpty() ? QString() : folder_ + QLatin1Char('/') + path;
    QVERIFY(!saver.saveScreenshot(nullPixmap ? QPixmap() : solidPixmap(), target));

    QCOMPARE(errors.size(), 1);
    QCOMPARE(saved.size(), 0);
    QCOMPARE(saver.getLastSavedPath(), earlier);
    const QString reported = errors.first().first().toString();
    if (message.contains(QLatin1String("%1"))) {
        const QString prefix = message.arg(QString());
        QVERIFY2(reported.startsWith(prefix), qPrintable(reported));
        const QString failedPath = reported.mid(prefix.size());
        QVERIFY2(path.isEmpty() ? failedPath.startsWith(folder_ + QStringLiteral("/Screenshot_")) : failedPath == target,
            qPrintable(failedPath));
        QVERIFY(!QFileInfo::exists(failedPath));
    } else {
        QCOMPARE(reported, message);
    }
    QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList({ "blocker", "earlier.png" }));
}

void TestScreenshotSaver::clipboard_followsSetting()
{
    SCScreenshot saver;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("left alone"));

    QVERIFY(saver.saveScreenshot(solidPixmap(), QString()));
    QCOMPARE(clipboard->text(), QStringLiteral("left alone"));

    settings_.remove(QStringLiteral("screenshot/copyToClipboard"));
    QVERIFY(saver.saveScreenshot(solidPixmap(), folder_ + QStringLiteral("/copied.png")));
    QVERIFY(SCTestEnv::waitFor([clipboard] { return clipboard->mimeData()->hasImage(); }, 5000));
    const QImage copied = clipboard->image();
    QCOMPARE(copied.size(), QSize(40, 30));
    QCOMPARE(copied.pixelColor(3, 3), QColor(Qt::darkGreen));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
    TestScreenshotSaver test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst-screenshot-saver.moc"
