#pragma once

class QApplication;

// Moves Qt's tool tips closer to the cursor (22 px below instead of Qt's own offset) and trims their
// margin to 1, for every tool tip of the application.
void installTooltipPlacementFix(QApplication& app);
