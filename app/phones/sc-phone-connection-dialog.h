#pragma once

#include "phones/sc-android-recorder.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

// The "Record Phone" dialog: the user picks an iPhone (mirrored over AirPlay) or one of the Android
// phones on USB that the Android recorder lists every 2 s while the Android tab is shown, and learns
// how to connect it. The choice is handed back through one of two signals after the dialog is
// accepted. GUI thread only.
class SCPhoneConnectionDialog : public QDialog {
    Q_OBJECT

public:
    enum PhoneType : int { IPhone = 0, Android = 1 };

    // `recorder` may be null, and may be destroyed while the dialog is open; it is not owned.
    explicit SCPhoneConnectionDialog(SCAndroidRecorder* recorder, QWidget* parent = nullptr);

    // Shows the platform `type`; nothing when it is already shown.
    void setPhoneType(PhoneType type);

signals:
    void androidSelected(const QString& serial, const QString& name);
    void iphoneSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget tree, texts and style sheet (sc-phone-connection-dialog-form.cpp).
    void setupUi();

    bool canDiscover() const;
    void updatePlatformUi();
    void startDiscovery();
    void requestDevices();
    void handleDevices(const QList<SCAndroidRecorder::Device>& devices);
    void handleDiscoveryError(const QString& message);
    void handleRecorderDestroyed();
    void choosePhone();
    void setStatus(const QString& text, const char* state);
    void updateStepsHeight();
    void showRetry(const QString& message);
    // Centred over the window that opened the dialog, whole on that window's screen.
    void placeOverOwner();

    QPointer<SCAndroidRecorder> recorder;
    PhoneType phoneType = IPhone;
    QTimer discoveryTimer;
    quint64 discoveryGeneration = 0;
    quint64 requestGeneration = 0;
    bool requestPending = false;
    bool discoveryStopped = false;
    bool updatingStepsHeight = false;
    bool placementPending = false; // placed again once the window manager shows the window
    QPushButton* iphoneTabButton = nullptr;
    QPushButton* androidTabButton = nullptr;
    QStackedWidget* phoneSetupSteps = nullptr;
    QWidget* deviceSection = nullptr;
    QComboBox* phoneDeviceComboBox = nullptr;
    QWidget* phoneStatusCard = nullptr;
    QLabel* phoneStatusLabel = nullptr;
    QPushButton* phonePrimaryButton = nullptr;
};
