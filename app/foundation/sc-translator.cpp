#include "foundation/sc-translator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QSettings>

SCTranslator::SCTranslator(QObject* parent)
    : QTranslator(parent)
{
}

bool SCTranslator::load(const QString& code)
{
    const QString path = QStringLiteral(":/locales/%1.ini").arg(code);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Translation file not found:" << path;
        return false;
    }
    file.close();

    QSettings reader(path, QSettings::IniFormat);
    if (reader.status() != QSettings::NoError) {
        qDebug() << "Error reading translation file:" << path;
        return false;
    }

    m_table.clear();
    const QStringList keys = reader.allKeys();
    for (const QString& key : keys)
        m_table.insert(key, reader.value(key).toString());

    // Loading into a translator that is already installed changes the texts without the toolkit
    // noticing: tell every window, as installing a translator would.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &languageChange);
    }
    return true;
}

QString SCTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    const QString source = QString::fromUtf8(sourceText);
    return m_table.value(source, source);
}
