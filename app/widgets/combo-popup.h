#pragma once

class QApplication;

// Gives the drop-down list of every QComboBox the dark, rounded look: a transparent frameless popup
// with a painted panel and a style sheet for the list. Install once, right after the application
// object exists; a second call does nothing.
void installComboPopupTheme(QApplication& app);
