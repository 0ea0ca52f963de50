#pragma once

#include "platform/pulse-sink-table.h"

#include <QMutex>

// In-memory sink table for tests: starts with the given sinks and default, and can be told to fail.
class PulseFakeSinkTable : public PulseSinkTable {
public:
    explicit PulseFakeSinkTable(QList<PulseSink> initialSinks = {}, QString initialDefault = {});

    QList<PulseSink> sinks() override;
    QString defaultSink() override;
    QString serverName() override;
    int setDefaultSink(const QString& name) override;
    int createNullSink(const QString& name, const QString& description) override;
    int createCombineSink(const QString& name, const QString& description, const QStringList& members) override;
    int removeSink(const QString& name) override;

    // Error number that the next create, remove or set-default call returns instead of acting (0 = none).
    void failNextChange(int error);
    // The server is gone: lists are empty and every change fails.
    void setReachable(bool reachable);
    // The name serverName() answers while reachable ("pulseaudio" unless set).
    void setServerName(const QString& name);
    int changeCount() const;

private:
    int takeFailure();

    mutable QMutex mutex;
    QList<PulseSink> table;
    QString defaultName;
    QString server = QStringLiteral("pulseaudio");
    int pendingFailure = 0;
    bool reachable = true;
    int changes = 0;
};
