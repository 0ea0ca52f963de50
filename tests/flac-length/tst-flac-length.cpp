#include "engine/sc-flac-length.h"
#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

namespace {

const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
// The header's total-samples field: the low 4 bits of byte 21 and bytes 22 to 25 of the file.
constexpr qint64 kTotalOffset = 21;

// A FLAC file of `seconds` of a stereo tone at 48 kHz, made by ffmpeg.
bool makeFlac(const QString& path, int seconds)
{
    return SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
               { "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t",
                   QString::number(seconds), "-c:a", "flac", path })
        == 0;
}

// Clears the header's length, as a writer that never learnt it leaves the file.
bool clearLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(kTotalOffset))
        return false;
    char bytes[5];
    if (file.read(bytes, 5) != 5)
        return false;
    bytes[0] = char(bytes[0] & 0xF0);
    std::fill(bytes + 1, bytes + 5, 0);
    return file.seek(kTotalOffset) && file.write(bytes, 5) == 5;
}

QString probe(const QString& path, const QString& entries)
{
    QString out;
    SCTestEnv::run(kTools + QStringLiteral("/ffprobe"), { "-v", "error", "-show_entries", entries, "-of", "csv=p=0", path }, &out);
    return out;
}

// The samples per channel the header declares ("N/A" when it declares none).
QString declared(const QString& path)
{
    return probe(path, QStringLiteral("stream=duration_ts")).trimmed();
}

// The samples per channel ffmpeg decodes from the file.
qint64 decoded(const QString& path)
{
    qint64 samples = 0;
    for (const QString& line : probe(path, QStringLiteral("frame=nb_samples")).split('\n', Qt::SkipEmptyParts))
        samples += line.trimmed().toLongLong();
    return samples;
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

}

class TestFlacLength : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void complete_writesTheSamplesOfEveryWholeFrame_data();
    void complete_writesTheSamplesOfEveryWholeFrame();
    void complete_fileWithLength_isLeftUntouched();
    void complete_notFlac_isRefusedAndLeftUntouched();
};

void TestFlacLength::initTestCase()
{
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/flac-length.log")));
}

void TestFlacLength::complete_writesTheSamplesOfEveryWholeFrame_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("cutBytes");
    QTest::newRow("short file, read whole") << 2 << 0;
    QTest::newRow("long file, only its end read") << 600 << 0;
    QTest::newRow("last frame cut off") << 600 << 1000;
}

void TestFlacLength::complete_writesTheSamplesOfEveryWholeFrame()
{
    QFETCH(int, seconds);
    QFETCH(int, cutBytes);
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/%1-%2.flac").arg(seconds).arg(cutBytes);
    QVERIFY(makeFlac(path, seconds));
    if (cutBytes > 0)
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - cutBytes));
    QVERIFY(clearLength(path));
    QCOMPARE(declared(path), QStringLiteral("N/A"));

    QVERIFY(SCFlacLength::complete(path));
    const qint64 samples = decoded(path);
    QVERIFY(samples > 0);
    QCOMPARE(declared(path), QString::number(samples));
    if (cutBytes == 0)
        QCOMPARE(samples, qint64(seconds) * 48000);
}

void TestFlacLength::complete_fileWithLength_isLeftUntouched()
{
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/complete.flac");
    QVERIFY(makeFlac(path, 2));
    const QByteArray before = digest(path);
    QVERIFY(SCFlacLength::complete(path));
    QCOMPARE(digest(path), before);
}

void TestFlacLength::complete_notFlac_isRefusedAndLeftUntouched()
{
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/not-flac.flac");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(4096, 'x')) == 4096);
    file.close();
    const QByteArray before = digest(path);
    QVERIFY(!SCFlacLength::complete(path));
    QCOMPARE(digest(path), before);
}

QTEST_MAIN(TestFlacLength)
#include "tst-flac-length.moc"
