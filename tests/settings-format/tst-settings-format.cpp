#include "foundation/sc-setting-values.h"
#include "foundation/sc-settings-format.h"
#include "foundation/sc-startup-notices.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeStoreFile(const QByteArray& bytes)
{
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList keptCopies()
{
    const QFileInfo store(QSettings().fileName());
    return store.dir().entryList({ store.fileName() + QStringLiteral(".broken-*") }, QDir::Files);
}

}

class TestSettingsFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init()
    {
        QSettings().clear();
        const QFileInfo store(QSettings().fileName());
        for (const QString& name : keptCopies())
            QFile::remove(store.dir().filePath(name));
        SCStartupNotices::take();
    }

    void values_roundTripThroughTheFile_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("general group") << "general/language" << QVariant(QStringLiteral("de_DE"));
        QTest::newRow("bool") << "general/firstRun" << QVariant(false);
        QTest::newRow("int") << "recording/fps" << QVariant(30);
        QTest::newRow("numeric text stays text") << "recording/countdownSeconds" << QVariant(QStringLiteral("5"));
        QTest::newRow("empty text") << "hotkeys/recording" << QVariant(QString());
        QTest::newRow("point") << "quickRecordBar/position" << QVariant(QPoint(-20, 300));
        QTest::newRow("bytes") << "settingsWindow/geometry" << QVariant(QByteArray("\x00\x01\xff", 3));
        QTest::newRow("string list") << "mouse/list" << QVariant(QStringList { "a", "b, c" });
        QTest::newRow("top level key") << "ga_client_id" << QVariant(QStringLiteral("1234"));
        QTest::newRow("double") << "mouse/effect/alpha" << QVariant(0.25);
    }

    void values_roundTripThroughTheFile()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        {
            QSettings writer;
            writer.setValue(key, value);
        }
        // A fresh store object re-reads the file, as the next launch does.
        QSettings reader;
        QCOMPARE(reader.format(), SCSettingsFormat::format());
        QVERIFY(reader.fileName().endsWith(QStringLiteral("/Quilbern/Zentravo.json")));
        QVERIFY(reader.contains(key));
        QCOMPARE(reader.value(key), value);
        QCOMPARE(reader.value(key).typeId(), value.typeId());
    }

    void unreadableFile_reportsFormatError()
    {
        const QString path = QSettings().fileName();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not json");
        }
        QSettings broken;
        QCOMPARE(broken.status(), QSettings::FormatError);
        QVERIFY(broken.allKeys().isEmpty());
    }

    // A store that does not parse is kept aside before anything writes, so the first write cannot
    // replace every stored choice with one key; the user is told once the window shows.
    void unreadableFile_isKeptAsideAndAnnounced_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("truncated") << QByteArray("{\"general/language\": \"de_DE\", \"recording/fps\": 3");
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe garbage \x01", 13);
        QTest::newRow("array instead of object") << QByteArray("[\"general/language\", \"de_DE\"]");
        QTest::newRow("bare number") << QByteArray("42");
    }

    void unreadableFile_isKeptAsideAndAnnounced()
    {
        QFETCH(QByteArray, contents);
        writeStoreFile(contents);
        const QString store = QSettings().fileName();

        const QString kept = SCSettingsFormat::keepUnreadableStoreAside();
        QVERIFY(QRegularExpression(QStringLiteral("/Zentravo\\.json\\.broken-\\d{8}-\\d{6}$")).match(kept).hasMatch());
        QCOMPARE(contentsOf(kept), contents);
        QVERIFY(!QFile::exists(store));
        const QList<SCStartupNotices::Notice> notices = SCStartupNotices::take();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().title, QStringLiteral("Settings could not be read"));
        QVERIFY(notices.first().text.contains(kept));

        {
            QSettings settings;
            QVERIFY(!settings.contains(QStringLiteral("general/language")));
            settings.setValue(QStringLiteral("recording/fps"), 60);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QCOMPARE(QSettings().value(QStringLiteral("recording/fps")), QVariant(60));
        QCOMPARE(contentsOf(kept), contents);
        QCOMPARE(keptCopies().size(), 1);
    }

    void readableOrMissingFile_isLeftAlone_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("blank") << true << QByteArray(" \n");
        QTest::newRow("object") << true << QByteArray("{\"general/language\": \"de_DE\"}");
    }

    void readableOrMissingFile_isLeftAlone()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, contents);
        const QString store = QSettings().fileName();
        QFile::remove(store);
        if (present)
            writeStoreFile(contents);
        QCOMPARE(SCSettingsFormat::keepUnreadableStoreAside(), QString());
        QCOMPARE(QFile::exists(store), present);
        QCOMPARE(contentsOf(store), contents);
        QVERIFY(keptCopies().isEmpty());
        QVERIFY(SCStartupNotices::take().isEmpty());
    }

    void twoUnreadableFilesInOneSecond_bothKept()
    {
        writeStoreFile("first {");
        const QString first = SCSettingsFormat::keepUnreadableStoreAside();
        writeStoreFile("second {");
        const QString second = SCSettingsFormat::keepUnreadableStoreAside();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QCOMPARE(contentsOf(first), QByteArray("first {"));
        QCOMPARE(contentsOf(second), QByteArray("second {"));
    }

    // Numbers as a user may leave them in the file: only a whole number in range is used.
    void numberInRange_fromTheFile_data()
    {
        QTest::addColumn<QByteArray>("json"); // the value in the file; empty: absent
        QTest::addColumn<int>("expected");
        QTest::newRow("in range") << QByteArray("5") << 5;
        QTest::newRow("lowest") << QByteArray("1") << 1;
        QTest::newRow("highest") << QByteArray("100") << 100;
        QTest::newRow("zero") << QByteArray("0") << 7;
        QTest::newRow("negative") << QByteArray("-30") << 7;
        QTest::newRow("above") << QByteArray("101") << 7;
        QTest::newRow("fraction") << QByteArray("30.5") << 7;
        QTest::newRow("whole number written with a point") << QByteArray("30.0") << 30;
        QTest::newRow("huge") << QByteArray("1e300") << 7;
        QTest::newRow("beyond int") << QByteArray("4294967326") << 7;
        QTest::newRow("text of a number") << QByteArray("\" 42 \"") << 42;
        QTest::newRow("word") << QByteArray("\"sixty\"") << 7;
        QTest::newRow("empty text") << QByteArray("\"\"") << 7;
        QTest::newRow("true") << QByteArray("true") << 7;
        QTest::newRow("null") << QByteArray("null") << 7;
        QTest::newRow("list") << QByteArray("[5]") << 7;
        QTest::newRow("absent") << QByteArray() << 7;
    }

    void numberInRange_fromTheFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        // A key of its own per row: the store's cache never holds an earlier row's value.
        const QString key = QStringLiteral("numbers/") + QString::fromLatin1(QTest::currentDataTag());
        writeStoreFile(json.isEmpty() ? QByteArray("{}") : "{\"" + key.toUtf8() + "\": " + json + "}");
        const QSettings settings;
        QCOMPARE(SCSettingValues::numberInRange(settings, key, 1, 100, 7), expected);
    }

    void numberOf_onlyTheAllowedValues()
    {
        writeStoreFile("{\"a\": 60, \"b\": 45, \"c\": \"24\"}");
        const QSettings settings;
        const QList<int> allowed { 24, 30, 60 };
        QCOMPARE(SCSettingValues::numberOf(settings, QStringLiteral("a"), allowed, 30), 60);
        QCOMPARE(SCSettingValues::numberOf(settings, QStringLiteral("b"), allowed, 30), 30);
        QCOMPARE(SCSettingValues::numberOf(settings, QStringLiteral("c"), allowed, 30), 24);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFormat)
#include "tst-settings-format.moc"
