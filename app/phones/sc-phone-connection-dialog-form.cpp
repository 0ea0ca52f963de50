// The phone connection dialog's widget tree, fixed texts and style sheet, built in code.

#include "phones/sc-phone-connection-dialog.h"

#include "platform/qwk-widget-window-agent.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kControlHeight = 34; // px, tabs, combo box and buttons
constexpr int kNoteIndent = 34; // px: notes line up with the step texts (badge 22 + spacing 12)

const char* const kStyleSheet = R"(
QDialog#phoneConnectionDialog { background: #212227; color: #E6E8ED; }
QWidget#phoneDialogTitleBar { background: #25262B; border-bottom: 1px solid #34363E; }
QWidget#phoneDialogContent { background: transparent; }
QLabel { color: #D4D7DF; background: transparent; font-size: 12px; }
QLabel#phoneDialogWindowTitle { color: #BFC5D0; font-size: 11px; }
QLabel#phoneDialogHeading { font-size: 13px; font-weight: 600; color: #F5F6F8; }
QLabel#phoneStepNumber { color: #E6E8ED; background: #2E3038; border: 1px solid #454955; border-radius: 11px;
                         font-size: 11px; font-weight: 600; }
QLabel#phoneStepTitle { font-weight: 600; color: #DFE3EA; }
QLabel#phoneStepDetail { color: #AEB5C2; }
QLabel#phoneSetupHint, QLabel#phoneAudioNote { color: #929BAA; font-size: 11px; }
QLabel#phoneDeviceLabel { color: #C3C9D3; font-size: 12px; font-weight: 600; }
QWidget#phonePlatformTabs { background: #191A1F; border: 1px solid #34363F; border-radius: 8px; }
QWidget[phoneInstructions="true"], QStackedWidget#phoneSetupSteps { background: transparent; border: none; }
QPushButton { color: #C6CBD5; background: #2A2B32; border: 1px solid #41424C; border-radius: 6px;
              padding: 0 16px; font-size: 12px; outline: none; }
QPushButton:hover { background: #32343D; border-color: #575B68; color: #F1F2F5; }
QPushButton[phoneTab="true"] { text-align: center; padding: 0 10px; background: transparent;
                               border: 1px solid transparent; color: #9FA7B5; }
QPushButton[phoneTab="true"]:hover { background: #272930; color: #DDE0E7; }
QPushButton[phoneTab="true"]:checked { background: #34363F; border-color: #484C58; color: #F0F2F6; }
QPushButton#phonePrimaryButton { background: #BC4841; border-color: #CD5D55; color: #FFFFFF; font-weight: 600; }
QPushButton#phonePrimaryButton:hover { background: #CF5950; border-color: #E4776C; }
QPushButton:disabled, QPushButton#phonePrimaryButton:disabled { background: #2C2E35; border-color: #383B44;
                                                                 color: #858B99; }
QComboBox { background: #1C1D22; color: #DDE0E7; border: 1px solid #41434D; border-radius: 6px;
            padding: 0 10px; font-size: 12px; }
QComboBox:focus { border-color: #777F90; }
QComboBox:disabled { color: #858B99; border-color: #33353E; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 28px; border: none; }
QComboBox::down-arrow { image: url(:/res/forms/images/dropdown-arrow.svg); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background: #28282E; color: #DDE0E7; selection-background-color: #3D404B;
                              border: 1px solid #41434D; outline: none; }
QWidget#phoneStatusCard { background: #1B1C21; border: 1px solid #31333B; border-radius: 8px; }
QWidget#phoneStatusCard QLabel#phoneStatusLabel { color: #A0A8B6; font-size: 11px; }
QWidget#phoneStatusCard QLabel#phoneStatusDot { background: #7F899A; border-radius: 3px; }
QWidget#phoneStatusCard[state="ready"] QLabel#phoneStatusDot { background: #82BA9B; }
QWidget#phoneStatusCard[state="error"] QLabel#phoneStatusLabel { color: #E6A39D; }
QWidget#phoneStatusCard[state="error"] QLabel#phoneStatusDot { background: #E07570; }
QWidget#phoneStatusCard[state="waiting"] QLabel#phoneStatusDot { background: #C7AD83; }
)";

QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void addStep(QVBoxLayout* layout, int number, const QString& title, const QString& detail)
{
    QWidget* parent = layout->parentWidget();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* badge = new QLabel(QString::number(number), parent);
    badge->setObjectName(QStringLiteral("phoneStepNumber"));
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setAccessibleName(QString());
    row->addWidget(badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 2, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(wrappedLabel(title, parent, QStringLiteral("phoneStepTitle")));
    texts->addWidget(wrappedLabel(detail, parent, QStringLiteral("phoneStepDetail")));
    row->addLayout(texts, 1);
    layout->addLayout(row);
}

void addNote(QVBoxLayout* layout, const QString& text, const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addSpacing(kNoteIndent);
    row->addWidget(wrappedLabel(text, layout->parentWidget(), objectName), 1);
    layout->addLayout(row);
}

QPushButton* platformTab(QWidget* parent, const char* objectName, const QString& icon, const QString& text,
    const QString& accessibleName)
{
    auto* button = new QPushButton(QIcon(icon), text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(accessibleName);
    button->setProperty("phoneTab", true);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setIconSize(QSize(18, 22));
    button->setMinimumHeight(kControlHeight);
    return button;
}

QVBoxLayout* instructionsPage(QStackedWidget* stack)
{
    auto* page = new QWidget(stack);
    page->setProperty("phoneInstructions", true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    stack->addWidget(page);
    return layout;
}

}

void SCPhoneConnectionDialog::setupUi()
{
    setMinimumWidth(480);
    resize(520, 400);
    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    // Title bar: the centred title; the frameless agent moves the window by it.
    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("phoneDialogTitleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(36);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(12, 0, 6, 0);
    titleLayout->setSpacing(7);
    auto* title = new QLabel(tr("Record Phone"), titleBar);
    title->setObjectName(QStringLiteral("phoneDialogWindowTitle"));
    title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(title);
    rootLayout->addWidget(titleBar);

    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    agent->setTitleBar(titleBar);
    // The agent's close button sits in the bar's left corner: keep the centred title clear of it.
    if (auto* windowButtons = titleBar->findChild<QWidget*>(QStringLiteral("qwkWindowButtons"))) {
        const int side = 12 + windowButtons->width() + titleLayout->spacing();
        titleLayout->setContentsMargins(side, 0, side, 0);
    }

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("phoneDialogContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 18, 20, 18);
    contentLayout->setSpacing(16);
    rootLayout->addWidget(content);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(wrappedLabel(tr("Connect your phone"), content, QStringLiteral("phoneDialogHeading")));
    contentLayout->addLayout(header);

    auto* tabs = new QWidget(content);
    tabs->setObjectName(QStringLiteral("phonePlatformTabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(3, 3, 3, 3);
    tabsLayout->setSpacing(4);
    iphoneTabButton = platformTab(tabs, "iphoneTabButton", QStringLiteral(":/res/forms/images/iphone-airplay.svg"),
        tr("iPhone · Wi-Fi"), tr("iPhone, connect with Wi-Fi and AirPlay"));
    androidTabButton = platformTab(tabs, "androidTabButton", QStringLiteral(":/res/forms/images/android-phone.svg"),
        tr("Android · USB"), tr("Android, connect with a USB cable"));
    tabsLayout->addWidget(iphoneTabButton, 1);
    tabsLayout->addWidget(androidTabButton, 1);
    auto* tabGroup = new QButtonGroup(this);
    tabGroup->setExclusive(true);
    tabGroup->addButton(iphoneTabButton);
    tabGroup->addButton(androidTabButton);
    connect(iphoneTabButton, &QPushButton::clicked, this, [this] { setPhoneType(IPhone); });
    connect(androidTabButton, &QPushButton::clicked, this, [this] { setPhoneType(Android); });
    contentLayout->addWidget(tabs);

    phoneSetupSteps = new QStackedWidget(content);
    phoneSetupSteps->setObjectName(QStringLiteral("phoneSetupSteps"));
    phoneSetupSteps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QVBoxLayout* iphonePage = instructionsPage(phoneSetupSteps);
    addStep(iphonePage, 1, tr("Connect to the same Wi-Fi"), tr("Use the same network on your iPhone and computer."));
    addStep(iphonePage, 2, tr("Start the receiver"), tr("Click Use iPhone below, then Start Recording in Zentravo."));
    addStep(iphonePage, 3, tr("Mirror your screen"), tr("On iPhone: Control Center › Screen Mirroring › Zentravo."));
    addNote(iphonePage, tr("Your screen and phone audio are saved as MP4."), QStringLiteral("phoneAudioNote"));
    QVBoxLayout* androidPage = instructionsPage(phoneSetupSteps);
    addStep(androidPage, 1, tr("Connect with USB"), tr("Use a data cable and keep your phone unlocked."));
    addStep(androidPage, 2, tr("Enable USB debugging"), tr("Settings › Developer options › USB debugging."));
    addStep(androidPage, 3, tr("Allow the connection"), tr("Tap Allow USB debugging when prompted on your phone."));
    addNote(androidPage,
        tr("To enable Developer options, open Settings › About phone and tap Build number seven times."),
        QStringLiteral("phoneSetupHint"));
    addNote(androidPage, tr("Android 11+ includes phone audio. Older versions record video only."),
        QStringLiteral("phoneAudioNote"));
    contentLayout->addWidget(phoneSetupSteps);

    deviceSection = new QWidget(content);
    auto* deviceLayout = new QVBoxLayout(deviceSection);
    deviceLayout->setContentsMargins(0, 0, 0, 0);
    deviceLayout->setSpacing(6);
    auto* deviceLabel = new QLabel(tr("Connected phone"), deviceSection);
    deviceLabel->setObjectName(QStringLiteral("phoneDeviceLabel"));
    phoneDeviceComboBox = new QComboBox(deviceSection);
    phoneDeviceComboBox->setObjectName(QStringLiteral("phoneDeviceComboBox"));
    phoneDeviceComboBox->setAccessibleName(tr("Connected Android phone"));
    phoneDeviceComboBox->setMinimumHeight(kControlHeight);
    phoneDeviceComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    phoneDeviceComboBox->setMinimumContentsLength(16);
    deviceLabel->setBuddy(phoneDeviceComboBox);
    deviceLayout->addWidget(deviceLabel);
    deviceLayout->addWidget(phoneDeviceComboBox);
    contentLayout->addWidget(deviceSection);

    phoneStatusCard = new QWidget(content);
    phoneStatusCard->setObjectName(QStringLiteral("phoneStatusCard"));
    phoneStatusCard->setAttribute(Qt::WA_StyledBackground, true);
    auto* statusLayout = new QHBoxLayout(phoneStatusCard);
    statusLayout->setContentsMargins(12, 9, 12, 9);
    statusLayout->setSpacing(9);
    auto* dot = new QLabel(phoneStatusCard);
    dot->setObjectName(QStringLiteral("phoneStatusDot"));
    dot->setFixedSize(6, 6);
    dot->setAlignment(Qt::AlignTop);
    dot->setAccessibleName(QString());
    statusLayout->addWidget(dot, 0, Qt::AlignVCenter);
    phoneStatusLabel = wrappedLabel(QString(), phoneStatusCard, QStringLiteral("phoneStatusLabel"));
    phoneStatusLabel->setAccessibleName(tr("Phone connection status"));
    statusLayout->addWidget(phoneStatusLabel, 1);
    contentLayout->addWidget(phoneStatusCard);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* cancelButton = new QPushButton(tr("Cancel"), content);
    cancelButton->setObjectName(QStringLiteral("phoneCancelButton"));
    cancelButton->setAutoDefault(false);
    cancelButton->setMinimumHeight(kControlHeight);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton);
    phonePrimaryButton = new QPushButton(content);
    phonePrimaryButton->setObjectName(QStringLiteral("phonePrimaryButton"));
    phonePrimaryButton->setDefault(true);
    phonePrimaryButton->setMinimumHeight(kControlHeight);
    connect(phonePrimaryButton, &QPushButton::clicked, this, &SCPhoneConnectionDialog::choosePhone);
    buttons->addWidget(phonePrimaryButton);
    contentLayout->addLayout(buttons);

    setStyleSheet(QString::fromLatin1(kStyleSheet));
}
