#include "windows/sc-about-window.h"

#include "foundation/sc-build-settings.h"
#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-helpers.h"
#include "ui_sc-about-window.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>

SCAboutWindow::SCAboutWindow(QWidget* parent, const SCEndpoints& endpoints)
    : QMainWindow(parent), ui(new Ui_SCAboutWindow), endpoints(endpoints)
{
    ui->setupUi(this);
    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    setWindowTitle(tr("About"));
    initUI();
    Helpers::keepOnlyTitle(ui->titleWidget, ui->aboutLabel);
    ui->titleWidget->installEventFilter(this);
}

SCAboutWindow::~SCAboutWindow()
{
    delete ui;
}

void SCAboutWindow::initUI()
{
    modernizeUI();
    loadStyleSheet();
    ui->currentVersionLabel->setText(QCoreApplication::applicationVersion());
    ui->plainTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    ui->plainTextEdit->viewport()->setCursor(Qt::ArrowCursor);
    showWebPage();
    ui->label_5->setText(QString::fromUtf8(SCBuildSettings::kLegalNotice));
    ui->label_5->setVisible(!ui->label_5->text().isEmpty());
    fitCardToRows();
}

// Moves the form's rows into one card under the title bar.
void SCAboutWindow::modernizeUI()
{
    setFixedSize(420, 264);
    for (QWidget* row : { ui->widget, ui->widget_3, ui->widget_2, ui->widget_4, ui->widget_5 })
        ui->verticalLayout->removeWidget(row);
    ui->verticalLayout->removeItem(ui->verticalSpacer);
    delete ui->verticalSpacer;
    ui->verticalSpacer = nullptr;

    auto* card = new QWidget(ui->centralwidget);
    card->setObjectName(QStringLiteral("aboutContentCard"));
    card->setFixedSize(394, 198);
    ui->verticalLayout->addWidget(card, 0, Qt::AlignCenter);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 10, 14, 9);
    cardLayout->setSpacing(5);

    ui->widget->setFixedHeight(38);
    ui->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui->horizontalLayout->setSpacing(8);
    auto* icon = new QLabel(ui->widget);
    icon->setObjectName(QStringLiteral("aboutAppIcon"));
    icon->setFixedSize(34, 34);
    icon->setScaledContents(true);
    icon->setPixmap(QIcon(QStringLiteral(":/res/forms/images/logo.svg")).pixmap(QSize(34, 34)));
    ui->horizontalLayout->insertWidget(0, icon);
    ui->horizontalLayout->addWidget(ui->widget_3, 0, Qt::AlignVCenter);

    ui->widget_3->setProperty("versionBadge", true);
    ui->widget_3->setFixedHeight(24);
    ui->widget_3->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    ui->horizontalLayout_2->setContentsMargins(7, 0, 7, 0);
    ui->horizontalLayout_2->setSpacing(4);

    ui->horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    ui->plainTextEdit->setFixedHeight(44);

    auto* divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("aboutDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);

    ui->verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout_2->setSpacing(1);
    ui->horizontalLayout_4->setContentsMargins(0, 0, 0, 0);

    cardLayout->addWidget(ui->widget);
    cardLayout->addWidget(ui->widget_2);
    cardLayout->addWidget(divider);
    cardLayout->addWidget(ui->widget_4);
    cardLayout->addStretch();
    cardLayout->addWidget(ui->widget_5);
}

void SCAboutWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/about-window-macos.qss"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

// The product page on the maker's web host; without a host there is no page to name.
void SCAboutWindow::showWebPage()
{
    QString host = endpoints.webHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const bool hasPage = !host.isEmpty();
    ui->label_4->setVisible(hasPage);
    ui->homeURLLabel->setVisible(hasPage);
    if (!hasPage)
        return;
    const QString address = (host + QStringLiteral("/zentravo/")).toHtmlEscaped();
    ui->homeURLLabel->setOpenExternalLinks(true);
    ui->homeURLLabel->setTextFormat(Qt::RichText);
    ui->homeURLLabel->setText(
        QStringLiteral("<a href=\"%1\" style=\"color: #E6655E; text-decoration: none;\">%1</a>").arg(address));
}

// The rows under the divider are there only with a web page or a legal line; without one of them the
// card keeps no empty space for it, and without both it ends at the description.
void SCAboutWindow::fitCardToRows()
{
    const bool hasPage = !ui->homeURLLabel->isHidden();
    const bool hasLegalLine = !ui->label_5->isHidden();
    if (hasPage && hasLegalLine)
        return;
    ui->widget_4->setVisible(hasPage);
    ui->widget_5->setVisible(hasLegalLine);
    auto* card = findChild<QWidget*>(QStringLiteral("aboutContentCard"));
    findChild<QFrame*>(QStringLiteral("aboutDivider"))->setVisible(hasPage || hasLegalLine);
    // The style sheet sets the fonts the rows are measured with.
    ensurePolished();
    card->layout()->invalidate();
    const int cardHeight = card->layout()->sizeHint().height();
    const int shrink = card->height() - cardHeight;
    if (shrink <= 0)
        return;
    card->setFixedHeight(cardHeight);
    setFixedSize(width(), height() - shrink);
}

bool SCAboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->titleWidget) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragPosition = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                move(mouse->globalPosition().toPoint() - dragPosition);
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
