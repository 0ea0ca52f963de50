// The video quality list with its size estimates, and the advanced video dialog.

#include "windows/sc-settings-window.h"

#include "engine/sc-recording-quality.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr QSize kFallbackFrameSize(1920, 1080);
constexpr int kDialogControlWidth = 150;
constexpr int kMaximumCustomMbps = 150;

// The primary screen in physical pixels; 1920 x 1080 without a screen.
QSize primaryFrameSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return kFallbackFrameSize;
    const qreal ratio = screen->devicePixelRatio();
    return QSize(qRound(screen->size().width() * ratio), qRound(screen->size().height() * ratio));
}

QString customText(int kbps)
{
    return QLocale().toString(kbps / 1000.0, 'g', 4);
}

}

void SCSettingsWindow::updateQualityEstimate()
{
    if (!videoQualityComboBox || !videoQualityInfo)
        return;
    const QSize frame = primaryFrameSize();
    const QString resolution = QStringLiteral("%1 × %2").arg(frame.width()).arg(frame.height());
    const bool custom = cache.customBitrateKbps > 0;

    const QSignalBlocker blocker(videoQualityComboBox);
    videoQualityComboBox->clear();
    const QMap<SCRecordingQuality::Level, QPair<QString, QString>> levels = {
        { SCRecordingQuality::Standard,
            { tr("Standard"), tr("Smaller files, fine for meetings and tutorials.") } },
        { SCRecordingQuality::High, { tr("High"), tr("Sharp text and smooth motion. Recommended.") } },
        { SCRecordingQuality::Best, { tr("Best"), tr("Closest to the original, with large files.") } },
    };
    for (SCRecordingQuality::Level level : SCRecordingQuality::allLevels()) {
        const int estimate =
            SCRecordingQuality::estimatedMegabytesPerMinute(level, frame.width(), frame.height(), cache.recordingFps);
        videoQualityComboBox->addItem(
            tr("%1 (~%2 MB/min)").arg(levels.value(level).first).arg(estimate), SCRecordingQuality::settingValue(level));
        videoQualityComboBox->setItemData(
            videoQualityComboBox->count() - 1, levels.value(level).second, Qt::ToolTipRole);
    }
    if (custom)
        videoQualityComboBox->addItem(
            tr("Custom (%1 Mbit/s)").arg(customText(cache.customBitrateKbps)), QStringLiteral("custom"));
    const int selected = videoQualityComboBox->findData(custom ? QStringLiteral("custom") : cache.quality);
    videoQualityComboBox->setCurrentIndex(qMax(0, selected));

    videoQualityInfo->setToolTip(custom
            ? tr("About %1 MB/min. Pick a quality to switch back.")
                  .arg(SCRecordingQuality::megabytesPerMinute(cache.customBitrateKbps))
            : tr("%1 at %2 fps. Still screens use less.").arg(resolution).arg(cache.recordingFps));
    videoQualityInfo->setAccessibleDescription(videoQualityInfo->toolTip());
}

void SCSettingsWindow::onVideoQualityActivated(int index)
{
    const QString choice = videoQualityComboBox->itemData(index).toString();
    if (choice == QLatin1String("custom"))
        return;
    cache.quality = choice;
    if (cache.customBitrateKbps > 0) {
        cache.customBitrateKbps = 0;
        updateQualityEstimate();
    }
}

void SCSettingsWindow::showAdvancedVideoSettings()
{
    QDialog dialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setObjectName(QStringLiteral("advancedVideoDialog"));
    dialog.setAttribute(Qt::WA_StyledBackground, true);
    dialog.setWindowTitle(tr("Advanced video settings"));
    dialog.setMinimumWidth(380);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(tr("Advanced video settings"), &dialog);
    title->setProperty("cardTitle", true);
    layout->addWidget(title);

    const auto addRow = [&](const QString& text, QWidget* control) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(text, &dialog);
        label->setProperty("rowLabel", true);
        label->setBuddy(control);
        control->setAccessibleName(text);
        control->setFixedWidth(kDialogControlWidth);
        row->addWidget(label);
        row->addStretch();
        row->addWidget(control);
        layout->addLayout(row);
    };

    auto* frameRate = new QComboBox(&dialog);
    for (int fps : SCRecordingQuality::frameRateOptions())
        frameRate->addItem(tr("%1 fps").arg(fps), fps);
    frameRate->setCurrentIndex(qMax(0, frameRate->findData(cache.recordingFps)));
    addRow(tr("Frame rate"), frameRate);

    auto* mode = new QComboBox(&dialog);
    mode->addItem(tr("Automatic"), false);
    mode->addItem(tr("Custom"), true);
    mode->setCurrentIndex(cache.customBitrateKbps > 0 ? 1 : 0);
    addRow(tr("Bitrate"), mode);

    auto* bitrate = new QSpinBox(&dialog);
    bitrate->setRange(1, kMaximumCustomMbps);
    bitrate->setSuffix(QStringLiteral(" ") + tr("Mbit/s"));
    const QSize frame = primaryFrameSize();
    const int kbps = cache.customBitrateKbps > 0
        ? cache.customBitrateKbps
        : SCRecordingQuality::targetBitrateKbps(
            SCRecordingQuality::High, frame.width(), frame.height(), cache.recordingFps);
    bitrate->setValue(qRound(kbps / 1000.0));
    addRow(tr("Custom bitrate"), bitrate);

    auto* note = new QLabel(
        tr("Automatic follows the video quality. With a custom bitrate, every encoder aims for that bitrate instead."),
        &dialog);
    note->setProperty("helperText", true);
    note->setWordWrap(true);
    layout->addWidget(note);

    const auto applyMode = [mode, bitrate] { bitrate->setEnabled(mode->currentData().toBool()); };
    connect(mode, &QComboBox::currentIndexChanged, &dialog, applyMode);
    applyMode();

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelSettingsButton"));
    cancel->setFixedSize(68, 26);
    auto* ok = new QPushButton(tr("OK"), &dialog);
    ok->setObjectName(QStringLiteral("saveSettingsButton"));
    ok->setFixedSize(68, 26);
    ok->setDefault(true);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return;
    cache.recordingFps = frameRate->currentData().toInt();
    cache.customBitrateKbps = mode->currentData().toBool() ? bitrate->value() * 1000 : 0;
    updateQualityEstimate();
}
