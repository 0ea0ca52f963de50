// The AirPlay back end's pure parts: cutting the preview stream into JPEG images, reading ffprobe's
// answer into the converted frame size, and the conversion's ffmpeg arguments.

#include "phones/sc-airplay-conversion.h"
#include "phones/sc-airplay-jpeg-cutter.h"
#include "sc-test-jpeg.h"

#include <QImage>
#include <QTest>

namespace {

QByteArray jpeg(int width, int height, QColor colour = Qt::red)
{
    return testJpeg(width, height, colour);
}

const QByteArray kJunk("\x00\x12garbage\xFF\x00", 11);

}

class TestAirPlayUnits : public QObject {
    Q_OBJECT

private slots:
    void cutter_data();
    void cutter();
    void cutter_overFourMebibytesWithoutEnd_isCleared();
    void decode_data();
    void decode();
    void targetSize_data();
    void targetSize();
    void parseProbe_readsStreamsOfStandardOutput();
    void offsetSeconds_data();
    void offsetSeconds();
    void convertArguments_audioFilterFollowsTheOffset();
};

void TestAirPlayUnits::cutter_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("emitted"); // per read: the image returned, or empty

    const QByteArray a = jpeg(16, 16, Qt::red);
    const QByteArray b = jpeg(24, 16, Qt::green);
    const QByteArray c = jpeg(32, 16, Qt::blue);
    const qsizetype half = b.size() / 2;

    QTest::newRow("three images in one read: the third") << QList<QByteArray> { a + b + c } << QList<QByteArray> { c };
    QTest::newRow("image split across reads") << QList<QByteArray> { b.left(half), b.mid(half) }
                                              << QList<QByteArray> { {}, b };
    QTest::newRow("start marker split: the lone FF is kept")
        << QList<QByteArray> { kJunk + a.left(1), a.mid(1) } << QList<QByteArray> { {}, a };
    QTest::newRow("bytes before the first image are dropped") << QList<QByteArray> { kJunk + a + kJunk }
                                                              << QList<QByteArray> { a };
    QTest::newRow("a complete image then the start of the next")
        << QList<QByteArray> { a + c.left(10), c.mid(10) } << QList<QByteArray> { a, c };
}

void TestAirPlayUnits::cutter()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, emitted);
    SCAirPlayJpegCutter cutter;
    for (qsizetype i = 0; i < reads.size(); ++i)
        QCOMPARE(cutter.append(reads[i]), emitted[i]);
    QCOMPARE(cutter.size(), 0);
}

void TestAirPlayUnits::cutter_overFourMebibytesWithoutEnd_isCleared()
{
    SCAirPlayJpegCutter cutter;
    const QByteArray start("\xFF\xD8", 2);
    QVERIFY(cutter.append(start + QByteArray(SCAirPlayJpegCutter::kMaxBufferedBytes, 'x')).isEmpty());
    QCOMPARE(cutter.size(), 0);
    // The stream resynchronises at the next image.
    const QByteArray a = jpeg(8, 8);
    QCOMPARE(cutter.append(QByteArray(100, 'y') + a), a);
}

void TestAirPlayUnits::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // empty: dropped

    QTest::newRow("720x720 kept") << jpeg(720, 720) << QSize(720, 720);
    QTest::newRow("332x720 kept") << jpeg(332, 720) << QSize(332, 720);
    QTest::newRow("721x400 dropped") << jpeg(721, 400) << QSize();
    QTest::newRow("400x721 dropped") << jpeg(400, 721) << QSize();
    QTest::newRow("not a JPEG dropped") << QByteArray("\xFF\xD8garbage\xFF\xD9", 11) << QSize();
}

void TestAirPlayUnits::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QImage image = SCAirPlayJpegCutter::decode(bytes);
    QCOMPARE(image.isNull(), size.isEmpty());
    if (!size.isEmpty())
        QCOMPARE(image.size(), size);
}

void TestAirPlayUnits::targetSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QSize>("expected"); // empty: refused

    QTest::newRow("1170x2532 square") << 1170 << 2532 << "1:1" << QSize(1170, 2532);
    QTest::newRow("odd height made even") << 1170 << 2531 << "1:1" << QSize(1170, 2532);
    QTest::newRow("887x1921 SAR 0:1") << 887 << 1921 << "0:1" << QSize(888, 1922);
    QTest::newRow("886x1920 without SAR") << 886 << 1920 << "" << QSize(886, 1920);
    QTest::newRow("1080x1920 SAR 4:3") << 1080 << 1920 << "4:3" << QSize(1440, 1920);
    QTest::newRow("unreadable SAR means square") << 640 << 480 << "abc:1" << QSize(640, 480);
    QTest::newRow("SAR with three parts means square") << 640 << 480 << "4:3:1" << QSize(640, 480);
    QTest::newRow("height 8192 allowed") << 100 << 8192 << "1:1" << QSize(100, 8192);
    QTest::newRow("height 8193 refused") << 100 << 8193 << "1:1" << QSize();
    QTest::newRow("display width above 8192 refused") << 6200 << 100 << "4:3" << QSize();
    QTest::newRow("display width below 1 refused") << 1 << 100 << "1:2" << QSize();
    QTest::newRow("no width refused") << 0 << 100 << "1:1" << QSize();
    QTest::newRow("tiny frame stays at least 2x2") << 1 << 1 << "1:1" << QSize(2, 2);
}

void TestAirPlayUnits::targetSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, ratio);
    QFETCH(QSize, expected);
    const QByteArray json = QStringLiteral(R"({"streams":[{"codec_type":"video","width":%1,"height":%2%3}]})")
                                .arg(width)
                                .arg(height)
                                .arg(ratio.isEmpty() ? QString() : QStringLiteral(",\"sample_aspect_ratio\":\"%1\"").arg(ratio))
                                .toUtf8();
    const std::optional<QSize> size = SCAirPlayConversion::targetSize(SCAirPlayConversion::parseProbe(json));
    QCOMPARE(size.has_value(), !expected.isEmpty());
    if (size)
        QCOMPARE(*size, expected);
}

void TestAirPlayUnits::parseProbe_readsStreamsOfStandardOutput()
{
    const auto probe = SCAirPlayConversion::parseProbe(
        R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":10,"height":20},)"
        R"({"codec_type":"video","width":30,"height":40}]})");
    QVERIFY(probe.hasVideo);
    QVERIFY(probe.hasAudio);
    QCOMPARE(probe.width, 10); // the first video stream
    QCOMPARE(probe.height, 20);

    const auto videoOnly = SCAirPlayConversion::parseProbe(R"({"streams":[{"codec_type":"video","width":8,"height":8}]})");
    QVERIFY(!videoOnly.hasAudio);

    // Error text mixed into the JSON makes it unusable: no video, no conversion.
    const auto broken = SCAirPlayConversion::parseProbe(
        "[h264 @ 0x1] error while decoding\n{\"streams\":[{\"codec_type\":\"video\",\"width\":8,\"height\":8}]}");
    QVERIFY(!broken.hasVideo);
    QVERIFY(!SCAirPlayConversion::targetSize(broken));
}

void TestAirPlayUnits::offsetSeconds_data()
{
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<QString>("seconds");
    QTest::newRow("zero") << qint64(0) << "0.000000000";
    QTest::newRow("negative quarter second") << qint64(-250000000) << "-0.250000000";
    QTest::newRow("below a second negative") << qint64(-1) << "-0.000000001";
    QTest::newRow("positive") << qint64(1500000001) << "1.500000001";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-9223372036.854775808";
}

void TestAirPlayUnits::offsetSeconds()
{
    QFETCH(qint64, nanoseconds);
    QFETCH(QString, seconds);
    QCOMPARE(SCAirPlayConversion::offsetSeconds(nanoseconds), seconds);
}

void TestAirPlayUnits::convertArguments_audioFilterFollowsTheOffset()
{
    const auto withOffset = SCAirPlayConversion::convertArguments("in.mp4", "out.mp4", QSize(888, 1922), 0);
    QCOMPARE(withOffset.size(), 38);
    QCOMPARE(withOffset.at(7), QStringLiteral("in.mp4"));
    QCOMPARE(withOffset.at(37), QStringLiteral("out.mp4"));
    QVERIFY(withOffset.at(13).contains(QStringLiteral("pad=888:1922:")));
    QCOMPARE(withOffset.at(29), QStringLiteral("asetpts=PTS-STARTPTS+(0.000000000)/TB,aresample=async=1:first_pts=0"));
    const auto without = SCAirPlayConversion::convertArguments("in.mp4", "out.mp4", QSize(888, 1922), std::nullopt);
    QCOMPARE(without.at(29), QStringLiteral("aresample=async=1:first_pts=0"));
}

QTEST_GUILESS_MAIN(TestAirPlayUnits)
#include "tst-airplay-units.moc"
