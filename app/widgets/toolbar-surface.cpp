#include "widgets/toolbar-surface.h"

#include "platform/sc-window-shape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace ToolbarSurface {

namespace {

constexpr double kInsetSide = 10.5;
constexpr double kInsetTop = 6.5;
constexpr double kInsetBottom = 14.5;
constexpr double kBodyRadius = 14.0;
constexpr int kShadowLayers = 8;
constexpr double kShadowDrop = 3.0;
constexpr QSize kGripSize(10, 32);
constexpr QSize kDividerSize(1, 20);

QRectF bodyRect(const QRectF& outer)
{
    return outer.adjusted(kInsetSide, kInsetTop, -kInsetSide, -kInsetBottom);
}

class Grip : public QWidget {
public:
    explicit Grip(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kGripSize);
    }
    ~Grip() override = default;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        update();
    }

    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() ? QColor(157, 166, 183, 255) : QColor(89, 97, 113, 255));
        const double middle = height() / 2.0;
        for (const double x : { 2.5, 6.5 })
            for (const double y : { middle - 4.0, middle, middle + 4.0 })
                painter.drawEllipse(QPointF(x, y), 0.9, 0.9);
    }
};

}

void paint(QWidget* widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(widget->rect());
    const QRectF body = bodyRect(outer);

    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(outer);
    outside.addRoundedRect(body, kBodyRadius, kBodyRadius);
    painter.setClipPath(outside);
    painter.setPen(Qt::NoPen);
    for (int d = kShadowLayers; d >= 1; --d) {
        painter.setBrush(QColor(0, 0, 0, 19 - 2 * d));
        const QRectF layer = body.translated(0, kShadowDrop).adjusted(-d, -d * 0.5, d, d * 0.8);
        painter.drawRoundedRect(layer, d + kBodyRadius, d + kBodyRadius);
    }
    painter.setClipping(false);

    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0.0, QColor(38, 42, 52, 253));
    gradient.setColorAt(1.0, QColor(28, 31, 39, 255));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(78, 86, 104, 200), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRoundedRect(body, kBodyRadius, kBodyRadius);
}

void shapeToBody(QWidget* window)
{
    SCWindowShape::shapeWithoutCompositor(window, [](const QSize& size) {
        // The body's outline is drawn half a pixel outside its rectangle.
        return SCWindowShape::roundedRect(bodyRect(QRectF(QPointF(0, 0), size)).adjusted(-0.5, -0.5, 0.5, 0.5), kBodyRadius);
    });
}

QWidget* makeGrip(QWidget* parent, bool passive)
{
    auto* grip = new Grip(parent);
    grip->setObjectName(QStringLiteral("toolbarGrip"));
    if (passive)
        grip->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    else
        setHoverCursor(grip, Qt::OpenHandCursor);
    return grip;
}

void setHoverCursor(QWidget* widget, Qt::CursorShape shape)
{
    widget->setCursor(shape);
}

QWidget* makeDivider(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setObjectName(QStringLiteral("toolbarDivider"));
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    divider->setFixedSize(kDividerSize);
    return divider;
}

}
