#include "foundation/sc-update-document.h"

#include <QCoreApplication>
#include <QVersionNumber>

namespace SCUpdateDocument {

namespace {

const QString kDocumentPath = QStringLiteral("/zentravo/upgrade.json");
// This build's member: the Linux download, never another platform's.
const QString kPlatformMember = QStringLiteral("linux");

}

QUrl address(const QString& updateHost)
{
    QString host = updateHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host.isEmpty() ? QUrl() : QUrl(host + kDocumentPath);
}

QJsonObject platformInfo(const QJsonObject& document)
{
    return document.value(kPlatformMember).toObject();
}

bool hasPlatformInfo(const QJsonObject& document)
{
    return document.value(kPlatformMember).isObject();
}

bool isSafeDownloadUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool isNewer(const QString& version)
{
    return QVersionNumber::compare(QVersionNumber::fromString(version),
               QVersionNumber::fromString(QCoreApplication::applicationVersion()))
        > 0;
}

}
