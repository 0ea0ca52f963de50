#include "foundation/sc-startup-notices.h"

#include <QMutex>

namespace SCStartupNotices {

namespace {

QMutex& lock()
{
    static QMutex mutex;
    return mutex;
}

QList<Notice>& pending()
{
    static QList<Notice> notices;
    return notices;
}

}

void add(const QString& title, const QString& text)
{
    const QMutexLocker locker(&lock());
    pending().append({ title, text });
}

QList<Notice> take()
{
    const QMutexLocker locker(&lock());
    return std::exchange(pending(), {});
}

}
