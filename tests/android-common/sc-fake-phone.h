#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fake Android phone for the tests: a tools folder with a fake adb and scrcpy (shell scripts that
// log their calls) and the real ffmpeg and ffprobe, driven by files in a state folder. The fakes find the state
// folder through ZENTRAVO_FAKE_PHONE, which the constructor sets for this process and its children.
class SCFakePhone {
public:
    SCFakePhone();

    QString toolsFolder() const;
    QString statePath(const QString& name) const;
    // Writes a state file: an answer or a switch of the fakes.
    void set(const QString& name, const QByteArray& content = QByteArray());
    void remove(const QString& name);
    bool has(const QString& name) const;
    QByteArray read(const QString& name) const;
    // The fake adb's calls, one argument list each, in order.
    QList<QStringList> adbCalls() const;
    // The calls whose arguments contain `word`.
    QList<QStringList> adbCallsWith(const QString& word) const;
    // Removes a tool from the tools folder.
    void removeTool(const QString& name);
    // Puts the fake `fake` (a file of the fakes folder) in the tools folder as `name`.
    void replaceTool(const QString& name, const QString& fake);

    // An H.264 elementary stream of `frames` test-pattern frames, made by ffmpeg; empty on failure.
    static QByteArray makeClip(const QString& size, int frames, const QString& pattern = QStringLiteral("testsrc"));
    static QString ffmpegPath();

private:
    QTemporaryDir root;
};
