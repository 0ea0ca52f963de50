#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The program's shared vocabulary for recording and screenshot formats, interface languages and
// countdown lengths. The settings store keeps the texts, never the numbers.

enum class OutputFormat { MP4 = 0, AVI = 1, FLV = 2, M3U8 = 3, GIF = 4, MP3 = 5, AAC = 6, FLAC = 7 };
enum class ScreenshotFormat { PNG = 0, JPG = 1 };
enum class Language {
    English = 0,
    German = 1,
    French = 2,
    Spanish = 3,
    Portuguese = 4,
    Italian = 5,
    SimplifiedChinese = 6,
    TraditionalChinese = 7,
    Japanese = 8,
};

// Countdown lengths in seconds before a recording starts; 0 means no countdown.
inline const QList<int> RECORDING_COUNTDOWN_OPTIONS = { 0, 3, 5, 10 };
inline constexpr int DEFAULT_RECORDING_COUNTDOWN_SECONDS = 3;

namespace SCFormatTables {
template <typename Key, typename Value>
QMap<Value, Key> inverted(const QMap<Key, Value>& map)
{
    QMap<Value, Key> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.value(), it.key());
    return result;
}
}

inline const QMap<ScreenshotFormat, QString> SCREENSHOT_FORMAT_STRINGS = {
    { ScreenshotFormat::PNG, QStringLiteral("PNG") },
    { ScreenshotFormat::JPG, QStringLiteral("JPG") },
};
inline const QMap<QString, ScreenshotFormat> SCREENSHOT_FORMAT_MAP = SCFormatTables::inverted(SCREENSHOT_FORMAT_STRINGS);

inline const QMap<OutputFormat, QString> OUTPUT_FORMAT_STRINGS = {
    { OutputFormat::MP4, QStringLiteral("MP4") },
    { OutputFormat::AVI, QStringLiteral("AVI") },
    { OutputFormat::FLV, QStringLiteral("FLV") },
    { OutputFormat::M3U8, QStringLiteral("M3U8") },
    { OutputFormat::GIF, QStringLiteral("GIF") },
    { OutputFormat::MP3, QStringLiteral("MP3") },
    { OutputFormat::AAC, QStringLiteral("AAC") },
    { OutputFormat::FLAC, QStringLiteral("FLAC") },
};
inline const QMap<QString, OutputFormat> OUTPUT_FORMAT_MAP = SCFormatTables::inverted(OUTPUT_FORMAT_STRINGS);

inline const QMap<Language, QString> LANGUAGE_STRINGS = {
    { Language::English, QStringLiteral("en_US") },
    { Language::German, QStringLiteral("de_DE") },
    { Language::French, QStringLiteral("fr_FR") },
    { Language::Spanish, QStringLiteral("es_ES") },
    { Language::Portuguese, QStringLiteral("pt_PT") },
    { Language::Italian, QStringLiteral("it_IT") },
    { Language::SimplifiedChinese, QStringLiteral("zh_CN") },
    { Language::TraditionalChinese, QStringLiteral("zh_TW") },
    { Language::Japanese, QStringLiteral("ja_JP") },
};
inline const QMap<QString, Language> LANGUAGE_MAP = SCFormatTables::inverted(LANGUAGE_STRINGS);

// Native names, shown untranslated in every language.
inline const QMap<Language, QString> LANGUAGE_NAME_STRINGS = {
    { Language::English, QStringLiteral("English") },
    { Language::German, QStringLiteral("Deutsch") },
    { Language::French, QStringLiteral("Français") },
    { Language::Spanish, QStringLiteral("Español") },
    { Language::Portuguese, QStringLiteral("Português") },
    { Language::Italian, QStringLiteral("Italiano") },
    { Language::SimplifiedChinese, QStringLiteral("简体中文") },
    { Language::TraditionalChinese, QStringLiteral("繁體中文") },
    { Language::Japanese, QStringLiteral("日本語") },
};
inline const QMap<QString, Language> LANGUAGE_NAME_MAP = SCFormatTables::inverted(LANGUAGE_NAME_STRINGS);

// The countdown length a stored "recording/countdownSeconds" value means: the value when it is an
// integer from RECORDING_COUNTDOWN_OPTIONS, otherwise DEFAULT_RECORDING_COUNTDOWN_SECONDS.
int countdownSecondsFromSetting(const QVariant& stored);
