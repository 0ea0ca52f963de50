#pragma once

#include "overlays/sc-floating-title-bar.h"

class QPushButton;

// The floating title bar of the screenshot region window: Capture, draw on/off, clear drawing and
// close. GUI thread only.
class SCScreenshotTitleWidget : public SCFloatingTitleBar {
    Q_OBJECT

public:
    explicit SCScreenshotTitleWidget(QWidget* parent = nullptr);

signals:
    void captureClicked();
    void drawToggled(bool checked);
    void clearClicked();
    void closeClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUI();
    void setupConnections();
    void loadStyleSheet();
    void retranslateUi();

    QPushButton* recordButton = nullptr;
    QPushButton* drawToggleButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* closeButton = nullptr;
};
