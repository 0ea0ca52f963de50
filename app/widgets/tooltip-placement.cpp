#include "widgets/tooltip-placement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QScreen>

namespace {

// Qt puts a tool tip 2 px right of the cursor and 30..48 px below it; only that placement is moved.
constexpr int kQtOffsetX = 2;
constexpr int kQtOffsetMinY = 30;
constexpr int kQtOffsetMaxY = 48;
constexpr QPoint kOffset(2, 22);

class TooltipPlacementFilter : public QObject {
public:
    explicit TooltipPlacementFilter(QApplication& app)
        : QObject(&app)
    {
        app.installEventFilter(this);
    }
    ~TooltipPlacementFilter() override = default;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && !m_adjusting
            && watched->isWidgetType() && watched->inherits("QTipLabel"))
            adjust(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void adjust(QWidget* label)
    {
        m_adjusting = true;
        place(label);
        m_adjusting = false;
    }

    static void place(QWidget* label)
    {
        if (auto* text = qobject_cast<QLabel*>(label); text && text->margin() > 1) {
            text->setMargin(1);
            text->resize(text->sizeHint());
        }

        const QPoint cursor = QCursor::pos();
        const QPoint offset = label->pos() - cursor;
        if (offset.x() != kQtOffsetX || offset.y() < kQtOffsetMinY || offset.y() > kQtOffsetMaxY)
            return;

        QPoint target = cursor + kOffset;
        if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
            const QRect available = screen->availableGeometry();
            target.setX(std::min(target.x(), available.right() - label->width() + 1));
            if (target.y() + label->height() - 1 > available.bottom())
                return;
        }
        label->move(target);
    }

    bool m_adjusting = false;
};

}

void installTooltipPlacementFix(QApplication& app)
{
    new TooltipPlacementFilter(app);
}
