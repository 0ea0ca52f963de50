#pragma once

#include <QColor>
#include <QImage>

class QWidget;

// Pixel helpers for the widget-kit tests.
namespace WidgetPixels {

// Runs the widget's own painting (no window background) into a transparent image of its size.
QImage render(QWidget& widget);

// True when every channel of a and b (alpha included) differs by at most `tolerance`.
bool near(const QColor& a, const QColor& b, int tolerance = 3);

QString describe(const QColor& color);

}

#define QVERIFY_COLOR(actual, expected, tolerance)                                                            \
    QVERIFY2(WidgetPixels::near((actual), (expected), (tolerance)),                                           \
        qPrintable(WidgetPixels::describe(actual) + QStringLiteral(" != ") + WidgetPixels::describe(expected)))

// Test entry points of the area, one per widget.
int runSwitchWidgetTests(int argc, char** argv);
int runVolumeControlTests(int argc, char** argv);
int runAppMenuTests(int argc, char** argv);
int runToolbarSurfaceTests(int argc, char** argv);
int runComboPopupTests(int argc, char** argv);
int runTooltipPlacementTests(int argc, char** argv);
