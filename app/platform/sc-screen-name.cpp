#include "platform/sc-screen-name.h"

#include <QScreen>

QString SCScreenName::monitorName(QScreen* screen)
{
    if (!screen)
        return {};
    const QString name = screen->name().trimmed();
    if (name.startsWith(QStringLiteral("\\\\.\\")))
        return {};
    return name;
}
