// A full-screen window for the recorders in the benchmark to record:
//     bench-screen-animator            a moving picture repainted 30 times a second (real motion)
//     bench-screen-animator still      a still desktop where only a text caret blinks and the pointer moves
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

constexpr int kFrameMs = 33;
constexpr int kCaretBlinkMs = 500;   // a text field's usual rate
constexpr int kPointerStepMs = 16;   // a pointer moved by hand reports about 60 times a second
constexpr int kPointerSpeed = 300;   // pixels per second along its path

class Animator : public QWidget {
public:
    Animator()
    {
        clock.start();
        connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer.start(kFrameMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double t = clock.elapsed() / 1000.0;
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor::fromHsv(int(t * 40) % 360, 200, 220));
        gradient.setColorAt(1, QColor::fromHsv(int(t * 40 + 180) % 360, 200, 120));
        painter.fillRect(rect(), gradient);
        painter.setBrush(Qt::white);
        for (int i = 0; i < 12; ++i) {
            const double phase = t * (1.0 + i * 0.15) + i;
            const int x = int((std::sin(phase) * 0.45 + 0.5) * width());
            const int y = int((std::cos(phase * 1.3) * 0.45 + 0.5) * height());
            painter.drawEllipse(QPoint(x, y), 60, 60);
        }
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("Sans"), 48));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(t, 'f', 2));
    }

private:
    QTimer timer;
    QElapsedTimer clock;
};

// A desktop at rest: a fixed picture with some text, whose caret blinks; the pointer circles.
class StillDesktop : public QWidget {
public:
    StillDesktop()
    {
        clock.start();
        connect(&caretTimer, &QTimer::timeout, this, [this] {
            caretOn = !caretOn;
            update(caretRect());
        });
        caretTimer.start(kCaretBlinkMs);
        connect(&pointerTimer, &QTimer::timeout, this, [this] {
            const double t = clock.elapsed() / 1000.0;
            const double radius = height() / 4.0;
            const double angle = t * kPointerSpeed / radius;
            QCursor::setPos(geometry().center() + QPoint(int(radius * std::cos(angle)), int(radius * std::sin(angle))));
        });
        pointerTimer.start(kPointerStepMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(48, 96, 160));
        painter.fillRect(textRect(), Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("Sans"), 14));
        painter.drawText(textRect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Typing here"));
        if (caretOn)
            painter.fillRect(caretRect(), Qt::black);
    }

private:
    QRect textRect() const { return QRect(width() / 2 - 200, height() / 2 - 20, 400, 40); }
    QRect caretRect() const { return QRect(textRect().left() + 120, textRect().top() + 8, 2, 24); }

    QTimer caretTimer;
    QTimer pointerTimer;
    QElapsedTimer clock;
    bool caretOn = true;
};

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool still = argc > 1 && qstrcmp(argv[1], "still") == 0;
    std::unique_ptr<QWidget> window;
    if (still)
        window = std::make_unique<StillDesktop>();
    else
        window = std::make_unique<Animator>();
    window->setWindowFlag(Qt::FramelessWindowHint);
    // The name the benchmark finds the window by, to record it as a window.
    window->setWindowTitle(QStringLiteral("bench animator"));
    window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    window->show();
    return app.exec();
}
