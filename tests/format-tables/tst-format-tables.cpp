#include "foundation/sc-format-tables.h"

#include <QTest>
#include <QVariant>

class TestFormatTables : public QObject {
    Q_OBJECT

private:
    template <typename E>
    static void checkInverse(const QMap<E, QString>& strings, const QMap<QString, E>& map, int count)
    {
        QCOMPARE(strings.size(), count);
        QCOMPARE(map.size(), count);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            QCOMPARE(strings.value(it.value()), it.key());
        int expected = 0;
        for (auto it = strings.cbegin(); it != strings.cend(); ++it)
            QCOMPARE(static_cast<int>(it.key()), expected++);
    }

private Q_SLOTS:
    void tables_areExactInverses()
    {
        checkInverse(OUTPUT_FORMAT_STRINGS, OUTPUT_FORMAT_MAP, 8);
        checkInverse(SCREENSHOT_FORMAT_STRINGS, SCREENSHOT_FORMAT_MAP, 2);
        checkInverse(LANGUAGE_STRINGS, LANGUAGE_MAP, 9);
        checkInverse(LANGUAGE_NAME_STRINGS, LANGUAGE_NAME_MAP, 9);
    }

    void lookups()
    {
        QCOMPARE(OUTPUT_FORMAT_MAP.value(QStringLiteral("M3U8")), OutputFormat::M3U8);
        QCOMPARE(OUTPUT_FORMAT_MAP.value(QStringLiteral("FLAC")), OutputFormat::FLAC);
        QCOMPARE(OUTPUT_FORMAT_STRINGS.value(OutputFormat::MP3), QStringLiteral("MP3"));
        QVERIFY(!OUTPUT_FORMAT_MAP.contains(QStringLiteral("mp4")));
        QVERIFY(!OUTPUT_FORMAT_MAP.contains(QStringLiteral(" MP4")));
        QCOMPARE(LANGUAGE_STRINGS.value(Language::Japanese), QStringLiteral("ja_JP"));
        QCOMPARE(LANGUAGE_NAME_STRINGS.value(Language::SimplifiedChinese).toUtf8(), QByteArray("简体中文"));
        QCOMPARE(LANGUAGE_NAME_STRINGS.value(Language::TraditionalChinese).toUtf8(), QByteArray("繁體中文"));
        QCOMPARE(LANGUAGE_NAME_MAP.value(QString::fromUtf8("繁體中文")), Language::TraditionalChinese);
    }

    void countdown_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0 is off") << QVariant(0) << 0;
        QTest::newRow("10") << QVariant(10) << 10;
        QTest::newRow("text 5") << QVariant(QStringLiteral("5")) << 5;
        QTest::newRow("7 is not an option") << QVariant(7) << 3;
        QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 3;
        QTest::newRow("missing") << QVariant() << 3;
    }

    void countdown()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, seconds);
        QCOMPARE(RECORDING_COUNTDOWN_OPTIONS, QList<int>({ 0, 3, 5, 10 }));
        QCOMPARE(countdownSecondsFromSetting(stored), seconds);
    }
};

QTEST_GUILESS_MAIN(TestFormatTables)
#include "tst-format-tables.moc"
