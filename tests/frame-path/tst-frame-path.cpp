#include "engine/sc-cursor-overlay.h"
#include "engine/sc-frame-settings.h"
#include "engine/sc-nv12-conversion.h"
#include "engine/sc-nv12-picture.h"
#include "engine/sc-software-frame-path.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Yuv {
    int y, u, v;
};

// BT.709 in limited range, in floating point.
Yuv reference(const QColor& c)
{
    const double r = c.red(), g = c.green(), b = c.blue();
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return { int(std::lround(16 + y * 219.0 / 255.0)), int(std::lround(128 + (b - y) / 1.8556 * 224.0 / 255.0)),
        int(std::lround(128 + (r - y) / 1.5748 * 224.0 / 255.0)) };
}

// A picture of 32-bit pixels in the X server's order, each pixel from `colorAt`.
std::vector<uint8_t> picture(int width, int height, const std::function<QColor(int, int)>& colorAt)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor c = colorAt(x, y);
            uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(c.blue());
            p[1] = uint8_t(c.green());
            p[2] = uint8_t(c.red());
            p[3] = 0;
        }
    }
    return pixels;
}

SCFrameSettings effects()
{
    SCFrameSettings settings;
    settings.showCursor = false;
    settings.highlight = true;
    settings.highlightColor = QColor(0, 255, 128, 77);
    settings.highlightRadius = 15;
    settings.leftRings = true;
    settings.leftColor = QColor(0, 0, 255, 179);
    settings.rightRings = false;
    settings.rightColor = QColor(255, 0, 0, 179);
    settings.ringMaxRadius = 50;
    settings.ringThickness = 3;
    settings.ringDurationMs = 500;
    return settings;
}

constexpr uint64_t kMs = 1000000;

}

Q_DECLARE_METATYPE(SCNv12Conversion::Kernel)

class TestFramePath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversion_matchesBt709LimitedRange_data();
    void conversion_matchesBt709LimitedRange();
    void conversion_oddSize_takesChromaOfLastColumnAndRow();
    void black_oddSize_fillsBothPlanesWithinTheirStrides();
    void conversion_vectorKernels_giveTheScalarBytes_data();
    void conversion_vectorKernels_giveTheScalarBytes();
    void keptPicture_changedParts_giveTheWholeConversion_data();
    void keptPicture_changedParts_giveTheWholeConversion();
    void keptPicture_newSizeOrForgotten_convertsAll();
    void renderer_softwareRasterisersAreRecognised_data();
    void renderer_softwareRasterisersAreRecognised();
    void settings_parseColour_data();
    void settings_parseColour();
    void settings_parseWindow_data();
    void settings_parseWindow();
    void overlay_highlightAndRingFollowTheirGeometry();
    void overlay_pressOfButtonWithRingsOff_drawsNothing();
    void overlay_paintedRegion_holdsEveryPaintedPixel_data();
    void overlay_paintedRegion_holdsEveryPaintedPixel();
};

void TestFramePath::conversion_matchesBt709LimitedRange_data()
{
    QTest::addColumn<QColor>("color");
    QTest::newRow("black") << QColor(0, 0, 0);
    QTest::newRow("white") << QColor(255, 255, 255);
    QTest::newRow("grey") << QColor(128, 128, 128);
    QTest::newRow("red") << QColor(255, 0, 0);
    QTest::newRow("green") << QColor(0, 255, 0);
    QTest::newRow("blue") << QColor(0, 0, 255);
    QTest::newRow("desktop blue") << QColor(48, 96, 192);
    QTest::newRow("highlight") << QColor(0, 255, 128);
}

void TestFramePath::conversion_matchesBt709LimitedRange()
{
    QFETCH(QColor, color);
    constexpr int kSize = 4;
    const std::vector<uint8_t> pixels = picture(kSize, kSize, [&](int, int) { return color; });
    std::vector<uint8_t> luma(kSize * kSize), chroma(kSize * kSize / 2);
    SCNv12Conversion::fromBgrx(pixels.data(), kSize * 4, luma.data(), kSize, chroma.data(), kSize, kSize, kSize);
    const Yuv expected = reference(color);
    for (uint8_t y : luma)
        QVERIFY2(qAbs(y - expected.y) <= 1, qPrintable(QStringLiteral("Y %1, expected %2").arg(y).arg(expected.y)));
    for (int i = 0; i < kSize * kSize / 2; i += 2) {
        QVERIFY2(qAbs(chroma[i] - expected.u) <= 1, qPrintable(QStringLiteral("U %1, expected %2").arg(chroma[i]).arg(expected.u)));
        QVERIFY2(qAbs(chroma[i + 1] - expected.v) <= 1,
            qPrintable(QStringLiteral("V %1, expected %2").arg(chroma[i + 1]).arg(expected.v)));
    }
}

void TestFramePath::conversion_oddSize_takesChromaOfLastColumnAndRow()
{
    // 3x3: the last column is red, the last row blue (the corner too); the rest black.
    constexpr int kSize = 3;
    const std::vector<uint8_t> pixels = picture(kSize, kSize, [](int x, int y) {
        return y == 2 ? QColor(Qt::blue) : x == 2 ? QColor(Qt::red) : QColor(Qt::black);
    });
    // NV12 of a 3x3 picture: chroma 2x2 pairs.
    std::vector<uint8_t> luma(kSize * kSize, 0xEE), chroma(2 * 2 * 2, 0xEE);
    SCNv12Conversion::fromBgrx(pixels.data(), kSize * 4, luma.data(), kSize, chroma.data(), 4, kSize, kSize);
    QCOMPARE(int(luma[2]), reference(Qt::red).y);
    QCOMPARE(int(luma[8]), reference(Qt::blue).y);
    // Top right block: red alone; bottom left: blue alone; top left: black.
    QVERIFY(qAbs(chroma[2] - reference(Qt::red).u) <= 1 && qAbs(chroma[3] - reference(Qt::red).v) <= 1);
    QVERIFY(qAbs(chroma[4] - reference(Qt::blue).u) <= 1 && qAbs(chroma[5] - reference(Qt::blue).v) <= 1);
    QCOMPARE(int(chroma[0]), 128);
    QCOMPARE(int(chroma[1]), 128);
}

void TestFramePath::black_oddSize_fillsBothPlanesWithinTheirStrides()
{
    // 5 x 3 pixels in planes of 8-byte lines: 5 luma bytes a line, 3 chroma pairs on 2 lines; the
    // bytes past them keep what they held.
    constexpr int kWidth = 5, kHeight = 3, kStride = 8;
    std::vector<uint8_t> luma(kStride * kHeight, 0xee);
    std::vector<uint8_t> chroma(kStride * 2, 0xee);
    SCNv12Conversion::black(luma.data(), kStride, chroma.data(), kStride, kWidth, kHeight);
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kStride; ++x)
            QCOMPARE(int(luma[size_t(row * kStride + x)]), x < kWidth ? 16 : 0xee);
    }
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < kStride; ++x)
            QCOMPARE(int(chroma[size_t(row * kStride + x)]), x < 6 ? 128 : 0xee);
    }
}

void TestFramePath::conversion_vectorKernels_giveTheScalarBytes_data()
{
    QTest::addColumn<SCNv12Conversion::Kernel>("kernel");
    QTest::addColumn<QSize>("size");
    // Bytes past each line's pixels, in the picture and in both planes.
    QTest::addColumn<int>("padding");
    const QList<QPair<const char*, SCNv12Conversion::Kernel>> kernels
        = { { "sse2", SCNv12Conversion::Kernel::Sse2 }, { "avx2", SCNv12Conversion::Kernel::Avx2 } };
    // Sizes around the kernels' widths (16 and 32 pixels), odd ones, and a whole screen.
    const QList<QSize> sizes = { { 1, 1 }, { 3, 3 }, { 15, 2 }, { 16, 2 }, { 17, 5 }, { 31, 3 }, { 32, 4 },
        { 33, 7 }, { 63, 9 }, { 64, 1 }, { 97, 11 }, { 1920, 1080 }, { 1279, 719 } };
    for (const auto& [name, kernel] : kernels) {
        for (const QSize& size : sizes) {
            for (int padding : { 0, 13 }) {
                QTest::addRow("%s %dx%d +%d", name, size.width(), size.height(), padding)
                    << kernel << size << padding;
            }
        }
    }
}

void TestFramePath::conversion_vectorKernels_giveTheScalarBytes()
{
    QFETCH(SCNv12Conversion::Kernel, kernel);
    QFETCH(QSize, size);
    QFETCH(int, padding);
    if (!SCNv12Conversion::supported(kernel))
        QSKIP("this CPU does not run that kernel");
    const int width = size.width(), height = size.height();
    // Random bytes everywhere, the unused byte of each pixel too: it must not count.
    const int stride = width * 4 + padding;
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height));
    std::mt19937 random(uint32_t(width * 7919 + height * 31 + padding));
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    // Plain colours too: the extremes of each channel.
    for (int x = 0; x < width && x < 8; ++x) {
        const uint8_t value = x % 2 ? 255 : 0;
        std::memset(pixels.data() + x * 4, value, 4);
    }
    const int lumaStride = width + padding;
    const int chromaStride = (width + 1) / 2 * 2 + padding;
    const size_t lumaBytes = size_t(lumaStride) * size_t(height);
    const size_t chromaBytes = size_t(chromaStride) * size_t((height + 1) / 2);
    std::vector<uint8_t> expectedLuma(lumaBytes, 0xee), expectedChroma(chromaBytes, 0xee);
    std::vector<uint8_t> luma(lumaBytes, 0xee), chroma(chromaBytes, 0xee);
    SCNv12Conversion::fromBgrx(SCNv12Conversion::Kernel::Scalar, pixels.data(), stride, expectedLuma.data(),
        lumaStride, expectedChroma.data(), chromaStride, width, height);
    SCNv12Conversion::fromBgrx(
        kernel, pixels.data(), stride, luma.data(), lumaStride, chroma.data(), chromaStride, width, height);
    const auto firstDifference = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return int(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
    };
    QCOMPARE(firstDifference(luma, expectedLuma), int(lumaBytes));
    QCOMPARE(firstDifference(chroma, expectedChroma), int(chromaBytes));
}

namespace {

// Random 32-bit pixels, `width` x `height`, lines of width * 4 bytes.
std::vector<uint8_t> randomPixels(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::mt19937 random(seed);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    return pixels;
}

struct Nv12 {
    std::vector<uint8_t> luma, chroma;
    bool operator==(const Nv12& other) const { return luma == other.luma && chroma == other.chroma; }
};

// Both planes with lines of their own width, as the kept picture's copy or a whole conversion gives them.
Nv12 planes(int width, int height)
{
    return { std::vector<uint8_t>(size_t(width) * size_t(height)),
        std::vector<uint8_t>(size_t((width + 1) / 2 * 2) * size_t((height + 1) / 2)) };
}

Nv12 wholeConversion(const std::vector<uint8_t>& pixels, int width, int height)
{
    Nv12 out = planes(width, height);
    SCNv12Conversion::fromBgrx(pixels.data(), width * 4, out.luma.data(), width, out.chroma.data(), (width + 1) / 2 * 2,
        width, height);
    return out;
}

// Writes the picture into one of a video's reused frame buffers.
void writeInto(SCNv12Picture& kept, const std::vector<uint8_t>& pixels, int width, Nv12& buffer)
{
    kept.writeTo(pixels.data(), width * 4, buffer.luma.data(), width, buffer.chroma.data(), (width + 1) / 2 * 2);
}

// New pixels inside `change` only (clipped to the picture).
void changePixels(std::vector<uint8_t>& pixels, QSize size, const QRect& change, uint32_t seed)
{
    const std::vector<uint8_t> fresh = randomPixels(size.width(), size.height(), seed);
    const QRect inside = change & QRect(QPoint(0, 0), size);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const size_t at = (size_t(y) * size_t(size.width()) + size_t(inside.left())) * 4;
        std::memcpy(pixels.data() + at, fresh.data() + at, size_t(inside.width()) * 4);
    }
}

}

void TestFramePath::keptPicture_changedParts_giveTheWholeConversion_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("changes");
    QTest::newRow("one pixel at odd coordinates") << QSize(64, 48) << QList<QRect> { { 33, 17, 1, 1 } };
    QTest::newRow("odd rect inside") << QSize(64, 48) << QList<QRect> { { 5, 7, 19, 13 } };
    QTest::newRow("several rects") << QSize(100, 60) << QList<QRect> { { 1, 1, 3, 3 }, { 40, 21, 30, 9 }, { 97, 0, 3, 60 } };
    QTest::newRow("odd size, last column and row") << QSize(63, 35) << QList<QRect> { { 62, 0, 1, 35 }, { 0, 34, 63, 1 } };
    QTest::newRow("odd size, corner pixel") << QSize(63, 35) << QList<QRect> { { 62, 34, 1, 1 } };
    QTest::newRow("rect past the edges") << QSize(40, 30) << QList<QRect> { { -5, -5, 12, 11 }, { 35, 25, 20, 20 } };
}

void TestFramePath::keptPicture_changedParts_giveTheWholeConversion()
{
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, changes);
    const int width = size.width(), height = size.height();
    std::vector<uint8_t> pixels = randomPixels(width, height, 1);
    // A video reusing three frame buffers in turn: each one, when written, last held the picture
    // three notes ago and needs the changes of all three.
    std::vector<Nv12> buffers(3, planes(width, height));
    SCNv12Picture kept;
    kept.note(size, QRegion());
    for (int step = 0; step < 10; ++step) {
        const QRect change = changes[step % changes.size()];
        changePixels(pixels, size, change, uint32_t(step + 2));
        kept.note(size, change);
        // The video had no free frame this time: the change is noted, nothing is written.
        if (step == 4)
            continue;
        Nv12& buffer = buffers[size_t(step) % buffers.size()];
        writeInto(kept, pixels, width, buffer);
        QVERIFY2(buffer == wholeConversion(pixels, width, height), qPrintable(QStringLiteral("step %1").arg(step)));
    }
}

void TestFramePath::keptPicture_newSizeOrForgotten_convertsAll()
{
    SCNv12Picture kept;
    const std::vector<uint8_t> small = randomPixels(16, 8, 3);
    Nv12 smallBuffer = planes(16, 8);
    kept.note(QSize(16, 8), QRegion());
    writeInto(kept, small, 16, smallBuffer);
    QVERIFY(smallBuffer == wholeConversion(small, 16, 8));

    // A new size, nothing said to have changed: a buffer is converted whole.
    std::vector<uint8_t> large = randomPixels(20, 10, 4);
    Nv12 first = planes(20, 10), second = planes(20, 10);
    kept.note(QSize(20, 10), QRegion());
    writeInto(kept, large, 20, first);
    QVERIFY(first == wholeConversion(large, 20, 10));

    // The buffers were written elsewhere (a window's or a black frame): after forget(), all of it again.
    const std::vector<uint8_t> other = randomPixels(20, 10, 5);
    std::fill(first.luma.begin(), first.luma.end(), uint8_t(16));
    kept.forget();
    kept.note(QSize(20, 10), QRegion());
    writeInto(kept, other, 20, first);
    QVERIFY(first == wholeConversion(other, 20, 10));

    // A buffer left unwritten for more notes than are remembered is converted whole.
    large = other;
    for (int step = 0; step < 40; ++step) {
        const QRect change(step % 20, step % 10, 1, 1);
        changePixels(large, QSize(20, 10), change, uint32_t(100 + step));
        kept.note(QSize(20, 10), change);
        writeInto(kept, large, 20, second);
    }
    writeInto(kept, large, 20, first);
    QVERIFY(first == wholeConversion(large, 20, 10));
    QVERIFY(second == wholeConversion(large, 20, 10));
}

void TestFramePath::renderer_softwareRasterisersAreRecognised_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("swrast") << "Software Rasterizer (swrast)" << true;
    QTest::newRow("a GPU") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)" << false;
    QTest::newRow("unknown") << "" << false;
}

void TestFramePath::renderer_softwareRasterisersAreRecognised()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(SCSoftwareFramePath::isSoftwareRenderer(renderer), software);
}

void TestFramePath::settings_parseColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("the source's form") << "0.000, 1.000, 0.502, 0.300" << QColor::fromRgbF(0, 1, 0.502f, 0.3f);
    QTest::newRow("out of range is clamped") << "2, -1, 0.5, 1" << QColor::fromRgbF(1, 0, 0.5f, 1);
    QTest::newRow("three parts") << "1, 1, 1" << QColor(0, 0, 0, 0);
    QTest::newRow("not a number") << "1, x, 1, 1" << QColor(0, 0, 0, 0);
    QTest::newRow("empty") << "" << QColor(0, 0, 0, 0);
}

void TestFramePath::settings_parseColour()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QCOMPARE(SCFrameSettings::parseColor(text.toUtf8().constData()).rgba(), color.rgba());
}

void TestFramePath::settings_parseWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("window");
    QTest::newRow("id, name and class") << QByteArray("4194311\r\nTarget - Editor\r\nedit") << 4194311u;
    QTest::newRow("id alone") << QByteArray("42") << 42u;
    QTest::newRow("not a number") << QByteArray("0x2a\r\nname\r\nclass") << 0u;
    QTest::newRow("too large") << QByteArray("99999999999\r\nname\r\nclass") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TestFramePath::settings_parseWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, window);
    QCOMPARE(SCFrameSettings::parseWindow(text.constData()), window);
}

void TestFramePath::overlay_highlightAndRingFollowTheirGeometry()
{
    // A black picture whose top-left is (100, 100) on the screen, the cursor at (150, 140).
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    X11FrameGrabber::Cursor cursor;
    cursor.known = true;
    cursor.position = QPoint(150, 140);
    SCCursorOverlay overlay;
    const SCFrameSettings settings = effects();
    overlay.addPress(X11FrameGrabber::LeftButton, QPointF(50, 40), 0, settings);
    // Half way through the ring's life: radius 25, alpha halved.
    overlay.paint(image, QPoint(100, 100), cursor, 250 * kMs, settings);

    const QColor inside = image.pixelColor(50 - 12, 40);
    QVERIFY2(inside.green() > 60 && inside.red() < 10, qPrintable(inside.name()));
    QCOMPARE(image.pixelColor(50 - 18, 40), QColor(Qt::black));
    const QColor ring = image.pixelColor(50 + 25, 40);
    QVERIFY2(ring.blue() > 40 && ring.blue() < 120 && ring.red() == 0, qPrintable(ring.name()));
    QCOMPARE(image.pixelColor(50 + 30, 40), QColor(Qt::black));

    // Once the ring's time is up it is gone.
    image.fill(Qt::black);
    SCFrameSettings noHighlight = settings;
    noHighlight.highlight = false;
    overlay.paint(image, QPoint(100, 100), cursor, 500 * kMs, noHighlight);
    QCOMPARE(image.pixelColor(50 + 1, 40), QColor(Qt::black));
    QCOMPARE(image.pixelColor(50 + 25, 40), QColor(Qt::black));
}

void TestFramePath::overlay_pressOfButtonWithRingsOff_drawsNothing()
{
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    SCFrameSettings settings = effects();
    settings.highlight = false;
    X11FrameGrabber::Cursor cursor;
    SCCursorOverlay overlay;
    overlay.addPress(X11FrameGrabber::RightButton, QPointF(50, 40), 0, settings);
    overlay.paint(image, QPoint(0, 0), cursor, 100 * kMs, settings);
    QImage black(120, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    QCOMPARE(image, black);
}

void TestFramePath::overlay_paintedRegion_holdsEveryPaintedPixel_data()
{
    QTest::addColumn<bool>("showCursor");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<int>("pressAgoMs");
    QTest::addColumn<QPoint>("cursorAt");
    QTest::newRow("cursor picture") << true << false << -1 << QPoint(60, 50);
    QTest::newRow("highlight") << false << true << -1 << QPoint(60, 50);
    QTest::newRow("young ring") << false << false << 20 << QPoint(60, 50);
    QTest::newRow("grown ring, cursor moved away") << true << true << 450 << QPoint(110, 90);
    QTest::newRow("at the picture's edge") << true << true << 300 << QPoint(1, 98);
}

void TestFramePath::overlay_paintedRegion_holdsEveryPaintedPixel()
{
    QFETCH(bool, showCursor);
    QFETCH(bool, highlight);
    QFETCH(int, pressAgoMs);
    QFETCH(QPoint, cursorAt);
    SCFrameSettings settings = effects();
    settings.showCursor = showCursor;
    settings.highlight = highlight;
    // An opaque white 12x20 cursor with its hot spot at (1, 1).
    X11FrameGrabber::Cursor cursor;
    cursor.known = true;
    cursor.position = cursorAt;
    cursor.hotSpot = QPoint(1, 1);
    cursor.size = QSize(12, 20);
    cursor.argb.assign(12 * 20, 0xffffffff);
    SCCursorOverlay overlay;
    const uint64_t now = 1000 * kMs;
    if (pressAgoMs >= 0)
        overlay.addPress(X11FrameGrabber::LeftButton, QPointF(60, 50), now - uint64_t(pressAgoMs) * kMs, settings);
    QImage image(120, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRegion painted = overlay.paint(image, QPoint(0, 0), cursor, now, settings);
    int paintedPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0, 0, 0))
                continue;
            ++paintedPixels;
            QVERIFY2(painted.contains(QPoint(x, y)), qPrintable(QStringLiteral("(%1, %2) painted outside").arg(x).arg(y)));
        }
    }
    QVERIFY(paintedPixels > 0);
}

QTEST_MAIN(TestFramePath)
#include "tst-frame-path.moc"
