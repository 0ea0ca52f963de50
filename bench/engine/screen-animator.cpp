// A full-screen window that repaints a moving picture 30 times a second, so the recorders in the
// benchmark encode real motion rather than a still black screen.
#include <QApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kFrameMs = 33;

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

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Animator animator;
    animator.setWindowFlag(Qt::FramelessWindowHint);
    // The name the benchmark finds the window by, to record it as a window.
    animator.setWindowTitle(QStringLiteral("bench animator"));
    animator.setGeometry(QGuiApplication::primaryScreen()->geometry());
    animator.show();
    return app.exec();
}
