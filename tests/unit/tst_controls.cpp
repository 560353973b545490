#include "style/CircleButton.h"
#include "style/ProgressBar.h"
#include "style/SlashLink.h"
#include "style/Symbols.h"
#include "style/Theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("ink") << int(Theme::Role::ink) << QColor(17, 17, 17) << QColor(242, 242, 239);
        QTest::newRow("paper") << int(Theme::Role::paper) << QColor(255, 255, 255) << QColor(20, 20, 20);
        QTest::newRow("danger") << int(Theme::Role::danger) << QColor(0xB3, 0x26, 0x1E) << QColor(0xFF, 0x8A, 0x7A);
        QTest::newRow("accent stays") << int(Theme::Role::accent) << QColor(229, 255, 58) << QColor(229, 255, 58);
        QTest::newRow("accentDeep stays") << int(Theme::Role::accentDeep) << QColor(184, 204, 46) << QColor(184, 204, 46);
        QTest::newRow("onAccent stays") << int(Theme::Role::onAccent) << QColor(17, 17, 17) << QColor(17, 17, 17);
    }
    void colours()
    {
        QFETCH(int, role);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QCOMPARE(Theme::color(Theme::Role(role), Theme::Scheme::light), light);
        QCOMPARE(Theme::color(Theme::Role(role), Theme::Scheme::dark), dark);
    }

    void forcedSchemeReachesChildren()
    {
        QWidget outer;
        Theme::forceScheme(&outer, Theme::Scheme::dark);
        QWidget middle(&outer);
        QWidget inner(&middle);
        Theme::forceScheme(&middle, Theme::Scheme::light); // the card inside a dark panel
        QCOMPARE(Theme::schemeOf(&outer), Theme::Scheme::dark);
        QCOMPARE(Theme::schemeOf(&inner), Theme::Scheme::light);
        QCOMPARE(Theme::color(Theme::Role::ink, &inner), QColor(17, 17, 17));
    }

    void serifFallsBackToTheSystemSerifAt92Percent()
    {
        QVERIFY2(!Theme::hasInstrumentSerif(), "the unit tests run without registering fonts");
        QCOMPARE(Theme::serif(28).pixelSize(), 26); // 25.76
        QCOMPARE(Theme::serif(16).pixelSize(), 15); // 14.72
        QCOMPARE(Theme::serif(28).styleHint(), QFont::Serif);
    }

    void symbolsDraw_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"plus", "minus", "xmark", "eye.slash", "arrow.up.right", "chevron.down", "chevron.up",
                                 "pencil", "bolt.fill", "gearshape", "questionmark.app.dashed"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void symbolsDraw()
    {
        QFETCH(QString, name);
        const QImage image = Symbols::pixmap(name, QColor(Qt::red), 24, 2).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(48, 48));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) {
                    ++inked;
                    QVERIFY(qRed(image.pixel(x, y)) > 245 && qGreen(image.pixel(x, y)) < 10); // tinted, not the SVG's colour
                }
        QVERIFY2(inked > 20, qPrintable(name + QStringLiteral(" drew nothing")));
    }
    void unknownSymbolDrawsNothing()
    {
        QVERIFY(Symbols::resourceFor(QStringLiteral("no.such.symbol")).isEmpty());
        QVERIFY(Symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24, 1).isNull());
    }

    void progressBarWidth_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::newRow("below zero shows the track only") << -0.5 << 0.0;
        QTest::newRow("half of 200") << 0.5 << 100.0;
        QTest::newRow("three quarters") << 0.75 << 150.0;
        QTest::newRow("more than one fills it") << 1.7 << 200.0;
        QTest::newRow("NaN is nothing") << std::nan("") << 0.0;
    }
    void progressBarWidth()
    {
        QFETCH(double, fraction);
        QFETCH(double, width);
        QCOMPARE(ProgressBar::barWidth(200, fraction), width);
    }

    void circleButtonTakesClicksInsideTheCircleOnly()
    {
        CircleButton button(QStringLiteral("plus"), false, 34, QStringLiteral("New group"));
        button.show();
        QCOMPARE(button.size(), QSize(34, 34));
        QCOMPARE(button.symbolPointSize(), 13.6);
        QCOMPARE(button.toolTip(), QStringLiteral("New group"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(17, 17));
        QCOMPARE(clicked.count(), 1);
    }

    void slashLinkReadsSlashBlankTitle()
    {
        SlashLink link(QStringLiteral("quit"));
        QCOMPARE(link.text(), QStringLiteral("/ quit"));
        QVERIFY(link.toolTip().isEmpty());
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
