#pragma once

class QHBoxLayout;

class Helpers {
public:
    // Rebuilds a title-bar layout holding the widgets "titleWidget" and "menuWidget" so the title sits
    // midway between two ends of equal width. A null layout, or one missing either widget, stays as it is.
    // GUI thread only.
    static void centerTitleWidgetForMacOS(QHBoxLayout* layout);
};
