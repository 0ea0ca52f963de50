#include "platform/pulse-fake-sink-table.h"

#include <pulse/def.h>

#include <QMutexLocker>

#include <algorithm>

PulseFakeSinkTable::PulseFakeSinkTable(QList<PulseSink> initialSinks, QString initialDefault)
    : table(std::move(initialSinks)), defaultName(std::move(initialDefault))
{
}

QList<PulseSink> PulseFakeSinkTable::sinks()
{
    QMutexLocker lock(&mutex);
    return reachable ? table : QList<PulseSink>();
}

QString PulseFakeSinkTable::defaultSink()
{
    QMutexLocker lock(&mutex);
    return reachable ? defaultName : QString();
}

QString PulseFakeSinkTable::serverName()
{
    QMutexLocker lock(&mutex);
    return reachable ? server : QString();
}

void PulseFakeSinkTable::setServerName(const QString& name)
{
    QMutexLocker lock(&mutex);
    server = name;
}

int PulseFakeSinkTable::takeFailure()
{
    if (!reachable)
        return PA_ERR_CONNECTIONREFUSED;
    const int failure = pendingFailure;
    pendingFailure = 0;
    return failure;
}

int PulseFakeSinkTable::setDefaultSink(const QString& name)
{
    QMutexLocker lock(&mutex);
    if (const int failure = takeFailure())
        return failure;
    const bool known = std::any_of(table.cbegin(), table.cend(), [&](const PulseSink& s) { return s.name == name; });
    if (!known)
        return PA_ERR_NOENTITY;
    defaultName = name;
    ++changes;
    return 0;
}

int PulseFakeSinkTable::createNullSink(const QString& name, const QString& description)
{
    return createCombineSink(name, description, {});
}

int PulseFakeSinkTable::createCombineSink(const QString& name, const QString& description, const QStringList& members)
{
    QMutexLocker lock(&mutex);
    if (const int failure = takeFailure())
        return failure;
    auto named = [&](const QString& wanted) {
        return std::any_of(table.cbegin(), table.cend(), [&](const PulseSink& s) { return s.name == wanted; });
    };
    if (named(name))
        return PA_ERR_EXIST;
    if (!std::all_of(members.cbegin(), members.cend(), named))
        return PA_ERR_NOENTITY;
    table.append(PulseSink{name, description, members});
    ++changes;
    return 0;
}

int PulseFakeSinkTable::removeSink(const QString& name)
{
    QMutexLocker lock(&mutex);
    if (const int failure = takeFailure())
        return failure;
    const auto it = std::find_if(table.begin(), table.end(), [&](const PulseSink& s) { return s.name == name; });
    if (it == table.end())
        return PA_ERR_NOENTITY;
    table.erase(it);
    // Like the server: a removed default hands over to the first remaining sink.
    if (defaultName == name)
        defaultName = table.isEmpty() ? QString() : table.first().name;
    ++changes;
    return 0;
}

void PulseFakeSinkTable::failNextChange(int error)
{
    QMutexLocker lock(&mutex);
    pendingFailure = error;
}

void PulseFakeSinkTable::setReachable(bool on)
{
    QMutexLocker lock(&mutex);
    reachable = on;
}

int PulseFakeSinkTable::changeCount() const
{
    QMutexLocker lock(&mutex);
    return changes;
}
