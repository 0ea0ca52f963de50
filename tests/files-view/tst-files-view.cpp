// The file list's view on the offscreen platform: row areas, painting, tool tips, the row clicks,
// deleting (also while a file is added during the confirmation), selection and order.

#include "../files/files-fixture.h"
#include "files/sc-file-delete-box.h"
#include "files/sc-file-item-delegate.h"
#include "files/sc-file-manager.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

using namespace FilesFixture;
using Areas = SCFileManager::FileItemDelegate::Areas;

namespace {

const QColor kIconColour(0xD0, 0xD3, 0xDA);

QString toolsFolder()
{
    return SCTestEnv::sandbox() + QStringLiteral("/tools");
}

// What the confirmation box was asked, and how it answers.
struct BoxAnswer {
    SCFileDeleteBox::Answer answer = SCFileDeleteBox::Cancel;
    bool fromDisk = false;
    std::function<void()> meanwhile; // runs while the box is open
    QStringList asked;
};

void answerBoxes(BoxAnswer& answer)
{
    SCFileDeleteBox::setResponder([&answer](SCFileDeleteBox& box) {
        auto* checkBox = box.findChild<QCheckBox*>();
        answer.asked << box.findChild<QLabel*>(QStringLiteral("messageLabel"))->text() + u'|' + checkBox->text();
        if (answer.meanwhile)
            answer.meanwhile();
        checkBox->setChecked(answer.fromDisk);
        return answer.answer;
    });
}

QStringList shownNames(const QListView& view)
{
    QStringList names;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        names << view.model()->index(row, 0).data().toString();
    return names;
}

QStringList selectedRows(const QListView& view)
{
    QStringList names;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        names << index.data().toString();
    return names;
}

void hover(QListView& view, const QPoint& position)
{
    QHoverEvent event(QEvent::HoverMove, position, view.viewport()->mapToGlobal(position), QPointF(-1, -1));
    QApplication::sendEvent(view.viewport(), &event);
}

int pixelsOf(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

int pixelsOtherThan(const QImage& image, const QRect& area, const QColor& colour)
{
    return area.width() * area.height() - pixelsOf(image, area, colour);
}

}

class TestFilesView : public QObject {
    Q_OBJECT

    std::unique_ptr<SCFileManager> manager;
    std::unique_ptr<QListView> view;
    BoxAnswer box;

    // Produces the files (newest last in `names`, so the list shows them in reverse) and binds a view.
    QStringList produce(const QStringList& names, const QString& type = QStringLiteral("video"))
    {
        QStringList produced;
        for (const QString& name : names) {
            produced.prepend(makeFile(name));
            manager->addFile(produced.first(), type);
        }
        return produced;
    }

    void bind(const QString& filter = {})
    {
        manager->updateListView(view.get(), filter);
    }

    Areas areasOf(int row)
    {
        const QModelIndex index = view->model()->index(row, 0);
        const QString path = index.data(SCFileManager::kPathRole).toString();
        return SCFileManager::FileItemDelegate::areas(
            view->visualRect(index), QFileInfo::exists(SCFileManager::cameraFilePath(path)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUpApplication();
        recordMessages();
        answerBoxes(box);
    }

    void init()
    {
        resetDataFolder();
        QDir(SCTestEnv::sandbox() + QStringLiteral("/produced")).removeRecursively();
        messages().clear();
        box = BoxAnswer();
        manager = std::make_unique<SCFileManager>(nullptr, toolsFolder());
        view = std::make_unique<QListView>();
        view->resize(520, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    void cleanup()
    {
        view.reset();
        manager.reset();
    }

    void rowAreas_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("textRight");
        QTest::addColumn<QList<int>>("iconLefts"); // edit, folder, [camera,] delete; from R.right()

        QTest::newRow("three icons") << false << -82 << QList<int> { -78, -52, -26 };
        QTest::newRow("four icons") << true << -108 << QList<int> { -104, -78, -52, -26 };
    }

    void rowAreas()
    {
        QFETCH(bool, camera);
        QFETCH(int, textRight);
        QFETCH(QList<int>, iconLefts);
        const QRect row(10, 84, 400, 42);
        const Areas areas = SCFileManager::FileItemDelegate::areas(row, camera);
        QCOMPARE(areas.text, QRect(QPoint(24, 84), QPoint(row.right() + textRight, row.bottom())));
        QList<QRect> icons { areas.edit, areas.folder };
        if (camera)
            icons << areas.camera;
        else
            QVERIFY(areas.camera.isNull());
        icons << areas.remove;
        QCOMPARE(icons.size(), iconLefts.size());
        for (int i = 0; i < icons.size(); ++i) {
            const int size = i == icons.size() - 1 ? 16 : 18;
            QCOMPARE(icons[i], QRect(row.right() + iconLefts[i], row.top() + (42 - size) / 2, size, size));
        }
    }

    void updateListView_bindsTheViewAndFilters()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp3", "c.png", "d.mp4" });
        manager->addFile(produced[2], QStringLiteral("audio"));
        bind(QStringLiteral("video"));
        QCOMPARE(shownNames(*view), (QStringList { "d.mp4", "c.png", "b.mp3", "a.mp4" }));
        bind(QStringLiteral("audio"));
        QCOMPARE(shownNames(*view), QStringList { "b.mp3" });
        QCOMPARE(view->model()->index(0, 0).data(SCFileManager::kPathRole).toString(), produced[2]);
        QCOMPARE(view->property("currentFilter").toString(), QStringLiteral("audio"));
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(view->viewport()->testAttribute(Qt::WA_Hover));
        QCOMPARE(view->visualRect(view->model()->index(0, 0)).height(), 42);
        QAbstractItemModel* model = view->model();
        bind();
        QCOMPARE(view->model(), model);
        QCOMPARE(view->model()->rowCount(), 5);
    }

    void toolTips_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("fromRight"); // x of the pointer, from the row's right edge
        QTest::addColumn<QString>("tip");

        QTest::newRow("edit") << false << -70 << "Edit";
        QTest::newRow("folder") << false << -44 << "Show in Folder";
        QTest::newRow("delete") << false << -18 << "Delete";
        QTest::newRow("text") << false << -200 << "";
        QTest::newRow("between icons") << false << -57 << "";
        QTest::newRow("edit, camera row") << true << -96 << "Edit";
        QTest::newRow("folder, camera row") << true << -70 << "Show in Folder";
        QTest::newRow("camera") << true << -44 << "Show Camera File";
        QTest::newRow("delete, camera row") << true << -18 << "Delete";
    }

    void toolTips()
    {
        QFETCH(bool, camera);
        QFETCH(int, fromRight);
        QFETCH(QString, tip);
        const QStringList produced = produce({ "a.mp4" });
        if (camera)
            writeFile(SCFileManager::cameraFilePath(produced[0]), "camera");
        bind();
        QToolTip::hideText();
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const QPoint position(row.right() + fromRight, row.center().y());
        QHelpEvent event(QEvent::ToolTip, position, view->viewport()->mapToGlobal(position));
        QApplication::sendEvent(view->viewport(), &event);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
    }

    void paint_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("background");

        const QString longName = QStringLiteral("Recording_") + QString(120, u'x') + QStringLiteral("_end.mp4");
        QTest::newRow("plain") << "a.mp4" << false << false << false << QColor(0x24, 0x25, 0x2B);
        QTest::newRow("hovered, three icons") << "a.mp4" << false << true << false << QColor(0x2D, 0x2F, 0x36);
        QTest::newRow("hovered, four icons") << "a.mp4" << true << true << false << QColor(0x2D, 0x2F, 0x36);
        QTest::newRow("selected, not hovered") << "a.mp4" << true << false << true << QColor(0x30, 0x31, 0x39);
        QTest::newRow("long name") << longName << false << false << false << QColor(0x24, 0x25, 0x2B);
        QTest::newRow("long name, hovered, camera") << longName << true << true << false << QColor(0x2D, 0x2F, 0x36);
    }

    void paint()
    {
        QFETCH(QString, name);
        QFETCH(bool, camera);
        QFETCH(bool, hovered);
        QFETCH(bool, selected);
        QFETCH(QColor, background);
        const QStringList produced = produce({ name, "other.mp4" });
        if (camera)
            writeFile(SCFileManager::cameraFilePath(produced[1]), "camera");
        bind();
        const Areas areas = areasOf(1);
        const QRect row = view->visualRect(view->model()->index(1, 0));
        if (selected)
            manager->selectListViewItemByIndex(1);
        hover(*view, hovered ? areas.text.center() : QPoint(-10, -10));

        const QImage image = view->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(row.left() + 4, row.top() + 4), background);
        QCOMPARE(image.pixelColor(row.left() + 4, row.bottom()),
            selected ? QColor(0x43, 0x46, 0x50) : QColor(0x34, 0x36, 0x3E));
        const QColor textColour = hovered || selected ? QColor(0xF4, 0xF5, 0xF7) : QColor(0xD0, 0xD3, 0xDA);
        QVERIFY(pixelsOf(image, areas.text, textColour) > 0);
        // Nothing is drawn between the text and the icons, so a long name stops short of them.
        const QRect gap(QPoint(areas.text.right() + 1, row.top() + 1), QPoint(areas.edit.left() - 1, row.bottom() - 1));
        QCOMPARE(pixelsOtherThan(image, gap, background), 0);

        const QList<QRect> icons { areas.edit, areas.folder, areas.camera, areas.remove };
        for (const QRect& icon : icons) {
            if (icon.isNull())
                continue;
            const int tinted = pixelsOf(image, icon, kIconColour);
            QVERIFY2(hovered ? tinted > 10 : pixelsOtherThan(image, icon, background) == 0,
                qPrintable(QStringLiteral("icon at %1: %2 pixels").arg(icon.left() - row.right()).arg(tinted)));
        }
        QCOMPARE(areas.camera.isNull(), !camera);
        // The other row is not hovered: no icons there.
        const Areas other = areasOf(0);
        QCOMPARE(pixelsOtherThan(image, other.edit, QColor(0x24, 0x25, 0x2B)), 0);
        if (name.size() > 100) {
            const QString shown = QFontMetrics(view->font()).elidedText(name, Qt::ElideMiddle, areas.text.width());
            QVERIFY(shown.contains(QChar(0x2026)));
            QVERIFY(shown.endsWith(QStringLiteral("_end.mp4")));
        }
    }

    // A press on an icon does its action and is consumed; elsewhere the view selects the row.
    void press_data()
    {
        QTest::addColumn<int>("fromRight");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("edit icon") << -70 << "editor";
        QTest::newRow("folder icon") << -44 << "folder";
        QTest::newRow("delete icon") << -18 << "box";
        QTest::newRow("text") << -200 << "selected";
        QTest::newRow("between icons") << -57 << "selected";
    }

    void press()
    {
        QFETCH(int, fromRight);
        QFETCH(QString, outcome);
        writeScript(toolsFolder() + QStringLiteral("/Vedrolan"),
            "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$(dirname \"$0\")/args.tmp\" && mv \"$(dirname \"$0\")/args.tmp\" "
            "\"$(dirname \"$0\")/args.txt\"\n");
        QFile::remove(toolsFolder() + QStringLiteral("/args.txt"));
        const QStringList produced = produce({ "a.mp4", "b.mp4" });
        bind();
        // Offscreen there is no session bus; nor is there a desktop opener on this PATH.
        const QByteArray path = qgetenv("PATH");
        const QString noOpener = SCTestEnv::sandbox() + QStringLiteral("/no-opener");
        QDir().mkpath(noOpener);
        if (outcome == QStringLiteral("folder"))
            qputenv("PATH", noOpener.toUtf8());
        const QRect row = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.right() + fromRight, row.center().y()));
        if (outcome == QStringLiteral("folder"))
            SCTestEnv::waitFor([] { return !messages().isEmpty(); }, 10000);
        qputenv("PATH", path);

        QCOMPARE(selectedRows(*view), outcome == QStringLiteral("selected") ? QStringList { "a.mp4" } : QStringList());
        QCOMPARE(box.asked.size(), outcome == QStringLiteral("box") ? 1 : 0);
        if (outcome == QStringLiteral("editor")) {
            QVERIFY(SCTestEnv::waitFor([] { return QFileInfo::exists(toolsFolder() + QStringLiteral("/args.txt")); }, 10000));
            QCOMPARE(SCTestEnv::readText(toolsFolder() + QStringLiteral("/args.txt")),
                dataFolder() + QStringLiteral("/video_editor_params.ini\n"));
        }
        // Nothing could show the folder: the user is told where the file is.
        const QStringList expectedMessages = outcome == QStringLiteral("folder")
            ? QStringList { QStringLiteral("No file manager could show the file. It is here: %1").arg(produced[1]) }
            : QStringList();
        QCOMPARE(messages(), expectedMessages);
        // Cancelled: nothing changed.
        QCOMPARE(listedPaths(), produced);
        QVERIFY(QFileInfo::exists(produced[1]));
    }

    // A file gone from disk keeps its row, greyed: the text is darker, only the delete icon shows and
    // acts, the text's tip names the path, a double click opens nothing, and Delete removes the entry.
    void missingFile_rowGreyedWithDeleteOnly()
    {
        const QStringList produced = produce({ "gone.mp4", "kept.mp4" });
        QVERIFY(QFile::remove(produced[1]));
        bind();
        QCOMPARE(shownNames(*view), (QStringList { "kept.mp4", "gone.mp4" }));
        const QModelIndex gone = view->model()->index(1, 0);
        const QRect row = view->visualRect(gone);
        const Areas areas = SCFileManager::FileItemDelegate::areas(row, false, true);
        const Areas whole = SCFileManager::FileItemDelegate::areas(row, false);
        QVERIFY(areas.edit.isNull() && areas.folder.isNull() && areas.camera.isNull());
        QCOMPARE(areas.remove, whole.remove);
        QCOMPARE(areas.text, whole.text);

        hover(*view, areas.text.center());
        const QImage image = view->viewport()->grab().toImage();
        QCOMPARE(pixelsOf(image, areas.text, QColor(0xF4, 0xF5, 0xF7)), 0);
        QVERIFY(pixelsOf(image, areas.text, QColor(0x8C, 0x8F, 0x99)) > 0);
        QVERIFY(pixelsOf(image, areas.remove, kIconColour) > 10);
        QCOMPARE(pixelsOtherThan(image, whole.edit, QColor(0x2D, 0x2F, 0x36)), 0);
        QCOMPARE(pixelsOtherThan(image, whole.folder, QColor(0x2D, 0x2F, 0x36)), 0);

        QHelpEvent tip(QEvent::ToolTip, areas.text.center(), view->viewport()->mapToGlobal(areas.text.center()));
        QApplication::sendEvent(view->viewport(), &tip);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), QStringLiteral("File not found: %1").arg(produced[1]));

        // Where the edit and folder icons are on other rows, a press selects the row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, whole.edit.center());
        QCOMPARE(selectedRows(*view), QStringList { "gone.mp4" });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, areas.text.center());
        QVERIFY(messages().isEmpty());

        box.answer = SCFileDeleteBox::Delete;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, areas.remove.center());
        QCOMPARE(box.asked.size(), 1);
        QCOMPARE(listedPaths(), QStringList { produced[0] });
        QCOMPARE(shownNames(*view), QStringList { "kept.mp4" });
    }

    void doubleClick_opensTheFile()
    {
        const QStringList produced = produce({ "a.mp4" });
        bind();
        const QRect row = view->visualRect(view->model()->index(0, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
        // Offscreen nothing can open it, and the user hears so.
        QCOMPARE(messages(), QStringList { QStringLiteral("No application could open %1").arg(produced[0]) });
        QCOMPARE(selectedRows(*view), QStringList { "a.mp4" });
    }

    void deleteOne_fileAddedWhileAsking_removesThePressedFile()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp4", "c.mp4" });
        bind();
        const QString screenshot = makeFile(QStringLiteral("shot.png"));
        box = { SCFileDeleteBox::Delete, true, [&] {
                   manager->addFile(screenshot, QStringLiteral("video"));
                   bind();
                   manager->selectListViewItemByIndex(0);
               },
            {} };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, areasOf(1).remove.center());

        QCOMPARE(box.asked, QStringList { "Do you want to delete this file?|Delete file from disk as well." });
        QVERIFY(!QFileInfo::exists(produced[1]));
        for (const QString& kept : { produced[0], produced[2], screenshot })
            QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        QCOMPARE(listedPaths(), (QStringList { screenshot, produced[0], produced[2] }));
        QCOMPARE(shownNames(*view), (QStringList { "shot.png", "c.mp4", "a.mp4" }));
    }

    void deleteOne_samePathTwice_removesTheFirstEntryOnly()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp4" });
        manager->addFile(produced[1], QStringLiteral("video"));
        bind();
        box.answer = SCFileDeleteBox::Delete;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, areasOf(2).remove.center());
        QCOMPARE(listedPaths(), (QStringList { produced[0], produced[1] }));
        QCOMPARE(shownNames(*view), (QStringList { "b.mp4", "a.mp4" }));
        QVERIFY(QFileInfo::exists(produced[1]));
    }

    // A responder adds a file (as a hotkey screenshot would) while the box asks; exactly the
    // confirmed files leave the disk and the list.
    void deleteSelected_fileAddedWhileAsking_removesExactlyTheConfirmedFiles()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4" });
        bind(QStringLiteral("video"));
        for (int row : { 1, 2, 4 })
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
        const QString screenshot = makeFile(QStringLiteral("shot.mp4"));
        box = { SCFileDeleteBox::Delete, true, [&] {
                   manager->addFile(screenshot, QStringLiteral("video"));
                   bind(QStringLiteral("video"));
                   manager->selectListViewItemByIndex(0);
               },
            {} };
        manager->deleteSelectedFiles(view.get());

        QCOMPARE(box.asked, QStringList { "Do you want to delete 3 files?|Delete files from disk as well." });
        const QStringList confirmed { produced[1], produced[2], produced[4] };
        for (const QString& path : produced + QStringList { screenshot })
            QVERIFY2(QFileInfo::exists(path) != confirmed.contains(path), qPrintable(path));
        QCOMPARE(listedPaths(), (QStringList { screenshot, produced[0], produced[3] }));
        QCOMPARE(shownNames(*view), (QStringList { "shot.mp4", "e.mp4", "b.mp4" }));
        QVERIFY(messages().isEmpty());
    }

    void deleteSelected_untickedBox_keepsFilesAndRebuildsWithTheFilter()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp4", "c.mp4" });
        const QStringList sounds = produce({ "s.mp3" }, QStringLiteral("audio"));
        bind(QStringLiteral("video"));
        view->selectAll();
        box.answer = SCFileDeleteBox::Delete;
        manager->deleteSelectedFiles(view.get());
        for (const QString& path : produced)
            QVERIFY(QFileInfo::exists(path));
        QCOMPARE(listedPaths(), sounds);
        QCOMPARE(view->property("currentFilter").toString(), QStringLiteral("video"));
        QCOMPARE(view->model()->rowCount(), 0);
    }

    // A folder cannot be removed as a file (tests run as root, who may remove any file).
    void deleteSelected_folderEntry_staysListedAndTheUserIsTold()
    {
        const QStringList produced = produce({ "a.mp4" });
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/produced/folder.mp4");
        QDir().mkpath(folder);
        manager->addFile(folder, QStringLiteral("video"));
        bind();
        view->selectAll();
        box = { SCFileDeleteBox::Delete, true, {}, {} };
        manager->deleteSelectedFiles(view.get());
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(produced[0]));
        QCOMPARE(listedPaths(), QStringList { folder });
        QCOMPARE(shownNames(*view), QStringList { "folder.mp4" });
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(folder), qPrintable(messages().first()));

        messages().clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, areasOf(0).remove.center());
        QCOMPARE(listedPaths(), QStringList { folder });
        QCOMPARE(messages().size(), 1);
    }

    void deleteSelected_cancelOrNothingSelected_changesNothing()
    {
        const QStringList produced = produce({ "a.mp4", "b.mp4" });
        bind();
        manager->deleteSelectedFiles(view.get());
        QVERIFY(box.asked.isEmpty());
        view->selectAll();
        box.fromDisk = true;
        manager->deleteSelectedFiles(view.get());
        QCOMPARE(box.asked.size(), 1);
        QCOMPARE(listedPaths(), produced);
        QCOMPARE(selectedRows(*view).size(), 2);
        manager->deleteSelectedFiles(nullptr);
        QCOMPARE(box.asked.size(), 1);
    }

    void selectListViewItemByIndex_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("selected");

        QTest::newRow("first") << 0 << QStringList { "s3.mp3" };
        QTest::newRow("last shown") << 2 << QStringList { "s1.mp3" };
        QTest::newRow("beyond the rows shown") << 5 << QStringList();
        QTest::newRow("beyond the list") << 6 << QStringList();
        QTest::newRow("negative") << -1 << QStringList();
    }

    void selectListViewItemByIndex()
    {
        QFETCH(int, row);
        QFETCH(QStringList, selected);
        produce({ "v1.mp4", "v2.mp4", "v3.mp4" });
        manager->selectListViewItemByIndex(0); // no view bound yet
        produce({ "s1.mp3", "s2.mp3", "s3.mp3" }, QStringLiteral("audio"));
        bind(QStringLiteral("audio"));
        manager->selectListViewItemByIndex(row);
        QCOMPARE(selectedRows(*view), selected);
    }

    void reverseFileOrder_onAudioTab_reversesEveryTypeAndPersists()
    {
        const QStringList videos = produce({ "v1.mp4", "v2.mp4" });
        const QStringList sounds = produce({ "s1.mp3", "s2.mp3" }, QStringLiteral("audio"));
        const QStringList order = sounds + videos;
        QList<QString> reversed(order.crbegin(), order.crend());
        manager->reverseFileOrder(); // no view bound: nothing
        QCOMPARE(listedPaths(), order);
        bind(QStringLiteral("audio"));
        manager->reverseFileOrder();
        QCOMPARE(listedPaths(), reversed);
        QCOMPARE(shownNames(*view), (QStringList { "s1.mp3", "s2.mp3" }));
        QCOMPARE(view->property("currentFilter").toString(), QStringLiteral("audio"));
        manager.reset();
        SCFileManager restarted;
        QStringList loaded;
        for (const FileData& entry : restarted.getAllFiles())
            loaded << entry.filepath;
        QCOMPARE(loaded, reversed);
    }

    // The confirmation is one of the program's message windows: its title, question icon, check box
    // under the text, and the red "Delete" beside a Cancel that Return presses.
    void deleteBox_isAMessageWindow()
    {
        SCFileDeleteBox box(QStringLiteral("Do you want to delete this file?"), QStringLiteral("Delete file from disk as well."));
        QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(box.styleSheet().contains(QStringLiteral("SCMessageWindow")));
        QCOMPARE(box.findChild<QLabel*>(QStringLiteral("titleTextLabel"))->text(), QStringLiteral("Delete"));
        QVERIFY(!box.findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
        QCOMPARE(box.findChild<QCheckBox*>()->text(), QStringLiteral("Delete file from disk as well."));
        QList<QString> texts;
        QPushButton* cancel = nullptr;
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            texts << button->text();
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        }
        QCOMPARE(texts, (QList<QString> { QStringLiteral("Delete"), QStringLiteral("Cancel") }));
        QCOMPARE(box.findChild<QPushButton*>(QStringLiteral("primaryButton"))->text(), QStringLiteral("Delete"));
        QVERIFY(cancel->isDefault());
        QVERIFY(!box.deleteFromDisk());
    }
};

QTEST_MAIN(TestFilesView)
#include "tst-files-view.moc"
