#include "sc-translator.h"

#include <QDebug>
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
    return true;
}

QString SCTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    const QString source = QString::fromUtf8(sourceText);
    return m_table.value(source, source);
}
