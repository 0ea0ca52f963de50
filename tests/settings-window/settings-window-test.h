#pragma once

#include "windows/sc-settings-window.h"

#include <QComboBox>
#include <QPushButton>
#include <QVariantMap>

#include <memory>

// Shared fixture of the settings-window tests: a store prepared per test, the window, its named
// children, and the prompts answered in place of the user.
namespace SettingsTest {

// Empties the store, then writes two usable folders and `values`.
void prepareStore(const QVariantMap& values = {});
// Every key of the store with its value.
QVariantMap storeContents();
QString storeText(const QString& key);

std::unique_ptr<SCSettingsWindow> openWindow(const QStringList& encoderProviders = {});

template <typename T>
T* child(const QWidget& window, const QString& name)
{
    return window.findChild<T*>(name);
}

QPushButton* saveButton(const QWidget& window);
QPushButton* cancelButton(const QWidget& window);
QStringList comboTexts(const QComboBox* combo);
// What a named widget shows: a combo box's current text, a line edit's text (with " [read-only]"),
// a switch's "on" or "off", a key editor's portable text, any other widget's tool tip.
QString shownValue(const QWidget& window, const QString& name);

// Message windows answered with OK, their texts collected; folder dialogs answered with `folder`.
QStringList& messages();
void answerFolderDialogsWith(const QString& folder);
QStringList& folderDialogCaptions();
void installResponders();

// The frame size the offscreen screen has in these tests.
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

}

int runStoreTests(int argc, char** argv);
int runLayoutTests(int argc, char** argv);
int runHotkeyTests(int argc, char** argv);
int runQualityTests(int argc, char** argv);
int runMouseEffectPreviewTests(int argc, char** argv);
// The quality list and dialog value for the screen this process runs on (see tst-settings-quality).
int runQualityProbe(int fps);
