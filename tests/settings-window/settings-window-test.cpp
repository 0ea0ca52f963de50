#include "settings-window-test.h"

#include "sc-test-env.h"
#include "widgets/sc-folder-chooser.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace SettingsTest {

namespace {

QString& folderAnswer()
{
    static QString folder;
    return folder;
}

}

void prepareStore(const QVariantMap& values)
{
    QSettings settings;
    settings.clear();
    const QString root = SCTestEnv::sandbox() + QStringLiteral("/home");
    settings.setValue(QStringLiteral("recording/saveLocation"), root + QStringLiteral("/Videos"));
    settings.setValue(QStringLiteral("screenshot/saveLocation"), root + QStringLiteral("/Pictures"));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().isValid())
            settings.setValue(it.key(), it.value());
        else
            settings.remove(it.key());
    }
    settings.sync();
}

QVariantMap storeContents()
{
    QSettings settings;
    QVariantMap contents;
    for (const QString& key : settings.allKeys())
        contents.insert(key, settings.value(key));
    return contents;
}

QString storeText(const QString& key)
{
    QSettings settings;
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Double && value.toDouble() == static_cast<int>(value.toDouble()))
        return QString::number(value.toInt());
    return value.toString();
}

std::unique_ptr<SCSettingsWindow> openWindow(const QStringList& encoderProviders)
{
    return std::make_unique<SCSettingsWindow>(encoderProviders, nullptr);
}

QPushButton* saveButton(const QWidget& window)
{
    return child<QPushButton>(window, QStringLiteral("saveSettingsButton"));
}

QPushButton* cancelButton(const QWidget& window)
{
    return child<QPushButton>(window, QStringLiteral("cancelSettingsButton"));
}

QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QString shownValue(const QWidget& window, const QString& name)
{
    QWidget* widget = window.findChild<QWidget*>(name);
    if (!widget)
        return QStringLiteral("<no widget %1>").arg(name);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* edit = qobject_cast<QKeySequenceEdit*>(widget))
        return edit->keySequence().toString(QKeySequence::PortableText);
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text() + (line->isReadOnly() ? QStringLiteral(" [read-only]") : QString());
    if (auto* sw = qobject_cast<SCSwitchWidget*>(widget))
        return sw->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return widget->toolTip();
}

QStringList& messages()
{
    static QStringList texts;
    return texts;
}

QStringList& folderDialogCaptions()
{
    static QStringList captions;
    return captions;
}

void answerFolderDialogsWith(const QString& folder)
{
    folderAnswer() = folder;
}

void installResponders()
{
    SCMessageWindow::setResponder([](SCMessageWindow& window) {
        const auto* label = window.findChild<QLabel*>(QStringLiteral("messageLabel"));
        messages() << (label ? label->text() : QString());
        return SCMessageWindow::Ok;
    });
    SCFolderChooser::setResponder([](const SCFolderChooser::Request& request) {
        folderDialogCaptions() << request.caption;
        return folderAnswer();
    });
}

}
