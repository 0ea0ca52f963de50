#include "widgets/sc-message-window.h"

#include "platform/qwk-widget-window-agent.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kTitleBarHeight = 40;
constexpr int kIconSize = 24;
constexpr int kIconSlot = 28; // the icon label's width in the style sheet
constexpr int kMinWidth = 400;
constexpr int kMaxWidth = 600;
constexpr int kMaxHeight = 400;
constexpr int kCompactMinWidth = 360;
constexpr int kCompactMaxWidth = 480;
constexpr int kCompactMinHeight = 170;
const char* const kButtonTypeProperty = "buttonType";
const QString kStyleSheetPath = QStringLiteral(":/res/style/") + QStringLiteral("message-window-macos.qss");

QString iconPath(int type)
{
    switch (type) {
    case SCMessageWindow::Warning:
        return QStringLiteral(":/res/forms/images/warning.svg");
    case SCMessageWindow::Critical:
        return QStringLiteral(":/res/forms/images/critical.svg");
    case SCMessageWindow::Question:
        return QStringLiteral(":/res/forms/images/question.svg");
    default:
        return QStringLiteral(":/res/forms/images/info.svg");
    }
}

SCMessageWindow::Responder& responder()
{
    static SCMessageWindow::Responder instance;
    return instance;
}

}

void SCMessageWindow::setResponder(Responder answer)
{
    responder() = std::move(answer);
}

SCMessageWindow::SCMessageWindow(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    buildWidgetTree();

    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    agent->setTitleBar(m_titleWidget);
    // A notice that is not modal is as much for the task at hand as a modal message.
    agent->setKeptAboveOverlays(true);

    applyStyleSheet();
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    setMaximumHeight(kMaxHeight);
}

SCMessageWindow::~SCMessageWindow() = default;

void SCMessageWindow::buildWidgetTree()
{
    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    m_titleWidget = new QWidget(this);
    m_titleWidget->setObjectName(QStringLiteral("titleWidget"));
    m_titleWidget->setMinimumHeight(kTitleBarHeight);
    m_titleWidget->setMaximumHeight(kTitleBarHeight);
    auto* titleLayout = new QHBoxLayout(m_titleWidget);
    titleLayout->setContentsMargins(12, 6, 12, 6);
    titleLayout->setSpacing(8);
    m_titleLabel = new QLabel(m_titleWidget);
    m_titleLabel->setObjectName(QStringLiteral("titleTextLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, m_titleLabel->sizePolicy().verticalPolicy());
    titleLayout->addWidget(m_titleLabel);
    rootLayout->addWidget(m_titleWidget);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentWidget"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(16, 16, 16, 16);
    m_contentLayout->setSpacing(16);

    m_messageLayout = new QHBoxLayout;
    m_messageLayout->setSpacing(12);
    m_iconLabel = new QLabel(content);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_messageLabel = new QLabel(content);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLayout->addWidget(m_iconLabel, 0);
    m_messageLayout->addWidget(m_messageLabel, 1);
    m_contentLayout->addLayout(m_messageLayout);
    m_contentLayout->addStretch();

    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setSpacing(8);
    m_buttonLayout->addStretch();
    m_contentLayout->addLayout(m_buttonLayout);
    rootLayout->addWidget(content);
}

void SCMessageWindow::applyStyleSheet()
{
    QFile file(kStyleSheetPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

void SCMessageWindow::setMessageType(MessageType type)
{
    m_messageType = type;
    const qreal ratio = parentWidget() ? parentWidget()->devicePixelRatio() : devicePixelRatio();
    m_iconLabel->setScaledContents(false);
    m_iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_iconLabel->setPixmap(
        QIcon(iconPath(type)).pixmap(QSize(kIconSize, kIconSize), ratio, QIcon::Normal, QIcon::Off));
}

void SCMessageWindow::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    setWindowTitle(title);
}

void SCMessageWindow::setMessage(const QString& text)
{
    m_messageLabel->setText(text);
}

void SCMessageWindow::setStandardButtons(StandardButtons buttons)
{
    while (QLayoutItem* item = m_buttonLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    m_buttonLayout->addStretch();

    const struct {
        StandardButton button;
        const char* text;
        bool primary;
    } kOrder[] = {
        { Yes, QT_TR_NOOP("Yes"), true },
        { No, QT_TR_NOOP("No"), false },
        { Ok, QT_TR_NOOP("OK"), true },
        { Cancel, QT_TR_NOOP("Cancel"), false },
    };
    for (const auto& entry : kOrder) {
        if (!buttons.testFlag(entry.button))
            continue;
        auto* button = new QPushButton(tr(entry.text), this);
        if (entry.primary)
            button->setObjectName(QStringLiteral("primaryButton"));
        button->setProperty(kButtonTypeProperty, int(entry.button));
        connect(button, &QPushButton::clicked, this, &SCMessageWindow::onButtonClicked);
        m_buttonLayout->addWidget(button);
    }

    for (int i = 0; i < m_buttonLayout->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(m_buttonLayout->itemAt(i)->widget()))
            m_buttons.insert(button->property(kButtonTypeProperty).toInt(), button);
    }
}

void SCMessageWindow::setButtonText(StandardButton button, const QString& text)
{
    if (QPushButton* target = m_buttons.value(button))
        target->setText(text);
}

void SCMessageWindow::setCompactLayout()
{
    setMinimumWidth(kCompactMinWidth);
    setMaximumWidth(kCompactMaxWidth);
    setMinimumHeight(kCompactMinHeight);
    m_contentLayout->setContentsMargins(14, 18, 14, 20);
    m_contentLayout->setSpacing(16);
    m_messageLayout->setSpacing(10);
}

QPushButton* SCMessageWindow::button(StandardButton button) const
{
    return m_buttons.value(button);
}

void SCMessageWindow::addBelowMessage(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kIconSlot + m_messageLayout->spacing(), 0, 0, 0);
    row->addWidget(widget);
    m_contentLayout->insertLayout(m_contentLayout->indexOf(m_messageLayout) + 1, row);
}

void SCMessageWindow::placeCentredOn(const QWidget* parent)
{
    adjustSize();
    QPoint centre;
    if (parent)
        centre = parent->geometry().center();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        centre = screen->geometry().center();
    move(centre - rect().center());
}

SCMessageWindow::StandardButton SCMessageWindow::clickedButton() const
{
    return StandardButton(m_clickedButton);
}

int SCMessageWindow::exec()
{
    if (!responder())
        return QDialog::exec();
    const StandardButton answer = responder()(*this);
    if (QPushButton* button = m_buttons.value(answer))
        button->click();
    else
        reject();
    return result();
}

void SCMessageWindow::onButtonClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    m_clickedButton = button->property(kButtonTypeProperty).toInt();
    accept();
}

SCMessageWindow::StandardButton SCMessageWindow::information(
    QWidget* parent, const QString& title, const QString& text, StandardButtons buttons)
{
    return run(Information, parent, title, text, buttons);
}

SCMessageWindow::StandardButton SCMessageWindow::warning(
    QWidget* parent, const QString& title, const QString& text, StandardButtons buttons)
{
    return run(Warning, parent, title, text, buttons);
}

SCMessageWindow* SCMessageWindow::notify(MessageType type, QWidget* parent, const QString& title, const QString& text)
{
    // Over a window that is off screen (minimised, or away in the tray) the notice stands on its own:
    // a window manager keeps a minimised window's dialogs out of sight with it.
    QWidget* owner = parent && parent->isVisible() && !parent->isMinimized() ? parent : nullptr;
    auto* window = new SCMessageWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->setMessageType(type);
    window->setTitle(title);
    window->setMessage(text);
    window->setStandardButtons(Ok);
    window->placeCentredOn(owner);
    window->show();
    // In front and with the keyboard, as a modal message would be: Enter closes it.
    window->raise();
    window->activateWindow();
    return window;
}

SCMessageWindow::StandardButton SCMessageWindow::run(
    MessageType type, QWidget* parent, const QString& title, const QString& text, StandardButtons buttons)
{
    SCMessageWindow window(parent);
    window.setMessageType(type);
    window.setTitle(title);
    window.setMessage(text);
    window.setStandardButtons(buttons);
    window.placeCentredOn(parent);
    window.exec();
    return window.clickedButton();
}
