// Every user-visible text of the program must have a well-formed line in all nine language files.

#include "foundation/sc-format-tables.h"
#include "foundation/sc-translator.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace {

const QString kSourceDir = QStringLiteral(ZENTRAVO_SOURCE_DIR);

struct LocaleFile {
    QStringList malformed;
    QHash<QString, QString> entries;
};

QString unescapeCString(const QString& literal)
{
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal[i] == u'\\' && i + 1 < literal.size()) {
            const QChar next = literal[++i];
            out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// English source texts handed to tr(), QCoreApplication::translate() and the translate no-op
// macros in the program's sources, and the translatable strings of its forms.
QSet<QString> sourceTexts()
{
    static const QRegularExpression trCall(
        QStringLiteral(R"((?:\btr|QT_TR_NOOP)\(\s*"((?:[^"\\]|\\.)*)\")"));
    static const QRegularExpression translateCall(QStringLiteral(
        R"((?:\btranslate|QT_TRANSLATE_NOOP)\(\s*"(?:[^"\\]|\\.)*"\s*,\s*"((?:[^"\\]|\\.)*)\")"));
    static const QRegularExpression uiString(QStringLiteral(R"(<string>([^<]+)</string>)"));

    QSet<QString> texts;
    QDirIterator it(kSourceDir + QStringLiteral("/app"), { "*.cpp", "*.h", "*.ui" }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString content = QString::fromUtf8(file.readAll());
        if (file.fileName().endsWith(QStringLiteral(".ui"))) {
            for (const auto& match : uiString.globalMatch(content))
                texts.insert(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                                 .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                                 .replace(QStringLiteral("&gt;"), QStringLiteral(">")));
            continue;
        }
        for (const auto* pattern : { &trCall, &translateCall })
            for (const auto& match : pattern->globalMatch(content))
                texts.insert(unescapeCString(match.captured(1)));
    }
    return texts;
}

LocaleFile readLocale(const QString& code)
{
    static const QRegularExpression entry(QStringLiteral(R"re(^(\S(?:.*\S)?) = "(.*)"$)re"));
    static const QRegularExpression rawPercent(QStringLiteral("%(?!25)"));
    LocaleFile result;
    QFile file(kSourceDir + QStringLiteral("/resources/locales/%1.ini").arg(code));
    if (!file.open(QIODevice::ReadOnly)) {
        result.malformed << QStringLiteral("<missing file>");
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        result.malformed << QStringLiteral("<byte-order mark>");
    int lineNumber = 0;
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        const auto match = entry.match(line);
        if (!match.hasMatch() || match.captured(1).contains(rawPercent) || match.captured(1).startsWith(u'[')) {
            result.malformed << QStringLiteral("%1: %2").arg(lineNumber).arg(line);
            continue;
        }
        QString key = match.captured(1);
        key.replace(QStringLiteral("%25"), QStringLiteral("%"));
        if (result.entries.contains(key))
            result.malformed << QStringLiteral("%1: duplicate %2").arg(lineNumber).arg(key);
        result.entries.insert(key, match.captured(2));
    }
    return result;
}

QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QStringList found;
    for (const auto& match : marker.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

}

class TestTranslations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void localeFile_data()
    {
        QTest::addColumn<QString>("code");
        for (const QString& code : LANGUAGE_STRINGS)
            QTest::newRow(qPrintable(code)) << code;
    }

    void localeFile()
    {
        QFETCH(QString, code);
        const LocaleFile locale = readLocale(code);
        QVERIFY2(locale.malformed.isEmpty(), qPrintable(locale.malformed.join(u'\n')));

        QStringList missing;
        const QSet<QString> texts = sourceTexts();
        for (const QString& text : texts)
            if (!locale.entries.contains(text))
                missing << text;
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no line for: ") + missing.join(QStringLiteral(" | "))));

        QStringList badPlaceholders;
        for (auto it = locale.entries.cbegin(); it != locale.entries.cend(); ++it)
            if (placeholders(it.key()) != placeholders(it.value()))
                badPlaceholders << it.key();
        QVERIFY2(badPlaceholders.isEmpty(), qPrintable(badPlaceholders.join(QStringLiteral(" | "))));
    }

    void allLocales_haveTheSameKeys()
    {
        const auto reference = readLocale(QStringLiteral("en_US")).entries;
        for (const QString& code : LANGUAGE_STRINGS) {
            const auto entries = readLocale(code).entries;
            QCOMPARE(QSet<QString>(entries.keyBegin(), entries.keyEnd()),
                QSet<QString>(reference.keyBegin(), reference.keyEnd()));
        }
    }

    void englishResource_mapsEachTextToItself()
    {
        const auto entries = readLocale(QStringLiteral("en_US")).entries;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            QCOMPARE(it.value(), it.key());
    }

    // Keys with commas, slashes and escaped percent signs all come back through the translator.
    void compiledResources_translateEveryLine()
    {
        for (const QString& code : LANGUAGE_STRINGS) {
            SCTranslator translator;
            QVERIFY2(translator.load(code), qPrintable(code));
            const auto entries = readLocale(code).entries;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                QCOMPARE(translator.translate("AnyContext", it.key().toUtf8().constData()), it.value());
        }
    }

    void translator_lookups()
    {
        SCTranslator translator;
        QVERIFY(translator.load(QStringLiteral("de_DE")));
        QCOMPARE(translator.translate("SCHotkeys", "Start/Stop Recording"), QStringLiteral("Aufnahme starten/beenden"));
        QCOMPARE(translator.translate("Other", "Start/Stop Recording"), QStringLiteral("Aufnahme starten/beenden"));
        QCOMPARE(translator.translate("SCHotkeys", "Not a known text %1"), QStringLiteral("Not a known text %1"));
        QVERIFY(!translator.load(QStringLiteral("pt_BR")));
        QCOMPARE(translator.translate("SCHotkeys", "Record Window"), QStringLiteral("Fenster aufnehmen"));
    }

    void load_intoInstalledTranslator_sendsLanguageChangeToWindows()
    {
        struct Window : QWidget {
            int languageChanges = 0;
            void changeEvent(QEvent* event) override
            {
                if (event->type() == QEvent::LanguageChange)
                    ++languageChanges;
                QWidget::changeEvent(event);
            }
        } window;
        SCTranslator translator;
        QVERIFY(translator.load(QStringLiteral("en_US")));
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::processEvents();
        window.languageChanges = 0;

        QVERIFY(translator.load(QStringLiteral("fr_FR")));
        QVERIFY(QTest::qWaitFor([&] { return window.languageChanges > 0; }, 2000));
        QCOMPARE(QCoreApplication::translate("SCHotkeys", "Record Region"), QStringLiteral("Enregistrer une zone"));
        QCoreApplication::removeTranslator(&translator);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst-translations.moc"
