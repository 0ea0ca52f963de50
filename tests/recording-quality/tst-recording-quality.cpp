// The recording-quality model: bitrates, encoder values and the setting texts.

#include "engine/sc-recording-quality.h"

#include <QTest>

using namespace SCRecordingQuality;

class TestRecordingQuality : public QObject {
    Q_OBJECT

private slots:
    void bitrates_followLevelSizeAndRate_data();
    void bitrates_followLevelSizeAndRate();
    void bitrates_countNonPositiveInputsAsOne();
    void levelValues_matchEncoderTables_data();
    void levelValues_matchEncoderTables();
    void x264Options_carryRateFactorOnlyWhenConstantQuality();
    void fromSetting_trimsAndIgnoresCase_data();
    void fromSetting_trimsAndIgnoresCase();
    void settingValue_roundTripsEveryLevel();
    void frameRateFromSetting_keepsOnlyOfferedRates_data();
    void frameRateFromSetting_keepsOnlyOfferedRates();
    void customBitrateFromSetting_clampsOrDisables_data();
    void customBitrateFromSetting_clampsOrDisables();
    void megabytesPerMinute_roundsToNearest_data();
    void megabytesPerMinute_roundsToNearest();
};

void TestRecordingQuality::bitrates_followLevelSizeAndRate_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("megabytes");

    QTest::newRow("standard 1080p30") << int(Standard) << 1920 << 1080 << 30 << 4800 << 9600 << 36;
    QTest::newRow("high 1080p30") << int(High) << 1920 << 1080 << 30 << 8000 << 16000 << 60;
    QTest::newRow("best 1080p30") << int(Best) << 1920 << 1080 << 30 << 12800 << 25600 << 96;
    QTest::newRow("high 1080p24") << int(High) << 1920 << 1080 << 24 << 6998 << 13996 << 52;
    QTest::newRow("high 1080p60") << int(High) << 1920 << 1080 << 60 << 12126 << 24252 << 91;
    QTest::newRow("high 1440p30") << int(High) << 2560 << 1440 << 30 << 14222 << 28444 << 107;
    QTest::newRow("best 2160p60") << int(Best) << 3840 << 2160 << 60 << 77605 << 155210 << 582;
    QTest::newRow("standard 480p30 raised to floor") << int(Standard) << 640 << 480 << 30 << 1500 << 3000 << 11;
    QTest::newRow("best 4320p60 held at ceiling") << int(Best) << 7680 << 4320 << 60 << 150000 << 300000 << 1125;
    QTest::newRow("unknown level acts as high") << 7 << 1920 << 1080 << 30 << 8000 << 16000 << 60;
    QTest::newRow("huge sizes do not overflow") << int(High) << 2147483647 << 2147483647 << 2147483647
                                                << 150000 << 300000 << 1125;
}

void TestRecordingQuality::bitrates_followLevelSizeAndRate()
{
    QFETCH(int, level);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    const auto lvl = Level(level);

    QTEST(targetBitrateKbps(lvl, width, height, fps), "target");
    QTEST(maxBitrateKbps(lvl, width, height, fps), "maximum");
    QTEST(estimatedMegabytesPerMinute(lvl, width, height, fps), "megabytes");
}

void TestRecordingQuality::bitrates_countNonPositiveInputsAsOne()
{
    QCOMPARE(targetBitrateKbps(High, 0, 0, 0), 1500);
    QCOMPARE(targetBitrateKbps(Best, -1920, -1080, -30), 1500);
    QCOMPARE(targetBitrateKbps(High, 1920, 1080, 0), targetBitrateKbps(High, 1920, 1080, 1));
}

void TestRecordingQuality::levelValues_matchEncoderTables_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hardware");
    QTest::addColumn<int>("apple");
    QTest::addColumn<int>("crf");

    QTest::newRow("standard") << int(Standard) << "standard" << 26 << 55 << 26;
    QTest::newRow("high") << int(High) << "high" << 21 << 68 << 21;
    QTest::newRow("best") << int(Best) << "best" << 17 << 80 << 18;
    QTest::newRow("above range") << 3 << "high" << 21 << 68 << 21;
    QTest::newRow("below range") << -1 << "high" << 21 << 68 << 21;
}

void TestRecordingQuality::levelValues_matchEncoderTables()
{
    QFETCH(int, level);
    QTEST(settingValue(Level(level)), "text");
    QTEST(hardwareQualityLevel(Level(level)), "hardware");
    QTEST(appleQuality(Level(level)), "apple");
    QTEST(x264Crf(Level(level)), "crf");
}

void TestRecordingQuality::x264Options_carryRateFactorOnlyWhenConstantQuality()
{
    QCOMPARE(x264Options(High), QStringLiteral("preset=ultrafast crf=21 tune=zerolatency profile=baseline"));
    QCOMPARE(x264Options(Best), QStringLiteral("preset=ultrafast crf=18 tune=zerolatency profile=baseline"));
    QCOMPARE(x264BitrateOptions(), QStringLiteral("preset=ultrafast tune=zerolatency profile=baseline"));
}

void TestRecordingQuality::fromSetting_trimsAndIgnoresCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");

    QTest::newRow("standard") << "standard" << int(Standard);
    QTest::newRow("high") << "high" << int(High);
    QTest::newRow("best") << "best" << int(Best);
    QTest::newRow("capitals with blanks") << "  BEST \t" << int(Best);
    QTest::newRow("mixed case") << "Standard" << int(Standard);
    QTest::newRow("empty") << "" << int(High);
    QTest::newRow("unknown word") << "ultra" << int(High);
    QTest::newRow("number text") << "2" << int(High);
}

void TestRecordingQuality::fromSetting_trimsAndIgnoresCase()
{
    QFETCH(QString, text);
    QTEST(int(fromSetting(text)), "level");
}

void TestRecordingQuality::settingValue_roundTripsEveryLevel()
{
    QCOMPARE(allLevels(), (QList<Level> { Standard, High, Best }));
    for (const Level level : allLevels())
        QCOMPARE(fromSetting(settingValue(level)), level);
}

void TestRecordingQuality::frameRateFromSetting_keepsOnlyOfferedRates_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("fps");

    QTest::newRow("24") << 24 << 24;
    QTest::newRow("30") << 30 << 30;
    QTest::newRow("60") << 60 << 60;
    QTest::newRow("25") << 25 << 30;
    QTest::newRow("0") << 0 << 30;
    QTest::newRow("120") << 120 << 30;
}

void TestRecordingQuality::frameRateFromSetting_keepsOnlyOfferedRates()
{
    QFETCH(int, stored);
    QCOMPARE(frameRateOptions(), (QList<int> { 24, 30, 60 }));
    QTEST(frameRateFromSetting(stored), "fps");
}

void TestRecordingQuality::customBitrateFromSetting_clampsOrDisables_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("kbps");

    QTest::newRow("zero means automatic") << 0 << 0;
    QTest::newRow("negative means automatic") << -5 << 0;
    QTest::newRow("1 raised") << 1 << 1000;
    QTest::newRow("999 raised") << 999 << 1000;
    QTest::newRow("8000 kept") << 8000 << 8000;
    QTest::newRow("150000 kept") << 150000 << 150000;
    QTest::newRow("200000 lowered") << 200000 << 150000;
}

void TestRecordingQuality::customBitrateFromSetting_clampsOrDisables()
{
    QFETCH(int, stored);
    QTEST(customBitrateFromSetting(stored), "kbps");
}

void TestRecordingQuality::megabytesPerMinute_roundsToNearest_data()
{
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("megabytes");

    QTest::newRow("8000") << 8000 << 60;
    QTest::newRow("0.75 up") << 100 << 1;
    QTest::newRow("half away from zero") << 200 << 2; // 1.5
    QTest::newRow("0.375 down") << 50 << 0;
    QTest::newRow("zero") << 0 << 0;
}

void TestRecordingQuality::megabytesPerMinute_roundsToNearest()
{
    QFETCH(int, kbps);
    QTEST(megabytesPerMinute(kbps), "megabytes");
}

QTEST_GUILESS_MAIN(TestRecordingQuality)
#include "tst-recording-quality.moc"
