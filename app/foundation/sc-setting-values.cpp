#include "foundation/sc-setting-values.h"

#include "foundation/sc-logger.h"

#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

int checked(const QSettings& settings, const QString& key, std::optional<int> number, bool usable, int fallback)
{
    if (number && usable)
        return *number;
    if (settings.contains(key)) {
        static QMutex mutex;
        static QSet<QString> reported;
        const QMutexLocker locker(&mutex);
        if (!reported.contains(key)) {
            reported.insert(key);
            SCLogger::instance()->warning(QStringLiteral("[settings] %1 holds %2, which is not a usable value; using %3")
                                              .arg(key, settings.value(key).toString(), QString::number(fallback)));
        }
    }
    return fallback;
}

}

namespace SCSettingValues {

std::optional<int> wholeNumber(const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::Bool:
    case QMetaType::UnknownType:
        return std::nullopt;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const int number = stored.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default:
        break;
    }
    bool ok = false;
    const double number = stored.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

int numberInRange(const QSettings& settings, const QString& key, int minimum, int maximum, int fallback)
{
    const std::optional<int> number = wholeNumber(settings.value(key));
    return checked(settings, key, number, number && *number >= minimum && *number <= maximum, fallback);
}

int numberOf(const QSettings& settings, const QString& key, const QList<int>& allowed, int fallback)
{
    const std::optional<int> number = wholeNumber(settings.value(key));
    return checked(settings, key, number, number && allowed.contains(*number), fallback);
}

}
