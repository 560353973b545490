/*
 * Checks colours and small widgets of the style folder, in part by painting them into a QImage and
 * measuring the pixels that result. Functions ending in _data supply rows, and Qt Test runs the
 * function of the same base name once per row. contrast() compares two colours, while
 * pixelsStandingOut() counts the pixels that reach a given contrast against a background. The
 * colour scheme comes either from Theme's desktop preference, which the tray test sets and puts
 * back, or from a scheme forced on a parent widget.
 */
#include "Contrast.h"
#include "style/CircleButton.h"
#include "style/MenuBarIcon.h"
#include "style/ProgressBar.h"
#include "style/SlashLink.h"
#include "style/Symbols.h"
#include "style/TextLabel.h"
#include "style/Theme.h"
#include "style/ThemedCheckBox.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colours_data()
    {
        // The role travels as an int and is cast back to Theme::Role in colours(), so QFETCH deals
        // with a plain type.
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("ink") << int(Theme::Role::ink) << QColor(17, 17, 17) << QColor(242, 242, 239);
        QTest::newRow("paper") << int(Theme::Role::paper) << QColor(255, 255, 255) << QColor(20, 20, 20);
        QTest::newRow("danger") << int(Theme::Role::danger) << QColor(0xB3, 0x26, 0x1E) << QColor(0xFF, 0x8A, 0x7A);
        QTest::newRow("accent stays") << int(Theme::Role::accent) << QColor(229, 255, 58) << QColor(229, 255, 58);
        QTest::newRow("accentDeep stays") << int(Theme::Role::accentDeep) << QColor(184, 204, 46) << QColor(184, 204, 46);
        // onAccent equals the light ink but keeps that value in the dark scheme, where ink itself
        // turns pale.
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

    // The tray's colour need not follow the desktop's scheme: the icon stands out from light
    // and dark trays either way, measured on its pixels.
    void trayIconStandsOutOnAnyTray_data()
    {
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<QColor>("tray");
        // Two desktop schemes times five trays give ten rows. The rows where desktop and tray
        // disagree catch an icon that merely follows the desktop.
        for (bool dark : {false, true}) {
            const char *desktop = dark ? "dark desktop" : "light desktop";
            QTest::addRow("%s, dark tray", desktop) << dark << QColor(0x20, 0x20, 0x20);
            QTest::addRow("%s, black tray", desktop) << dark << QColor(Qt::black);
            QTest::addRow("%s, light tray", desktop) << dark << QColor(0xF0, 0xF0, 0xF0);
            QTest::addRow("%s, white tray", desktop) << dark << QColor(Qt::white);
            QTest::addRow("%s, mid-grey tray", desktop) << dark << QColor(0x77, 0x77, 0x77);
        }
    }
    void trayIconStandsOutOnAnyTray()
    {
        QFETCH(bool, desktopDark);
        QFETCH(QColor, tray);
        QVERIFY(MenuBarIcon::isOwnPicture());
        Theme::setDesktopPrefersDark(desktopDark);
        for (int side : {22, 32}) {
            // The image has no alpha channel and starts out as the tray's colour, so transparent
            // parts of the icon show the tray and do not count as standing out.
            QImage shot(side, side, QImage::Format_RGB32);
            shot.fill(tray);
            QPainter p(&shot);
            MenuBarIcon::image().paint(&p, shot.rect());
            // Painting has to be finished before the pixels are read.
            p.end();
            // The mark covers roughly a third of its slot: a fifth of the slot standing out
            // is a mark one can read, not a stray edge.
            const int standing = pixelsStandingOut(shot, tray, 3.0);
            // The integer limit is 96 of 484 pixels at side 22, and 204 of 1024 at side 32.
            QVERIFY2(standing >= side * side / 5, qPrintable(QStringLiteral("%1 px of %2 stand out at %3 px")
                                                                 .arg(standing).arg(side * side).arg(side)));
        }
        // The preference is set through a static call and outlives this row, so it goes back to
        // light for whatever runs next.
        Theme::setDesktopPrefersDark(false);
    }

    // The box's edge stands out from the field inside and the paper around, in both schemes;
    // a checked box is filled with ink.
    void checkBoxEdgeContrast_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("checked");
        QTest::newRow("light") << int(Theme::Scheme::light) << false;
        QTest::newRow("dark") << int(Theme::Scheme::dark) << false;
        QTest::newRow("light, checked") << int(Theme::Scheme::light) << true;
        QTest::newRow("dark, checked") << int(Theme::Scheme::dark) << true;
    }
    void checkBoxEdgeContrast()
    {
        QFETCH(int, scheme);
        QFETCH(bool, checked);
        // The parent is declared before the box so that the box is destroyed first. The other way
        // round, the parent would delete a child that lives on the stack.
        QWidget place;
        Theme::forceScheme(&place, Theme::Scheme(scheme));
        ThemedCheckBox box(QStringLiteral("Open URLs only when it isn’t running yet"), &place);
        box.setChecked(checked);
        box.resize(box.sizeHint());
        const QColor paper = Theme::color(Theme::Role::paper, &box);
        const QColor field = Theme::color(Theme::Role::field, &box);
        QImage shot(box.size(), QImage::Format_RGB32);
        shot.fill(paper);
        // DrawChildren without DrawWindowBackground leaves the paper fill in place wherever the
        // box does not paint, so the edge is measured against the real surroundings.
        box.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect r = box.boxRect();
        // The edge is sampled halfway down the left side, away from the corners.
        const QColor edge(shot.pixel(r.left(), r.center().y()));
        const QColor inside(shot.pixel(r.center()));
        QVERIFY2(contrast(edge, paper) >= 3.0, qPrintable(QStringLiteral("edge %1 on paper %2: %3")
                                                              .arg(edge.name(), paper.name()).arg(contrast(edge, paper))));
        // Unchecked, the centre must be exactly the field colour. Checked, it needs only enough
        // contrast with the paper, because the tick may cross the sampled pixel.
        if (!checked) {
            QCOMPARE(inside, field);
            QVERIFY(contrast(edge, field) >= 3.0);
        } else {
            QVERIFY(contrast(inside, paper) >= 3.0);
        }
        // The label is drawn in ink beside the box.
        QVERIFY(pixelsStandingOut(shot.copy(r.right() + 8, 0, shot.width() - r.right() - 8, shot.height()), paper, 4.5) > 20);
    }

    // The automatic tooltip comes and goes with elision, while one set by the caller survives it.
    void elidedLabelShowsItsTextAsTooltip()
    {
        TextLabel label(QStringLiteral("A group with a name far too long for its row"), Theme::system(15));
        label.resize(label.sizeHint());
        // A visible widget gets its resize event inside resize(), so each check below can follow
        // directly without running the event loop.
        label.show();
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());
        label.resize(80, label.height());
        QVERIFY(label.isElided());
        QCOMPARE(label.toolTip(), label.text());
        label.resize(label.sizeHint());
        QVERIFY(label.toolTip().isEmpty());
        label.setToolTip(QStringLiteral("given"));
        label.resize(80, label.height());
        QCOMPARE(label.toolTip(), QStringLiteral("given"));
    }

    void forcedSchemeReachesChildren()
    {
        QWidget outer;
        Theme::forceScheme(&outer, Theme::Scheme::dark);
        QWidget middle(&outer);
        // inner exists before a scheme is forced on middle, so the change has to reach children
        // already made. The nearest forced ancestor wins: light from middle, not dark from outer.
        QWidget inner(&middle);
        Theme::forceScheme(&middle, Theme::Scheme::light); // the card inside a dark panel
        QCOMPARE(Theme::schemeOf(&outer), Theme::Scheme::dark);
        QCOMPARE(Theme::schemeOf(&inner), Theme::Scheme::light);
        QCOMPARE(Theme::color(Theme::Role::ink, &inner), QColor(17, 17, 17));
    }

    void serifFallsBackToTheSystemSerifAt92Percent()
    {
        // The sizes below belong to the fallback font, so its use is confirmed first.
        QVERIFY2(!Theme::hasInstrumentSerif(), "the unit tests run without registering fonts");
        // Sizes round to the nearest pixel; cutting off the fraction would give 25 and 14.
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
        // A size of 24 at scale 2 gives 48 by 48 real pixels. ARGB32 keeps colour apart from
        // alpha, so a half-covered edge pixel still reads as full red.
        const QImage image = Symbols::pixmap(name, QColor(Qt::red), 24, 2).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(48, 48));
        // Counts pixels more than half opaque. Fainter ones are skipped, since their colour
        // suffers most from rounding.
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
        // Fractions are held between 0 and 1 before scaling: -0.5 would give -100 and becomes 0,
        // and 1.7 would give 340 and becomes 200.
        QTest::newRow("below zero shows the track only") << -0.5 << 0.0;
        QTest::newRow("half of 200") << 0.5 << 100.0;
        QTest::newRow("three quarters") << 0.75 << 150.0;
        QTest::newRow("more than one fills it") << 1.7 << 200.0;
        // NaN compares false with both limits, so it needs a row of its own.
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
        // The symbol takes 0.4 of the diameter: 34 times 0.4 is 13.6.
        QCOMPARE(button.symbolPointSize(), 13.6);
        QCOMPARE(button.toolTip(), QStringLiteral("New group"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // The circle has its centre near (17, 17) and a radius of 17. The point (1, 1) lies about
        // 22.6 away, inside the widget's square but outside the circle.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(17, 17));
        QCOMPARE(clicked.count(), 1);
    }

    void slashLinkReadsSlashBlankTitle()
    {
        SlashLink link(QStringLiteral("quit"));
        // The slash is part of text() itself, not just painted in front of the title.
        QCOMPARE(link.text(), QStringLiteral("/ quit"));
        QVERIFY(link.toolTip().isEmpty());
    }
};

// Widgets and pixmaps need a GUI application object, which this macro creates before running the
// tests.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
