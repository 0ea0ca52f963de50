#pragma once

#include "foundation/sc-endpoints.h"

#include <QMainWindow>
#include <QPoint>

class Ui_SCAboutWindow;

// The fixed-size About window: icon, name and version, a one-sentence description, the product's web
// page and the maker's legal line. The page and its caption are hidden while no web host is
// configured, the legal line while none is configured; the card and the window then lose the height
// of what is hidden. It does not delete itself on close. GUI thread only.
class SCAboutWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit SCAboutWindow(QWidget* parent, const SCEndpoints& endpoints = SCEndpoints::fromBuildSettings());
    ~SCAboutWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUI();
    void modernizeUI();
    void loadStyleSheet();
    void showWebPage();
    void fitCardToRows();

    Ui_SCAboutWindow* ui = nullptr;
    QPoint dragPosition;
    SCEndpoints endpoints;
};
