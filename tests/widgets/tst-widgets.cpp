// The widget kit: switch, level meter, styled menu, toolbar surface, combo theme and tool-tip placement.

#include "widget-pixels.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    for (auto* run : { runSwitchWidgetTests, runVolumeControlTests, runAppMenuTests, runToolbarSurfaceTests,
             runComboPopupTests, runTooltipPlacementTests })
        failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
