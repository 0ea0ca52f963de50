// A strip of black and white squares, stay-on-top, that shows the wall clock (milliseconds since
// the epoch, low 31 bits) as binary, redrawn every 4 ms: the first frame of a recording then says
// when it was grabbed. The value is drawn twice, one row under the other, so a picture caught
// between two redraws can be told apart. `bench-idle-clock --decode FILE WIDTH HEIGHT` reads a raw
// 8-bit grey picture of the whole screen and prints the value, or -1 when the two rows differ.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kBits = 31;
constexpr int kSquare = 24;
constexpr int kLeft = 40;
constexpr int kTop = 160;
constexpr int kRedrawMs = 4;

qint64 clockValue()
{
    return QDateTime::currentMSecsSinceEpoch() & ((qint64(1) << kBits) - 1);
}

class Clock : public QWidget {
public:
    Clock()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus
            | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(kLeft, kTop, kBits * kSquare, 2 * kSquare);
        connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(kRedrawMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qint64 value = clockValue();
        QPainter painter(this);
        for (int row = 0; row < 2; ++row) {
            for (int bit = 0; bit < kBits; ++bit) {
                const bool set = value & (qint64(1) << (kBits - 1 - bit));
                painter.fillRect(bit * kSquare, row * kSquare, kSquare, kSquare, set ? Qt::white : Qt::black);
            }
        }
    }

private:
    QTimer timer;
};

int decode(const char* path, int width, int height)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray grey = file.readAll();
    if (grey.size() < qsizetype(width) * height)
        return 2;
    qint64 rows[2] = { 0, 0 };
    for (int row = 0; row < 2; ++row) {
        const int y = kTop + row * kSquare + kSquare / 2;
        for (int bit = 0; bit < kBits; ++bit) {
            const int x = kLeft + bit * kSquare + kSquare / 2;
            rows[row] = (rows[row] << 1) | (quint8(grey[qsizetype(y) * width + x]) > 128 ? 1 : 0);
        }
    }
    std::printf("%lld\n", rows[0] == rows[1] ? rows[0] : -1LL);
    return 0;
}

}

int main(int argc, char* argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--decode") == 0)
        return decode(argv[2], QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    QApplication app(argc, argv);
    Clock clock;
    clock.show();
    return app.exec();
}
