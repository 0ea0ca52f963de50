// The file list store (file_data.json: loading, broken files, saving that survives crashes and
// failing writes) and the hand-off to the external editor.

#include "files-fixture.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-startup-notices.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QThread>

using namespace FilesFixture;

namespace {

const QString kHelper = QStringLiteral(FILES_SAVE_HELPER);

QStringList brokenCopies()
{
    return QDir(dataFolder()).entryList({ QStringLiteral("file_data.json.broken-*") }, QDir::AllEntries | QDir::Hidden);
}

QStringList paths(const QList<FileData>& entries)
{
    QStringList result;
    for (const FileData& entry : entries)
        result << entry.filepath;
    return result;
}

// A list of `count` entries naming `path`, as the program writes it.
QByteArray listOf(int count, const QString& path)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(FileData(path, { { QStringLiteral("type"), QStringLiteral("video") } }).toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString editorFolder()
{
    return SCTestEnv::sandbox() + QStringLiteral("/tools");
}

// A fake editor: keeps a copy of the parameters file it was given and its argument list.
void installFakeEditor(const QString& folder)
{
    QDir(folder).removeRecursively();
    writeScript(folder + QStringLiteral("/Vedrolan"),
        "#!/bin/sh\n"
        "dir=$(dirname \"$0\")\n"
        "cp \"$1\" \"$dir/received.ini\"\n"
        "printf '%s\\n' \"$#\" \"$@\" > \"$dir/args.tmp\" && mv \"$dir/args.tmp\" \"$dir/args.txt\"\n");
}

// The editor's argument lines (count first), once it has run.
QStringList editorArguments(const QString& folder)
{
    const QString file = folder + QStringLiteral("/args.txt");
    if (!SCTestEnv::waitFor([&] { return QFileInfo::exists(file); }, 10000))
        return {};
    QStringList lines = SCTestEnv::readText(file).split(u'\n');
    lines.removeLast();
    QFile::remove(file);
    return lines;
}

QString paramsPath()
{
    return dataFolder() + QStringLiteral("/video_editor_params.ini");
}

}

class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        recordMessages();
    }

    void init()
    {
        resetDataFolder();
        QDir(SCTestEnv::sandbox() + QStringLiteral("/produced")).removeRecursively();
        SCStartupNotices::take();
        messages().clear();
        QSettings().remove(QStringLiteral("editor/program"));
        installFakeEditor(editorFolder());
    }

    // --- loading --------------------------------------------------------------------------

    void load_listFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "$EXISTS" and "$GONE" stand for two paths
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QStringList>("loaded");

        const QByteArray two = R"([{"filepath": "$EXISTS", "properties": {"type": "video"}},)"
                               R"( {"filepath": "$EXISTS", "properties": {"type": "audio"}}])";
        QTest::newRow("none") << QByteArray() << false << false << QStringList();
        QTest::newRow("0 bytes") << QByteArray() << true << true << QStringList();
        QTest::newRow("half a file") << two.left(two.size() / 2) << true << true << QStringList();
        QTest::newRow("object") << QByteArray("{}") << true << true << QStringList();
        QTest::newRow("null") << QByteArray("null") << true << true << QStringList();
        QTest::newRow("no objects") << QByteArray(R"([1,"x",null])") << true << false << QStringList();
        QTest::newRow("two entries") << two << true << false << QStringList { "$EXISTS", "$EXISTS" };
        QTest::newRow("no properties") << QByteArray(R"([{"filepath": "$EXISTS"}])") << true << false
                                       << QStringList { "$EXISTS" };
        QTest::newRow("extra members")
            << QByteArray(R"([{"note": "kept", "filepath": "$EXISTS", "properties": {"type": "audio", "extra": 1}}])")
            << true << false << QStringList { "$EXISTS" };
        // A file on a drive that is not mounted now: the entry stays, in the list file too.
        QTest::newRow("extra members, a missing file")
            << QByteArray(R"([{"filepath": "$GONE", "properties": {"type": "video"}},)"
                          R"( {"note": "kept", "filepath": "$EXISTS", "properties": {"type": "audio", "extra": 1}}])")
            << true << false << QStringList { "$GONE", "$EXISTS" };
    }

    void load_listFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(bool, broken);
        QFETCH(QStringList, loaded);
        const QString exists = makeFile(QStringLiteral("Recording_2025_01_02_10-11-12.mp4"));
        const QString gone = SCTestEnv::sandbox() + QStringLiteral("/produced/gone.mp4");
        const auto expand = [&](QByteArray text) {
            return text.replace("$EXISTS", exists.toUtf8()).replace("$GONE", gone.toUtf8());
        };
        content = expand(content);
        loaded.replaceInStrings(QStringLiteral("$EXISTS"), exists);
        loaded.replaceInStrings(QStringLiteral("$GONE"), gone);
        if (present)
            writeFile(listPath(), content);

        {
            SCFileManager manager;
            QCOMPARE(paths(manager.getAllFiles()), loaded);
            const QList<SCStartupNotices::Notice> notices = SCStartupNotices::take();
            if (broken) {
                QCOMPARE(notices.size(), 1);
                QCOMPARE(brokenCopies().size(), 1);
                const QString kept = dataFolder() + u'/' + brokenCopies().first();
                QVERIFY2(notices.first().text.contains(kept), qPrintable(notices.first().text));
                QCOMPARE(SCTestEnv::readFile(kept), content);
                QVERIFY(!QFileInfo::exists(listPath()));
            } else {
                QVERIFY(notices.isEmpty());
                QVERIFY(brokenCopies().isEmpty());
                QCOMPARE(QFileInfo::exists(listPath()), present);
                if (present)
                    QCOMPARE(SCTestEnv::readFile(listPath()), content);
            }

            manager.addFile(QStringLiteral("/new/Recording.mp4"), QStringLiteral("video"));
            QJsonParseError error;
            const QJsonDocument saved = QJsonDocument::fromJson(SCTestEnv::readFile(listPath()), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(saved.isArray());
            QCOMPARE(listedPaths(), QStringList { QStringLiteral("/new/Recording.mp4") } + loaded);
            // A save writes exactly the two members; keys inside "properties" stay.
            for (const QJsonValue& element : saved.array())
                QCOMPARE(element.toObject().keys(), (QStringList { "filepath", "properties" }));
            if (content.contains("\"extra\""))
                QCOMPARE(saved.array().last().toObject().value("properties").toObject().value("extra").toInt(), 1);
        }
        if (broken) // the copy is left alone by every later save
            QCOMPARE(SCTestEnv::readFile(dataFolder() + u'/' + brokenCopies().first()), content);
    }

    void load_folderInPlaceOfList_isSetAside()
    {
        QDir().mkpath(listPath());
        SCFileManager manager;
        QVERIFY(manager.getAllFiles().isEmpty());
        QCOMPARE(SCStartupNotices::take().size(), 1);
        QCOMPARE(brokenCopies().size(), 1);
        QVERIFY(QFileInfo(dataFolder() + u'/' + brokenCopies().first()).isDir());
        manager.addFile(QStringLiteral("/a.png"), QStringLiteral("screenshot"));
        QCOMPARE(listedPaths(), QStringList { QStringLiteral("/a.png") });
    }

    void load_brokenListThatCannotBeRenamed_isNeverSavedOver()
    {
        const QByteArray broken = "[{\"filepath\": ";
        writeFile(listPath(), broken);
        // Taken names make the rename fail (this second and the next, should the clock move on).
        const QDateTime now = QDateTime::currentDateTime();
        for (const QDateTime& stamp : { now, now.addSecs(1) })
            writeFile(listPath() + QStringLiteral(".broken-") + stamp.toString(QStringLiteral("yyyyMMdd-HHmmss")), "taken");
        {
            SCFileManager manager;
            QCOMPARE(SCStartupNotices::take().size(), 1);
            manager.addFile(QStringLiteral("/a.png"), QStringLiteral("screenshot"));
            QVERIFY(!manager.saveToFile());
            QCOMPARE(manager.getAllFiles().size(), 1);
        }
        QCOMPARE(SCTestEnv::readFile(listPath()), broken);
    }

    // --- saving and adding ----------------------------------------------------------------

    void firstStart_withoutList_leavesEmptyArrayAfterQuit()
    {
        QtMessageHandler previous = qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
        SCTestEnv::consoleMessages().clear();
        {
            SCFileManager manager;
            QVERIFY(manager.getAllFiles().isEmpty());
        }
        qInstallMessageHandler(previous);
        QCOMPARE(SCTestEnv::consoleMessages().filter(QStringLiteral("Could not open file for reading:")).size(), 1);
        QCOMPARE(SCTestEnv::readFile(listPath()), QByteArray("[\n]\n"));
    }

    void addFile_samePathTwice_newestFirstWithDateAndType()
    {
        SCFileManager manager;
        manager.addFile(QStringLiteral("/m/a.mp4"), QStringLiteral("video"));
        manager.addFile(QStringLiteral("/m/b.mp3"), QStringLiteral("audio"));
        manager.addFile(QStringLiteral("/m/a.mp4"), QStringLiteral("video"));
        QCOMPARE(listedPaths(), (QStringList { "/m/a.mp4", "/m/b.mp3", "/m/a.mp4" }));
        const QJsonObject properties = readList().at(0).toObject().value("properties").toObject();
        QCOMPARE(properties.value("type").toString(), QStringLiteral("video"));
        static const QRegularExpression localTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)"));
        QVERIFY2(localTime.match(properties.value("dateAdded").toString()).hasMatch(),
            qPrintable(properties.value("dateAdded").toString()));

        QCOMPARE(paths(manager.getFilesByType(QStringLiteral("video"))), (QStringList { "/m/a.mp4", "/m/a.mp4" }));
        QVERIFY(manager.getFilesByType(QStringLiteral("Video")).isEmpty());
    }

    // A helper saves a 5,000-entry list over and over; it is killed at random moments.
    void save_killedAtRandomMoments_leavesCompleteList()
    {
        const QString existing = makeFile(QStringLiteral("Recording.mp4"));
        writeFile(listPath(), listOf(5000, existing));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        qInfo("seed %u", seed);
        qsizetype previous = 5000;
        for (int round = 0; round < 20; ++round) {
            QProcess helper;
            helper.start(kHelper, { QStringLiteral("loop"), existing });
            QVERIFY(helper.waitForStarted(5000));
            QVERIFY(helper.waitForReadyRead(20000));
            QCOMPARE(helper.readLine().trimmed(), QByteArray("ready"));
            QThread::usleep(random.bounded(40000));
            helper.kill();
            QVERIFY(helper.waitForFinished(5000));
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

            QJsonParseError error;
            const QJsonDocument list = QJsonDocument::fromJson(SCTestEnv::readFile(listPath()), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.errorString())));
            // Every kill leaves the last complete save, and one was complete before "ready".
            QVERIFY(list.array().size() > previous);
            previous = list.array().size();
            for (const QJsonValue& element : list.array())
                QCOMPARE(element.toObject().value("filepath").toString(), existing);
        }
    }

    void save_failingWrite_leavesPreviousFileUntouched()
    {
        const QString existing = makeFile(QStringLiteral("Recording.mp4"));
        writeFile(listPath(), listOf(2000, existing));
        const QByteArray before = SCTestEnv::readFile(listPath());
        QString output;
        // The helper limits its file size below the list's and reports what saveToFile returned.
        QCOMPARE(SCTestEnv::run(kHelper, { QStringLiteral("limited"), existing }, &output), 0);
        QCOMPARE(output.trimmed(), QStringLiteral("saved 0"));
        QCOMPARE(SCTestEnv::readFile(listPath()), before);
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { "file_data.json" });
    }

    void addFile_listCannotBeWritten_tellsOnceAndKeepsEntries()
    {
        SCFileManager manager;
        // A folder in the list file's place: every save fails.
        QFile::remove(listPath());
        QVERIFY(QDir().mkpath(listPath() + QStringLiteral("/taken")));
        manager.addFile(QStringLiteral("/m/a.mp4"), QStringLiteral("video"));
        manager.addFile(QStringLiteral("/m/b.mp4"), QStringLiteral("video"));
        QVERIFY(SCTestEnv::waitFor([] { return !messages().isEmpty(); }, 5000));
        QCoreApplication::processEvents();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(listPath()), qPrintable(messages().first()));
        QCOMPARE(paths(manager.getAllFiles()), (QStringList { "/m/b.mp4", "/m/a.mp4" }));
    }

    // --- editor hand-off ------------------------------------------------------------------

    void paramsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("recording with both companions")
            << "Recording_2025_01_02_10-11-12.mp4" << true << true
            << QStringList { "video filepath", "camera filepath", "mouse tracking filepath" };
        QTest::newRow("recording alone") << "Recording_2025_01_02_10-11-12.mp4" << false << false
                                         << QStringList { "video filepath" };
        QTest::newRow("tracking only") << "Recording_2025_01_02_10-11-12.mkv" << false << true
                                       << QStringList { "video filepath", "mouse tracking filepath" };
        QTest::newRow("screenshot") << "Screenshot_2025_01_02_10-11-12.png" << false << false
                                    << QStringList { "video filepath" };
        QTest::newRow("dots in the name") << "take.2.final.mp4" << true << false
                                          << QStringList { "video filepath", "camera filepath" };
    }

    void paramsFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, camera);
        QFETCH(bool, tracking);
        QFETCH(QStringList, keys);
        const QString video = makeFile(QStringLiteral("Movies/") + name);
        const QString baseName = QFileInfo(video).completeBaseName();
        const QString cameraFile = QFileInfo(video).path() + u'/' + baseName + QStringLiteral("_camera.mp4");
        const QString trackingFile
            = dataFolder() + QStringLiteral("/mouse-tracking/") + baseName + QStringLiteral("_mouse_tracking_data.json");
        if (camera)
            writeFile(cameraFile, "camera");
        if (tracking)
            writeFile(trackingFile, "{}");
        const QHash<QString, QString> values {
            { "video filepath", video }, { "camera filepath", cameraFile }, { "mouse tracking filepath", trackingFile } };
        QByteArray expected;
        for (const QString& key : keys)
            expected += QStringLiteral("%1 = \"%2\"\n").arg(key, values.value(key)).toUtf8();

        SCFileManager manager(nullptr, editorFolder());
        QVERIFY(manager.openInEditor(video));
        QCOMPARE(editorArguments(editorFolder()), (QStringList { "1", paramsPath() }));
        QCOMPARE(SCTestEnv::readFile(editorFolder() + QStringLiteral("/received.ini")), expected);
        QVERIFY(messages().isEmpty());
    }

    void handOff_twice_keepsOneParamsFile()
    {
        const QString first = makeFile(QStringLiteral("first.mp4"));
        const QString second = makeFile(QStringLiteral("second.mp4"));
        SCFileManager manager(nullptr, editorFolder());
        QVERIFY(manager.openInEditor(first));
        QCOMPARE(editorArguments(editorFolder()).size(), 2);
        QVERIFY(manager.openInEditor(second));
        QCOMPARE(editorArguments(editorFolder()).size(), 2);
        QCOMPARE(SCTestEnv::readFile(paramsPath()), QStringLiteral("video filepath = \"%1\"\n").arg(second).toUtf8());
        QCOMPARE(QDir(dataFolder()).entryList({ QStringLiteral("*.ini*") }, QDir::AllEntries | QDir::Hidden),
            QStringList { "video_editor_params.ini" });
    }

    void handOff_configuredEditor_isUsed()
    {
        const QString otherFolder = SCTestEnv::sandbox() + QStringLiteral("/other-editor");
        installFakeEditor(otherFolder);
        QSettings().setValue(QStringLiteral("editor/program"), otherFolder + QStringLiteral("/Vedrolan"));
        SCFileManager manager(nullptr, editorFolder());
        QVERIFY(manager.openInEditor(makeFile(QStringLiteral("a.mp4"))));
        QCOMPARE(editorArguments(otherFolder), (QStringList { "1", paramsPath() }));
        QVERIFY(!QFileInfo::exists(editorFolder() + QStringLiteral("/args.txt")));
    }

    // Nothing is started and the user is told; an earlier parameters file stays as it was.
    void handOff_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("message");

        const QString unsafe = QStringLiteral("because its path holds a double quote");
        QTest::newRow("double quote") << "say \"cheese\".mp4" << "" << unsafe;
        QTest::newRow("backslash") << "back\\slash.mp4" << "" << unsafe;
        QTest::newRow("line break") << "two\nlines.mp4" << "" << unsafe;
        QTest::newRow("carriage return") << "two\rlines.mp4" << "" << unsafe;
        QTest::newRow("quote in the camera file's folder") << "cam\"era/a.mp4" << "camera" << unsafe;
        QTest::newRow("parameters path is a folder") << "a.mp4" << "params folder" << "could not be written";
        QTest::newRow("no editor") << "a.mp4" << "no editor" << "The editor was not found";
        QTest::newRow("editor not executable") << "a.mp4" << "not executable" << "The editor was not found";
        QTest::newRow("relative editor setting, no editor") << "a.mp4" << "relative setting" << "The editor was not found";
    }

    void handOff_refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, setUp);
        QFETCH(QString, message);
        const QString video = makeFile(name);
        if (setUp == QStringLiteral("camera"))
            writeFile(SCFileManager::cameraFilePath(video), "camera");
        else if (setUp == QStringLiteral("params folder"))
            QDir().mkpath(paramsPath());
        else if (setUp == QStringLiteral("no editor"))
            QFile::remove(editorFolder() + QStringLiteral("/Vedrolan"));
        else if (setUp == QStringLiteral("not executable"))
            QFile::setPermissions(editorFolder() + QStringLiteral("/Vedrolan"), QFile::ReadOwner | QFile::WriteOwner);
        else if (setUp == QStringLiteral("relative setting")) {
            QSettings().setValue(QStringLiteral("editor/program"), QStringLiteral("Vedrolan"));
            QFile::remove(editorFolder() + QStringLiteral("/Vedrolan"));
        }
        if (!QFileInfo(paramsPath()).isDir())
            writeFile(paramsPath(), "video filepath = \"/earlier.mp4\"\n");

        SCFileManager manager(nullptr, editorFolder());
        QVERIFY(!manager.openInEditor(video));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(message), qPrintable(messages().first()));
        if (!QFileInfo(paramsPath()).isDir())
            QCOMPARE(SCTestEnv::readFile(paramsPath()), QByteArray("video filepath = \"/earlier.mp4\"\n"));
        QCOMPARE(QDir(dataFolder()).entryList({ QStringLiteral("video_editor_params.ini*") }, QDir::AllEntries | QDir::Hidden),
            QStringList { "video_editor_params.ini" });
    }
};

QTEST_MAIN(TestFiles)
#include "tst-files.moc"
