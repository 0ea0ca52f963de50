// The cursor-effect model: defaults, persistence, colour parsing and the capture source's numbers.

#include "engine/sc-mouse-effect.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace SCMouseEffect;

namespace {

QString rgb(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

}

class TestMouseEffect : public QObject {
    Q_OBJECT

private slots:
    void init();

    void defaultConstructed_leavesColoursUnset();
    void defaults_useFirstPaletteEntries();
    void palettes_holdTheOfferedColours();
    void load_fromEmptyStore_equalsDefaults();
    void load_colourText_isParsedAndMadeOpaque_data();
    void load_colourText_isParsedAndMadeOpaque();
    void load_sizeAndSpeed_matchExactSettingTexts_data();
    void load_sizeAndSpeed_matchExactSettingTexts();
    void load_switches_readStoredBools();
    void save_thenLoad_returnsSameSettings();
    void save_writesLowerCaseNamesAndSettingTexts();
    void geometry_followsSizeAndSpeedTables_data();
    void geometry_followsSizeAndSpeedTables();
    void obsColor_formatsFractionsWithGivenAlpha_data();
    void obsColor_formatsFractionsWithGivenAlpha();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> store_;
};

void TestMouseEffect::init()
{
    store_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("store.ini")), QSettings::IniFormat);
}

void TestMouseEffect::defaultConstructed_leavesColoursUnset()
{
    const Settings value;
    QVERIFY(value.highlight && value.leftClick && value.rightClick);
    QCOMPARE(value.size, Medium);
    QCOMPARE(value.speed, Normal);
    QVERIFY(!value.highlightColor.isValid());
    QVERIFY(!value.leftClickColor.isValid());
    QVERIFY(!value.rightClickColor.isValid());
}

void TestMouseEffect::defaults_useFirstPaletteEntries()
{
    const Settings value = defaults();
    QVERIFY(value.highlight && value.leftClick && value.rightClick);
    QCOMPARE(value.size, Medium);
    QCOMPARE(value.speed, Normal);
    QCOMPARE(rgb(value.highlightColor), QStringLiteral("#ff00ff80"));
    QCOMPARE(rgb(value.leftClickColor), QStringLiteral("#ff0000ff"));
    QCOMPARE(rgb(value.rightClickColor), QStringLiteral("#ffff0000"));
}

void TestMouseEffect::palettes_holdTheOfferedColours()
{
    const auto names = [](const QList<QColor>& colours) {
        QStringList out;
        for (const QColor& c : colours)
            out << c.name(QColor::HexArgb);
        return out;
    };
    QCOMPARE(names(highlightColors()), QStringList({ "#ff00ff80", "#ffffd60a", "#ff4da3ff", "#ffffffff" }));
    QCOMPARE(names(leftClickColors()), QStringList({ "#ff0000ff", "#ff00c2ff", "#ff3ce08c", "#ffffd60a" }));
    QCOMPARE(names(rightClickColors()), QStringList({ "#ffff0000", "#ffff8a00", "#ffb07cff", "#ffff4fa3" }));
    QCOMPARE(sizes(), (QList<Size> { Small, Medium, Large }));
    QCOMPARE(speeds(), (QList<Speed> { Fast, Normal, Slow }));
}

void TestMouseEffect::load_fromEmptyStore_equalsDefaults()
{
    const Settings loaded = load(*store_);
    const Settings d = defaults();
    QCOMPARE(loaded.highlight, d.highlight);
    QCOMPARE(loaded.leftClick, d.leftClick);
    QCOMPARE(loaded.rightClick, d.rightClick);
    QCOMPARE(loaded.size, d.size);
    QCOMPARE(loaded.speed, d.speed);
    QCOMPARE(rgb(loaded.highlightColor), rgb(d.highlightColor));
    QCOMPARE(rgb(loaded.leftClickColor), rgb(d.leftClickColor));
    QCOMPARE(rgb(loaded.rightClickColor), rgb(d.rightClickColor));
}

void TestMouseEffect::load_colourText_isParsedAndMadeOpaque_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("alpha dropped") << "mouse/effect/highlightColor" << "#80FF0000" << "#ffff0000";
    QTest::newRow("colour name") << "mouse/effect/highlightColor" << "blue" << "#ff0000ff";
    QTest::newRow("not a colour") << "mouse/effect/highlightColor" << "no colour" << "#ff00ff80";
    QTest::newRow("empty text") << "mouse/effect/highlightColor" << "" << "#ff00ff80";
    QTest::newRow("left click rgb") << "mouse/effect/leftClickColor" << "#3ce08c" << "#ff3ce08c";
    QTest::newRow("left click garbage") << "mouse/effect/leftClickColor" << "#12" << "#ff0000ff";
    QTest::newRow("right click upper case") << "mouse/effect/rightClickColor" << "#B07CFF" << "#ffb07cff";
    QTest::newRow("right click garbage") << "mouse/effect/rightClickColor" << "red-ish" << "#ffff0000";
}

void TestMouseEffect::load_colourText_isParsedAndMadeOpaque()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    store_->setValue(key, stored);

    const Settings loaded = load(*store_);
    const QColor colour = key.endsWith(QLatin1String("highlightColor")) ? loaded.highlightColor
        : key.endsWith(QLatin1String("leftClickColor"))                  ? loaded.leftClickColor
                                                                         : loaded.rightClickColor;
    QCOMPARE(rgb(colour), expected);
}

void TestMouseEffect::load_sizeAndSpeed_matchExactSettingTexts_data()
{
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("speedText");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("speed");

    QTest::newRow("small fast") << "small" << "fast" << int(Small) << int(Fast);
    QTest::newRow("medium normal") << "medium" << "normal" << int(Medium) << int(Normal);
    QTest::newRow("large slow") << "large" << "slow" << int(Large) << int(Slow);
    QTest::newRow("capitals not recognised") << "Large" << "SLOW" << int(Medium) << int(Normal);
    QTest::newRow("blanks not recognised") << " small" << "fast " << int(Medium) << int(Normal);
    QTest::newRow("numbers not recognised") << "2" << "0" << int(Medium) << int(Normal);
}

void TestMouseEffect::load_sizeAndSpeed_matchExactSettingTexts()
{
    QFETCH(QString, sizeText);
    QFETCH(QString, speedText);
    store_->setValue(QStringLiteral("mouse/effect/size"), sizeText);
    store_->setValue(QStringLiteral("mouse/effect/speed"), speedText);

    const Settings loaded = load(*store_);
    QTEST(int(loaded.size), "size");
    QTEST(int(loaded.speed), "speed");
}

void TestMouseEffect::load_switches_readStoredBools()
{
    store_->setValue(QStringLiteral("mouse/effect/highlight"), false);
    store_->setValue(QStringLiteral("mouse/effect/rightClick"), false);

    const Settings loaded = load(*store_);
    QVERIFY(!loaded.highlight);
    QVERIFY(loaded.leftClick);
    QVERIFY(!loaded.rightClick);
}

void TestMouseEffect::save_thenLoad_returnsSameSettings()
{
    Settings value;
    value.highlight = false;
    value.highlightColor = QColor(0xFF, 0xD6, 0x0A);
    value.size = Large;
    value.leftClick = true;
    value.leftClickColor = QColor(0x00, 0xC2, 0xFF);
    value.rightClick = false;
    value.rightClickColor = QColor(0xFF, 0x4F, 0xA3, 0x40);
    value.speed = Fast;

    save(*store_, value);
    store_->sync();
    const QSettings reopened(store_->fileName(), QSettings::IniFormat);
    const Settings loaded = load(reopened);

    QCOMPARE(loaded.highlight, value.highlight);
    QCOMPARE(loaded.leftClick, value.leftClick);
    QCOMPARE(loaded.rightClick, value.rightClick);
    QCOMPARE(loaded.size, value.size);
    QCOMPARE(loaded.speed, value.speed);
    QCOMPARE(loaded.highlightColor.rgb(), value.highlightColor.rgb());
    QCOMPARE(loaded.leftClickColor.rgb(), value.leftClickColor.rgb());
    QCOMPARE(loaded.rightClickColor.rgb(), value.rightClickColor.rgb());
    QCOMPARE(loaded.rightClickColor.alpha(), 255);
}

void TestMouseEffect::save_writesLowerCaseNamesAndSettingTexts()
{
    Settings value = defaults();
    value.highlightColor = QColor(0xFF, 0xD6, 0x0A);
    value.size = Small;
    value.speed = Slow;
    save(*store_, value);

    QCOMPARE(store_->value("mouse/effect/highlightColor").toString(), QStringLiteral("#ffd60a"));
    QCOMPARE(store_->value("mouse/effect/leftClickColor").toString(), QStringLiteral("#0000ff"));
    QCOMPARE(store_->value("mouse/effect/rightClickColor").toString(), QStringLiteral("#ff0000"));
    QCOMPARE(store_->value("mouse/effect/size").toString(), QStringLiteral("small"));
    QCOMPARE(store_->value("mouse/effect/speed").toString(), QStringLiteral("slow"));
    QCOMPARE(store_->value("mouse/effect/highlight").toBool(), true);

    value.size = Size(9);
    value.speed = Speed(-3);
    save(*store_, value);
    QCOMPARE(store_->value("mouse/effect/size").toString(), QStringLiteral("medium"));
    QCOMPARE(store_->value("mouse/effect/speed").toString(), QStringLiteral("normal"));
}

void TestMouseEffect::geometry_followsSizeAndSpeedTables_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<float>("highlight");
    QTest::addColumn<float>("ring");
    QTest::addColumn<int>("duration");

    QTest::newRow("0 small/fast") << 0 << 10.0f << 38.0f << 300;
    QTest::newRow("1 medium/normal") << 1 << 15.0f << 50.0f << 500;
    QTest::newRow("2 large/slow") << 2 << 22.0f << 66.0f << 800;
    QTest::newRow("-1 acts as medium/normal") << -1 << 15.0f << 50.0f << 500;
    QTest::newRow("7 acts as medium/normal") << 7 << 15.0f << 50.0f << 500;
}

void TestMouseEffect::geometry_followsSizeAndSpeedTables()
{
    QFETCH(int, value);
    QTEST(highlightRadius(Size(value)), "highlight");
    QTEST(ringMaxRadius(Size(value)), "ring");
    QTEST(ringDurationMs(Speed(value)), "duration");
    QCOMPARE(ringThickness(), 3.0f);
}

void TestMouseEffect::obsColor_formatsFractionsWithGivenAlpha_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<float>("alpha");
    QTest::addColumn<QString>("text");

    QTest::newRow("green highlight") << QColor(0x00, 0xFF, 0x80) << 0.3f << "0.000, 1.000, 0.502, 0.300";
    QTest::newRow("blue ring") << QColor(0x00, 0x00, 0xFF) << 0.7f << "0.000, 0.000, 1.000, 0.700";
    QTest::newRow("white") << QColor(0xFF, 0xFF, 0xFF) << 0.3f << "1.000, 1.000, 1.000, 0.300";
    QTest::newRow("own alpha ignored") << QColor(0xFF, 0x00, 0x00, 0x10) << 1.0f << "1.000, 0.000, 0.000, 1.000";
}

void TestMouseEffect::obsColor_formatsFractionsWithGivenAlpha()
{
    QFETCH(QColor, colour);
    QFETCH(float, alpha);
    QTEST(obsColor(colour, alpha), "text");
}

QTEST_GUILESS_MAIN(TestMouseEffect)
#include "tst-mouse-effect.moc"
