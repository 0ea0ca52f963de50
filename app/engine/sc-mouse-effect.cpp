#include "engine/sc-mouse-effect.h"

#include <QSettings>

namespace SCMouseEffect {

namespace {

const char* const kHighlight = "mouse/effect/highlight";
const char* const kHighlightColor = "mouse/effect/highlightColor";
const char* const kLeftClick = "mouse/effect/leftClick";
const char* const kLeftClickColor = "mouse/effect/leftClickColor";
const char* const kRightClick = "mouse/effect/rightClick";
const char* const kRightClickColor = "mouse/effect/rightClickColor";
const char* const kSize = "mouse/effect/size";
const char* const kSpeed = "mouse/effect/speed";

// Any colour text Qt understands (#RRGGBB, #AARRGGBB, a colour name); the result is always opaque.
QColor loadColor(const QSettings& settings, const char* key, const QColor& fallback)
{
    const QColor stored(settings.value(QLatin1String(key)).toString());
    if (!stored.isValid())
        return fallback;
    return QColor(stored.red(), stored.green(), stored.blue());
}

QString sizeName(Size size)
{
    switch (size) {
    case Small:
        return QStringLiteral("small");
    case Large:
        return QStringLiteral("large");
    case Medium:
        break;
    }
    return QStringLiteral("medium");
}

QString speedName(Speed speed)
{
    switch (speed) {
    case Fast:
        return QStringLiteral("fast");
    case Slow:
        return QStringLiteral("slow");
    case Normal:
        break;
    }
    return QStringLiteral("normal");
}

}

QList<QColor> highlightColors()
{
    return { QColor(0x00, 0xFF, 0x80), QColor(0xFF, 0xD6, 0x0A), QColor(0x4D, 0xA3, 0xFF), QColor(0xFF, 0xFF, 0xFF) };
}

QList<QColor> leftClickColors()
{
    return { QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xC2, 0xFF), QColor(0x3C, 0xE0, 0x8C), QColor(0xFF, 0xD6, 0x0A) };
}

QList<QColor> rightClickColors()
{
    return { QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0x8A, 0x00), QColor(0xB0, 0x7C, 0xFF), QColor(0xFF, 0x4F, 0xA3) };
}

QList<Size> sizes()
{
    return { Small, Medium, Large };
}

QList<Speed> speeds()
{
    return { Fast, Normal, Slow };
}

Settings defaults()
{
    Settings value;
    value.highlightColor = highlightColors().constFirst();
    value.leftClickColor = leftClickColors().constFirst();
    value.rightClickColor = rightClickColors().constFirst();
    return value;
}

Settings load(const QSettings& settings)
{
    const Settings d = defaults();
    Settings value;
    value.highlight = settings.value(QLatin1String(kHighlight), d.highlight).toBool();
    value.leftClick = settings.value(QLatin1String(kLeftClick), d.leftClick).toBool();
    value.rightClick = settings.value(QLatin1String(kRightClick), d.rightClick).toBool();
    value.highlightColor = loadColor(settings, kHighlightColor, d.highlightColor);
    value.leftClickColor = loadColor(settings, kLeftClickColor, d.leftClickColor);
    value.rightClickColor = loadColor(settings, kRightClickColor, d.rightClickColor);

    value.size = d.size;
    const QString storedSize = settings.value(QLatin1String(kSize)).toString();
    for (const Size size : sizes()) {
        if (sizeName(size) == storedSize)
            value.size = size;
    }
    value.speed = d.speed;
    const QString storedSpeed = settings.value(QLatin1String(kSpeed)).toString();
    for (const Speed speed : speeds()) {
        if (speedName(speed) == storedSpeed)
            value.speed = speed;
    }
    return value;
}

void save(QSettings& settings, const Settings& value)
{
    settings.setValue(QLatin1String(kHighlight), value.highlight);
    settings.setValue(QLatin1String(kHighlightColor), value.highlightColor.name());
    settings.setValue(QLatin1String(kSize), sizeName(value.size));
    settings.setValue(QLatin1String(kLeftClick), value.leftClick);
    settings.setValue(QLatin1String(kLeftClickColor), value.leftClickColor.name());
    settings.setValue(QLatin1String(kRightClick), value.rightClick);
    settings.setValue(QLatin1String(kRightClickColor), value.rightClickColor.name());
    settings.setValue(QLatin1String(kSpeed), speedName(value.speed));
}

float highlightRadius(Size size)
{
    switch (size) {
    case Small:
        return 10.0f;
    case Large:
        return 22.0f;
    case Medium:
        break;
    }
    return 15.0f;
}

float ringMaxRadius(Size size)
{
    switch (size) {
    case Small:
        return 38.0f;
    case Large:
        return 66.0f;
    case Medium:
        break;
    }
    return 50.0f;
}

float ringThickness()
{
    return 3.0f;
}

int ringDurationMs(Speed speed)
{
    switch (speed) {
    case Fast:
        return 300;
    case Slow:
        return 800;
    case Normal:
        break;
    }
    return 500;
}

QString obsColor(const QColor& color, float alpha)
{
    return QStringLiteral("%1, %2, %3, %4")
        .arg(QString::number(color.redF(), 'f', 3), QString::number(color.greenF(), 'f', 3),
            QString::number(color.blueF(), 'f', 3), QString::number(alpha, 'f', 3));
}

}
