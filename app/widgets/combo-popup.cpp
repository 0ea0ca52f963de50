#include "widgets/combo-popup.h"

#include "platform/sc-window-shape.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

const char* const kThemeInstalledProperty = "zentravoComboThemeInstalled";
const char* const kViewThemedProperty = "zentravoComboThemed";
const char* const kPanelThemedProperty = "zentravoPanelThemed";
const QString kPopupName = QStringLiteral("zentravoComboPopup");
constexpr int kPanelRadius = 7;
constexpr int kViewPadding = 4; // the list's padding in its style sheet

const QString kViewStyleSheet = QStringLiteral(
    "QAbstractItemView {"
    " background: transparent; color: #D5D8DE;"
    " border: none; padding: 4px; outline: none; font-size: 12px;"
    " selection-background-color: #443033; selection-color: white;"
    "}"
    "QAbstractItemView::item {"
    " min-height: 30px; padding: 0 10px; border: none; border-radius: 4px;"
    "}"
    "QAbstractItemView::item:hover {"
    " background: #303139; color: white;"
    "}"
    "QAbstractItemView::item:selected {"
    " background: #443033; color: white;"
    "}"
    "QAbstractItemView::item:disabled {"
    " color: #707580;"
    "}"
    "QScrollBar:vertical {"
    " width: 8px; background: transparent; margin: 3px 0;"
    "}"
    "QScrollBar::handle:vertical {"
    " min-height: 20px; background: #555863; border-radius: 4px;"
    "}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
    " height: 0;"
    "}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
    " background: transparent;"
    "}");

const QString kContainerStyleSheet
    = QStringLiteral("QFrame#zentravoComboPopup { background: transparent; border: none; padding: 0; }");

// The width at which every entry of the list shows whole: the combo sizes its list by its own font
// and frame, not by the list's padding.
int entriesWidth(QAbstractItemView* view)
{
    int width = view->sizeHintForColumn(0) + 2 * kViewPadding;
    if (const QScrollBar* bar = view->findChild<QScrollBar*>(); bar && bar->isVisibleTo(view->window()))
        width += bar->width();
    return width;
}

// Paints the rounded panel behind a combo's list, in place of the popup container's own painting,
// and widens a list that would cut its entries.
class PopupPanel : public QObject {
public:
    PopupPanel(QWidget* container, QAbstractItemView* view)
        : QObject(container)
        , m_container(container)
        , m_view(view)
    {
        container->installEventFilter(this);
    }
    ~PopupPanel() override = default;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_container && event->type() == QEvent::Show) {
            if (const int width = entriesWidth(m_view); m_container->width() < width)
                m_container->resize(width, m_container->height());
            return false;
        }
        if (watched != m_container || event->type() != QEvent::Paint)
            return false;
        QPainter painter(m_container);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_container->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(QStringLiteral("#42444D")), 1));
        painter.setBrush(QColor(QStringLiteral("#24252B")));
        painter.drawRoundedRect(QRectF(m_container->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
        return true;
    }

private:
    QWidget* m_container;
    QAbstractItemView* m_view;
};

// Themes one combo's list view and popup container, once per view.
void themeCombo(QComboBox* box)
{
    QAbstractItemView* view = box->view();
    if (view->property(kViewThemedProperty).toBool())
        return;
    view->setProperty(kViewThemedProperty, true);

    view->setItemDelegate(new QStyledItemDelegate(view));
    if (auto* frame = qobject_cast<QFrame*>(view))
        frame->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(kViewStyleSheet);

    QWidget* container = view->window();
    container->setObjectName(kPopupName);
    container->setWindowFlag(Qt::FramelessWindowHint, true);
    container->setAttribute(Qt::WA_TranslucentBackground, true);
    container->setAutoFillBackground(false);
    container->setStyleSheet(kContainerStyleSheet);
    if (auto* frame = qobject_cast<QFrame*>(container))
        frame->setFrameShape(QFrame::NoFrame);

    if (!container->property(kPanelThemedProperty).toBool()) {
        container->setProperty(kPanelThemedProperty, true);
        new PopupPanel(container, view);
        SCWindowShape::shapeWithoutCompositor(container, [](const QSize& size) {
            return SCWindowShape::roundedRect(QRectF(QPointF(0, 0), size), kPanelRadius);
        });
    }
}

class ComboTheme : public QObject {
public:
    explicit ComboTheme(QApplication& app)
        : QObject(&app)
    {
        app.installEventFilter(this);
    }
    ~ComboTheme() override = default;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QComboBox*>(watched))
                themeCombo(box);
        }
        return false;
    }
};

}

void installComboPopupTheme(QApplication& app)
{
    if (app.property(kThemeInstalledProperty).toBool())
        return;
    app.setProperty(kThemeInstalledProperty, true);
    new ComboTheme(app);
    const auto widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (auto* box = qobject_cast<QComboBox*>(widget))
            themeCombo(box);
    }
}
