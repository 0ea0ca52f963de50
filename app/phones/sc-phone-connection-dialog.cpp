#include "phones/sc-phone-connection-dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>

namespace {

constexpr int kDiscoveryIntervalMs = 2000; // one device listing at most this often
constexpr int kSerialTailLength = 5; // characters of the serial shown after the name
constexpr int kSerialRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

}

SCPhoneConnectionDialog::SCPhoneConnectionDialog(SCAndroidRecorder* recorder, QWidget* parent)
    : QDialog(parent)
    , recorder(recorder)
    , discoveryTimer(this)
{
    setObjectName(QStringLiteral("phoneConnectionDialog"));
    setWindowTitle(tr("Record Phone"));
    setWindowIcon(QIcon(QStringLiteral(":/res/forms/images/logo.svg")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setupUi();

    discoveryTimer.setObjectName(QStringLiteral("androidDiscoveryTimer"));
    discoveryTimer.setInterval(kDiscoveryIntervalMs);
    connect(&discoveryTimer, &QTimer::timeout, this, &SCPhoneConnectionDialog::requestDevices);
    if (recorder) {
        connect(recorder, &SCAndroidRecorder::devicesRefreshed, this, &SCPhoneConnectionDialog::handleDevices);
        connect(recorder, &SCAndroidRecorder::deviceDiscoveryFailed, this,
            &SCPhoneConnectionDialog::handleDiscoveryError);
        connect(recorder, &QObject::destroyed, this, &SCPhoneConnectionDialog::handleRecorderDestroyed);
    }
    updatePlatformUi();
}

void SCPhoneConnectionDialog::setPhoneType(PhoneType type)
{
    if (type == phoneType)
        return;
    ++discoveryGeneration;
    discoveryTimer.stop();
    phoneType = type;
    updatePlatformUi();
    updateStepsHeight();
    if (canDiscover())
        startDiscovery();
}

bool SCPhoneConnectionDialog::canDiscover() const
{
    return isVisible() && phoneType == Android;
}

void SCPhoneConnectionDialog::updatePlatformUi()
{
    const bool android = phoneType == Android;
    iphoneTabButton->setChecked(!android);
    androidTabButton->setChecked(android);
    phoneSetupSteps->setCurrentIndex(android ? 1 : 0);
    deviceSection->setVisible(android);
    discoveryStopped = false;
    phoneDeviceComboBox->clear();
    phoneDeviceComboBox->addItem(tr("Waiting for a phone..."));
    phoneDeviceComboBox->setEnabled(false);
    phonePrimaryButton->setText(android ? tr("Use this phone") : tr("Use iPhone"));
    phonePrimaryButton->setEnabled(!android);
    if (android)
        setStatus(tr("Your phone will appear here automatically once connected."), "waiting");
    else
        setStatus(tr("Recording begins when Screen Mirroring connects."), "neutral");
}

void SCPhoneConnectionDialog::startDiscovery()
{
    if (!canDiscover())
        return;
    discoveryStopped = false;
    phonePrimaryButton->setText(tr("Use this phone"));
    phonePrimaryButton->setEnabled(false);
    setStatus(tr("Looking for your phone. Keep it unlocked."), "waiting");
    discoveryTimer.start();
    requestDevices();
}

void SCPhoneConnectionDialog::requestDevices()
{
    if (!canDiscover() || discoveryStopped || requestPending)
        return;
    requestPending = true;
    requestGeneration = discoveryGeneration;
    if (!recorder) {
        handleDiscoveryError(tr("The phone connection is unavailable. Close this window and try again."));
        return;
    }
    if (recorder->isActive()) {
        handleDiscoveryError(tr("Stop the current recording before connecting another phone."));
        return;
    }
    recorder->refreshDevices();
}

void SCPhoneConnectionDialog::handleDevices(const QList<SCAndroidRecorder::Device>& devices)
{
    if (!requestPending)
        return;
    requestPending = false;
    if (!canDiscover() || requestGeneration != discoveryGeneration)
        return;

    const QString selectedSerial = phoneDeviceComboBox->currentData(kSerialRole).toString();
    bool seenUnauthorized = false;
    bool seenOffline = false;
    int usable = 0;
    {
        const QSignalBlocker blocker(phoneDeviceComboBox);
        phoneDeviceComboBox->clear();
        for (const SCAndroidRecorder::Device& device : devices) {
            if (device.state == QLatin1String("unauthorized"))
                seenUnauthorized = true;
            else if (device.state == QLatin1String("offline"))
                seenOffline = true;
            if (!device.isReady())
                continue;
            const QString label = device.name.isEmpty() ? tr("Android Phone") : device.name;
            const QString text = label == device.serial
                ? label
                : QStringLiteral("%1 · %2").arg(label, device.serial.right(kSerialTailLength));
            phoneDeviceComboBox->addItem(text);
            const int index = phoneDeviceComboBox->count() - 1;
            phoneDeviceComboBox->setItemData(index, device.serial, kSerialRole);
            phoneDeviceComboBox->setItemData(index, label, kNameRole);
        }
        usable = phoneDeviceComboBox->count();
        phoneDeviceComboBox->setEnabled(usable > 0);
        phonePrimaryButton->setEnabled(usable > 0);
        if (usable > 0) {
            const int remembered = phoneDeviceComboBox->findData(selectedSerial, kSerialRole, Qt::MatchExactly);
            phoneDeviceComboBox->setCurrentIndex(remembered >= 0 ? remembered : 0);
        } else {
            phoneDeviceComboBox->addItem(tr("Waiting for a phone..."));
        }
    }
    if (usable > 0)
        setStatus(tr("Connected. Select Use this phone to continue."), "ready");
    else if (seenUnauthorized)
        setStatus(tr("Phone found. Unlock it and accept Allow USB debugging."), "waiting");
    else if (seenOffline)
        setStatus(tr("Phone offline. Unlock it and reconnect the USB cable."), "waiting");
    else
        setStatus(tr("Waiting for a phone. Check USB debugging and your data cable."), "waiting");
}

void SCPhoneConnectionDialog::handleDiscoveryError(const QString& message)
{
    if (!requestPending)
        return;
    requestPending = false;
    if (!canDiscover() || requestGeneration != discoveryGeneration)
        return;
    phoneDeviceComboBox->setEnabled(false);
    showRetry(message);
}

void SCPhoneConnectionDialog::handleRecorderDestroyed()
{
    requestPending = false;
    discoveryTimer.stop();
    if (canDiscover())
        showRetry(tr("The phone connection is unavailable. Close this window and try again."));
}

void SCPhoneConnectionDialog::showRetry(const QString& message)
{
    discoveryTimer.stop();
    discoveryStopped = true;
    phonePrimaryButton->setText(tr("Retry"));
    phonePrimaryButton->setEnabled(true);
    setStatus(message, "error");
}

void SCPhoneConnectionDialog::choosePhone()
{
    if (!isVisible())
        return;
    if (phoneType == IPhone) {
        accept();
        emit iphoneSelected();
        return;
    }
    if (discoveryStopped) {
        startDiscovery();
        return;
    }
    const QString serial = phoneDeviceComboBox->currentData(kSerialRole).toString();
    if (!phoneDeviceComboBox->isEnabled() || serial.isEmpty())
        return;
    const QString name = phoneDeviceComboBox->currentData(kNameRole).toString();
    accept();
    emit androidSelected(serial, name);
}

void SCPhoneConnectionDialog::setStatus(const QString& text, const char* state)
{
    phoneStatusLabel->setText(text);
    phoneStatusCard->setProperty("state", QString::fromLatin1(state));
    QWidget* dot = phoneStatusCard->findChild<QWidget*>(QStringLiteral("phoneStatusDot"), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : { phoneStatusCard, static_cast<QWidget*>(phoneStatusLabel), dot }) {
        if (!widget)
            continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
    QTimer::singleShot(0, this, &SCPhoneConnectionDialog::updateStepsHeight);
}

void SCPhoneConnectionDialog::updateStepsHeight()
{
    if (!phoneSetupSteps || !isVisible() || updatingStepsHeight)
        return;
    updatingStepsHeight = true;
    layout()->activate();
    QLayout* pageLayout = phoneSetupSteps->currentWidget()->layout();
    int h = pageLayout->heightForWidth(phoneSetupSteps->contentsRect().width());
    if (h < 0)
        h = pageLayout->sizeHint().height();
    phoneSetupSteps->setFixedHeight(h);
    layout()->invalidate();
    layout()->activate();
    int total = layout()->totalHeightForWidth(width());
    if (total < 0)
        total = layout()->totalSizeHint().height();
    resize(width(), total);
    updatingStepsHeight = false;
}

void SCPhoneConnectionDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateStepsHeight();
}

void SCPhoneConnectionDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ++discoveryGeneration;
    updatePlatformUi();
    updateStepsHeight();
    // The window manager places a new frameless window by its own rule (in the screen's corner, or
    // wherever it likes before it takes the window over): placed before the window is shown, and again
    // once it is on the display and its height fits the content.
    if (!event->spontaneous() && parentWidget()) {
        placeOverOwner();
        if (QWindow* handle = windowHandle(); handle && !placementPending) {
            placementPending = true;
            handle->installEventFilter(this);
        }
    }
    if (canDiscover())
        startDiscovery();
}

bool SCPhoneConnectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* handle = windowHandle();
    if (placementPending && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        placementPending = false;
        handle->removeEventFilter(this);
        QTimer::singleShot(0, this, &SCPhoneConnectionDialog::placeOverOwner);
    }
    return QDialog::eventFilter(watched, event);
}

void SCPhoneConnectionDialog::placeOverOwner()
{
    if (!parentWidget())
        return;
    const QWidget* owner = parentWidget()->window();
    QRect target(QPoint(), frameGeometry().size());
    target.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        target.moveRight(qMin(target.right(), available.right()));
        target.moveBottom(qMin(target.bottom(), available.bottom()));
        target.moveLeft(qMax(target.left(), available.left()));
        target.moveTop(qMax(target.top(), available.top()));
    }
    move(target.topLeft());
}

void SCPhoneConnectionDialog::hideEvent(QHideEvent* event)
{
    discoveryTimer.stop();
    ++discoveryGeneration;
    QDialog::hideEvent(event);
}
