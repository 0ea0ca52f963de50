#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QSettings;

// The cursor effects drawn into recordings: a fixed highlight circle around the cursor and an
// animated ring at each left or right click. Stateless; load and save touch only the store they
// are given.
namespace SCMouseEffect {

// Stored and passed as plain numbers: any int is a valid value of these types.
enum Size : int { Small = 0, Medium = 1, Large = 2 };
enum Speed : int { Fast = 0, Normal = 1, Slow = 2 };

struct Settings {
    bool highlight = true;
    QColor highlightColor;
    Size size = Medium;
    bool leftClick = true;
    QColor leftClickColor;
    bool rightClick = true;
    QColor rightClickColor;
    Speed speed = Normal;
};

// The colours the user picks from, opaque; the first of each is the default.
QList<QColor> highlightColors();
QList<QColor> leftClickColors();
QList<QColor> rightClickColors();

QList<Size> sizes();
QList<Speed> speeds();

// Everything on, Medium, Normal, and the first colour of each palette.
Settings defaults();
// The "mouse/effect/" keys over the defaults; unknown or missing values keep the default.
Settings load(const QSettings& settings);
// Writes all eight "mouse/effect/" keys; colours as lower-case #rrggbb.
void save(QSettings& settings, const Settings& value);

// Sizes in pixels, duration in milliseconds; values outside the enumerations act as Medium/Normal.
float highlightRadius(Size size);
float ringMaxRadius(Size size);
float ringThickness();
int ringDurationMs(Speed speed);

// "r, g, b, a" as fractions with three decimals, the form the capture source reads; the
// colour's own alpha is replaced by `alpha`.
QString obsColor(const QColor& color, float alpha);

}
