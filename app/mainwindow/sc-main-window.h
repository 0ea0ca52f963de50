#pragma once

#include <QMainWindow>

#include <memory>

class SCTranslator;

// The application shell. GUI thread only.
class SCMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit SCMainWindow(QWidget* parent = nullptr);
    ~SCMainWindow() override;

    // Keeps the application's translator so a later language change can load into it.
    void setTranslator(std::shared_ptr<SCTranslator> translator);

public Q_SLOTS:
    // A second launch asked this instance to come to the front.
    void activateFromAnotherLaunch();

private:
    std::shared_ptr<SCTranslator> m_translator;
};
