#include "foundation/sc-settings-format.h"

#include <QFile>
#include <QPoint>
#include <QTest>

class TestSettingsFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
        QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
        SCSettingsFormat::install();
    }

    void init() { QSettings().clear(); }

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
};

QTEST_GUILESS_MAIN(TestSettingsFormat)
#include "tst-settings-format.moc"
