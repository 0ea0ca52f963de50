#include "foundation/sc-format-tables.h"

#include <QVariant>

int countdownSecondsFromSetting(const QVariant& stored)
{
    bool ok = false;
    const int seconds = stored.toString().trimmed().toInt(&ok);
    return ok && RECORDING_COUNTDOWN_OPTIONS.contains(seconds) ? seconds : DEFAULT_RECORDING_COUNTDOWN_SECONDS;
}
