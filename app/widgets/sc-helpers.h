#pragma once

class QHBoxLayout;
class QWidget;

class Helpers {
public:
    // Rebuilds a title-bar layout holding the widgets "titleWidget" and "menuWidget" so the title sits
    // midway between two ends of equal width. A null layout, or one missing either widget, stays as it is.
    // GUI thread only.
    static void centerTitleWidgetForMacOS(QHBoxLayout* layout);
    // Leaves `title` alone in `titleBar`, centred between two stretches: the bar's layout goes at once,
    // its other child widgets (a form's logo and close button) are deleted later. GUI thread only.
    static void keepOnlyTitle(QWidget* titleBar, QWidget* title);
};
