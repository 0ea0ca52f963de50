#pragma once

#include <QHash>
#include <QTranslator>

// The application's one translator: a flat table from English source text to translation,
// loaded from ":/locales/<code>.ini". The context is ignored, so one English text has one
// translation everywhere; a text without an entry comes back unchanged. GUI thread only.
class SCTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit SCTranslator(QObject* parent = nullptr);

    // Replaces the table with the language's resource; false (table unchanged) when it is missing or unreadable.
    bool load(const QString& code);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
        int n = -1) const override;

private:
    QHash<QString, QString> m_table;
};
