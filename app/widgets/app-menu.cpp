#include "widgets/app-menu.h"

#include "platform/sc-window-shape.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>

namespace {

const QColor kIconColor(163, 169, 182);
const QColor kTrailingColor(138, 144, 156);
const char* const kTrailingProperty = "appMenuTrailingText";
const char* const kSwitchProperty = "appMenuSwitch";

constexpr int kMenuRadius = 12; // the style sheet's border radius
constexpr int kMenuFontPx = 13;
constexpr int kHintFontPx = 12;
// Width terms: the row's padding (12 left, 40 right) and a 16 px gap before the hint; the trailing
// 14 px clears the row's right edge, 16 more a submenu arrow; 12 + 2 is the menu's padding and border.
constexpr int kLabelExtra = 40 + 28;
constexpr int kSwitchWidth = 28;
constexpr int kRowRightPad = 14;
constexpr int kSubmenuArrowPad = 16;
constexpr int kMenuFrame = 12 + 2;
constexpr int kHintRightInset = 14;
constexpr int kHintSubmenuRightInset = 30;
constexpr int kCheckSize = 14;
constexpr int kCheckRightOffset = 25;

const QString kStyleSheet = QStringLiteral(
    "QMenu {"
    " background: #212126;"
    " color: #E0E2E7;"
    " border: 1px solid #3F3F49;"
    " border-radius: 12px;"
    " padding: 6px;"
    "}"
    "QMenu::item {"
    " padding: 7px 40px 7px 12px;"
    " border: 1px solid transparent;"
    " border-radius: 7px;"
    " background: transparent;"
    "}"
    "QMenu::item:selected {"
    " background: #34343C;"
    " border-color: #3F3F49;"
    " color: #FFFFFF;"
    "}"
    "QMenu::item:disabled {"
    " color: #707580;"
    "}"
    "QMenu::separator {"
    " height: 1px;"
    " background: #34343C;"
    " margin: 4px 12px;"
    "}"
    "QMenu::icon { width: 16px; height: 16px; left: 10px; }"
    "QMenu::indicator {"
    " width: 14px; height: 14px;"
    " subcontrol-position: center right;"
    " right: 12px;"
    "}"
    "QMenu::indicator:checked {"
    " image: url(:/res/forms/images/check.svg);"
    "}"
    "QMenu::indicator:unchecked {"
    " image: none;"
    "}"
    "QMenu::right-arrow {"
    " image: url(:/res/forms/images/right-arrow.svg);"
    " width: 12px; height: 12px;"
    " margin-right: 10px;"
    "}");

void themeAppMenu(QMenu* menu)
{
    menu->setWindowFlag(Qt::FramelessWindowHint, true);
    menu->setAttribute(Qt::WA_TranslucentBackground, true);
    SCWindowShape::shapeWithoutCompositor(menu, [](const QSize& size) {
        return SCWindowShape::roundedRect(QRectF(QPointF(0, 0), size), kMenuRadius);
    });
    menu->setCursor(Qt::ArrowCursor);
    QFont font = menu->font();
    font.setPixelSize(kMenuFontPx);
    menu->setFont(font);
    menu->setStyleSheet(kStyleSheet);
}

QFont hintFont(const QFont& menuFont)
{
    QFont font = menuFont;
    font.setPixelSize(kHintFontPx);
    return font;
}

QString trailingText(const QAction* action)
{
    return action->property(kTrailingProperty).toString();
}

QVariant switchState(const QAction* action)
{
    return action->property(kSwitchProperty);
}

// The SVG with its first colour (the shape the others are drawn over) made invisible and every other
// colour opaque black; `hasGlyph` tells whether any other colour was there.
QString glyphOnly(const QString& svg, const QRegularExpression& colour, bool* hasGlyph)
{
    const QString shapeColour = colour.match(svg).captured();
    QString glyph;
    qsizetype from = 0;
    *hasGlyph = false;
    for (QRegularExpressionMatchIterator it = colour.globalMatch(svg); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool shape = match.captured().compare(shapeColour, Qt::CaseInsensitive) == 0;
        *hasGlyph = *hasGlyph || !shape;
        glyph += svg.mid(from, match.capturedStart() - from) + (shape ? QStringLiteral("none") : QStringLiteral("#000000"));
        from = match.capturedEnd();
    }
    return glyph + svg.mid(from);
}

void paintSwitch(QPainter& painter, const QRect& row, bool on)
{
    const QRectF track(row.right() - 41, row.center().y() - 8 + 0.5, 28, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(217, 83, 79) : QColor(58, 59, 68));
    painter.drawRoundedRect(track, 8, 8);
    const double knobX = on ? track.right() - 8 : track.left() + 8;
    painter.setBrush(QColor(244, 245, 247));
    painter.drawEllipse(QPointF(knobX, track.center().y()), 6, 6);
}

}

AppMenu::AppMenu(QWidget* parent)
    : AppMenu(QString(), parent)
{
}

AppMenu::AppMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    themeAppMenu(this);
}

AppMenu::~AppMenu() = default;

void AppMenu::setTrailingText(QAction* action, const QString& text)
{
    if (!action)
        return;
    action->setProperty(kTrailingProperty, text);
    updateMinimumWidth();
    update();
}

void AppMenu::setSwitch(QAction* action, bool on)
{
    if (!action)
        return;
    action->setProperty(kSwitchProperty, on);
    updateMinimumWidth();
    update();
}

void AppMenu::updateMinimumWidth()
{
    const QFontMetrics labelMetrics(font());
    const QFontMetrics hintMetrics(hintFont(font()));
    int widest = -1;
    for (const QAction* action : actions()) {
        const QString hint = trailingText(action);
        const bool hasSwitch = switchState(action).isValid();
        if (hint.isEmpty() && !hasSwitch)
            continue;
        int width = labelMetrics.horizontalAdvance(action->text()) + kLabelExtra;
        width += hasSwitch ? kSwitchWidth : hintMetrics.horizontalAdvance(hint);
        width += kRowRightPad;
        if (action->menu())
            width += kSubmenuArrowPad;
        widest = std::max(widest, width);
    }
    setMinimumWidth(widest < 0 ? 0 : widest + kMenuFrame);
}

bool AppMenu::event(QEvent* event)
{
    const bool result = QMenu::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        if (qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect()))
            setGraphicsEffect(nullptr);
    }
    return result;
}

void AppMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);

    QPainter painter(this);
    const QIcon checkIcon(QStringLiteral(":/res/forms/images/check.svg"));
    for (QAction* action : actions()) {
        if (!action->isVisible() || !action->isCheckable() || !action->isChecked() || action->icon().isNull())
            continue;
        const QRect row = actionGeometry(action);
        const QRect box(row.right() - kCheckRightOffset, row.top() + (row.height() - kCheckSize) / 2, kCheckSize,
            kCheckSize);
        checkIcon.paint(&painter, QStyle::visualRect(layoutDirection(), rect(), box), Qt::AlignCenter,
            action->isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(hintFont(font()));
    for (QAction* action : actions()) {
        if (!action->isVisible())
            continue;
        const QRect row = actionGeometry(action);
        const QString hint = trailingText(action);
        if (!hint.isEmpty()) {
            const int inset = action->menu() ? kHintSubmenuRightInset : kHintRightInset;
            const QRect area = QStyle::visualRect(layoutDirection(), rect(), row.adjusted(0, 0, -inset, 0));
            painter.setPen(kTrailingColor);
            painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, hint);
        }
        const QVariant state = switchState(action);
        if (state.isValid())
            paintSwitch(painter, row, state.toBool());
    }
}

QIcon AppMenu::tintedIcon(const QString& icon, const QColor& color)
{
    QByteArray svg;
    if (icon.trimmed().startsWith(u'<')) {
        svg = icon.toUtf8();
    } else {
        const QString path = icon.startsWith(u':') ? icon : QStringLiteral(":/res/forms/images/") + icon;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QIcon(icon);
        svg = file.readAll();
    }

    static const QRegularExpression sixDigitColour(QStringLiteral("#[0-9A-Fa-f]{6}\\b"));
    const QString text = QString::fromUtf8(svg);
    const QString colourName = (color.isValid() ? color : kIconColor).name(QColor::HexRgb);
    QSvgRenderer renderer(QString(text).replace(sixDigitColour, colourName).toUtf8());
    if (!renderer.isValid())
        return QIcon(icon);

    // A glyph drawn in a second colour over a filled shape (the question and info discs) would vanish
    // into the shape once both take the one colour: it is cut out of the shape instead.
    bool hasGlyph = false;
    QSvgRenderer glyphRenderer(glyphOnly(text, sixDigitColour, &hasGlyph).toUtf8());

    QIcon result;
    for (const int side : { 16, 32, 48 }) {
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(1.0);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        if (hasGlyph && glyphRenderer.isValid()) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            glyphRenderer.render(&painter, QRectF(0, 0, side, side));
        }
        painter.end();
        result.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    }
    return result;
}
