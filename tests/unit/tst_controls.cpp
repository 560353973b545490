/*
 * Checks the themed widgets and the Theme colours and fonts beneath them by drawing and measuring:
 * widgets and icons are rendered into a QImage filled with a known ground, and single pixels or
 * counts of pixels are compared with that ground by contrast ratio. Theme and MenuBarIcon hold
 * settings that outlast a test (desktop accent, text size, dark preference, tray scheme), so a
 * test which sets one also has a step that sets it back. Schemes forced on a widget go away with
 * the widget and need no such step. Enum values travel through the data tables as ints and are
 * cast back in the test.
 */
#include "Contrast.h"
#include "style/CircleButton.h"
#include "style/MenuBarIcon.h"
#include "style/ProgressBar.h"
#include "style/RunningDot.h"
#include "style/SlashLink.h"
#include "style/Symbols.h"
#include "style/TextLabel.h"
#include "style/Theme.h"
#include "style/ThemedCheckBox.h"

#include <QAccessible>
#include <QImage>
#include <QScopeGuard>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// QTest finds the private slots through the meta object and runs them in the order they are
// declared. A slot whose name ends in _data fills a table, and the slot of the same name without
// the ending runs once for each row, so the two must be renamed together.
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
        // The dark value is computed with accentTone instead of being written out. This row
        // therefore proves that the accent role goes through that tone, not what the tone is.
        QTest::newRow("accent is lime") << int(Theme::Role::accent) << QColor(229, 255, 58)
                                        << Theme::accentTone(QColor(229, 255, 58), Theme::Scheme::dark);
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

    // Every text reads at 4.5:1 and every other mark stands out at 3:1 from what it is drawn
    // on, in both schemes, with lime and with the accents desktops offer.
    void contrastOfThemePairs_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("accent");
        // An invalid QColor stands for a desktop without an accent, which is when Theme gives
        // lime. Eight accents in two schemes make sixteen rows.
        const QList<std::pair<const char *, QColor>> accents = {
            {"lime", QColor()},
            {"GNOME blue", QColor(0x35, 0x84, 0xE4)},
            {"GNOME purple", QColor(0x91, 0x41, 0xAC)},
            {"GNOME yellow", QColor(0xC8, 0x88, 0x00)},
            {"GNOME slate", QColor(0x6F, 0x83, 0x96)},
            {"Breeze blue", QColor(0x3D, 0xAE, 0xE9)},
            {"deep red", QColor(0x80, 0x00, 0x00)},
            {"pale pink", QColor(0xFF, 0xE0, 0xE8)},
        };
        for (const auto &[name, accent] : accents) {
            QTest::addRow("light, %s", name) << int(Theme::Scheme::light) << accent;
            QTest::addRow("dark, %s", name) << int(Theme::Scheme::dark) << accent;
        }
    }
    void contrastOfThemePairs()
    {
        QFETCH(int, scheme);
        QFETCH(QColor, accent);
        using R = Theme::Role;
        // Has to come before the table of pairs below, because the colours are read at the moment
        // that list is built.
        Theme::setDesktopAccent(accent);
        const auto s = Theme::Scheme(scheme);
        const auto c = [s](R role) { return Theme::color(role, s); };
        // The accent ground is light inside whatever the scheme around.
        const auto onGround = [](R role) { return Theme::color(role, Theme::Scheme::light); };
        struct Pair
        {
            const char *what;
            QColor front, back;
            double least;
        };
        // Each entry names what is drawn, then its colour, the colour behind it and the least
        // ratio allowed. A role used on the accent ground takes its front colour through onGround,
        // so even in the dark scheme ink on the accent is the light scheme's dark ink, while the
        // accent itself still comes from the scheme under test.
        const QList<Pair> pairs = {
            {"text on paper", c(R::ink), c(R::paper), 4.5},
            {"secondary text on paper", c(R::muted), c(R::paper), 4.5},
            {"secondary text on the footer", c(R::muted), c(R::footer), 4.5},
            {"text on the footer", c(R::ink), c(R::footer), 4.5},
            {"text in a field", c(R::ink), c(R::field), 4.5},
            {"placeholder in a field", c(R::muted), c(R::field), 4.5},
            {"warning on paper", c(R::danger), c(R::paper), 4.5},
            {"warning on a field", c(R::danger), c(R::field), 4.5},
            {"glyph of a filled button", c(R::paper), c(R::ink), 4.5},
            {"field outline on paper", c(R::edge), c(R::paper), 3},
            {"field outline on its field", c(R::edge), c(R::field), 3},
            {"outline on the footer", c(R::edge), c(R::footer), 3},
            {"text on the accent", onGround(R::ink), c(R::accent), 4.5},
            {"secondary text on the accent", onGround(R::muted), c(R::accent), 4.5},
            {"recorder text on the accent", c(R::onAccent), c(R::accent), 4.5},
            {"active pill's text", c(R::accent), onGround(R::ink), 4.5},
            {"progress track on the accent", c(R::accentDeep), c(R::accent), 3},
            {"progress bar on its track", onGround(R::ink), c(R::accentDeep), 3},
            {"running dot on the accent", onGround(R::ink), c(R::accent), 3},
            // What Qt draws from the palette: menu and list highlights, scroll bar handles.
            {"selected list row", Theme::palette(s).color(QPalette::HighlightedText), Theme::palette(s).color(QPalette::Highlight), 4.5},
            {"highlighted menu entry", Theme::menuPalette(s).color(QPalette::HighlightedText), Theme::menuPalette(s).color(QPalette::Highlight), 4.5},
            {"menu entry", Theme::menuPalette(s).color(QPalette::Text), Theme::menuPalette(s).color(QPalette::Window), 4.5},
            {"highlighted entry in its menu", Theme::menuPalette(s).color(QPalette::Highlight), Theme::menuPalette(s).color(QPalette::Window), 3},
            {"scroll bar handle", Theme::palette(s).color(QPalette::Dark), Theme::palette(s).color(QPalette::Window), 3},
        };
        for (const Pair &pair : pairs) {
            // QVERIFY2 leaves the test on its first failure, so a row reports only the first pair
            // that falls short. In the message the three-argument arg() fills %1 to %3 and the
            // next one fills the lowest marker left, %4, with two decimals.
            const double ratio = contrast(pair.front, pair.back);
            QVERIFY2(ratio >= pair.least, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                         .arg(QLatin1String(pair.what), pair.front.name(), pair.back.name())
                                                         .arg(ratio, 0, 'f', 2)));
        }
        // Without a desktop accent the exact lime is expected. With one, the tone may be shifted
        // to reach the ratios above, so only the hue is compared, with two degrees left for
        // rounding to 8-bit channels.
        if (!accent.isValid())
            QCOMPARE(c(R::accent), s == Theme::Scheme::light ? QColor(0xE5, 0xFF, 0x3A) : Theme::accentTone(QColor(0xE5, 0xFF, 0x3A), s));
        else // the desktop's hue is kept
            QVERIFY(std::abs(c(R::accent).toHsl().hslHue() - accent.toHsl().hslHue()) <= 2);
        Theme::setDesktopAccent(QColor());
    }

    // Texts follow the desktop's font: its family, and its size where larger than the 10 points
    // Ostrel's sizes are drawn for.
    void fontsFollowTheDesktop_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("body");    // pixels of a 13-point text
        QTest::addColumn<int>("heading"); // pixels of the panel's 24-point serif title
        // Without Instrument Serif the title is drawn at 92 percent, so 24 becomes 22.08. The rows
        // scale this unrounded value and round once at the end: 22.08 × 1.1 = 24.288 gives 24.
        const double serif = 24 * (Theme::hasInstrumentSerif() ? 1.0 : 0.92);
        // 9 points is below the 10 that the sizes are drawn for, so the factor stays 1 and 13
        // remains 13; text is never made smaller than drawn.
        QTest::newRow("Qt's own 9 points") << QStringLiteral("DejaVu Sans") << 9.0 << 13 << qRound(serif);
        QTest::newRow("Plasma's 10 points") << QStringLiteral("DejaVu Sans") << 10.0 << 13 << qRound(serif);
        QTest::newRow("GNOME's 11 points") << QStringLiteral("DejaVu Serif") << 11.0 << 14 << qRound(serif * 1.1);
        // The factor is 15 / 10 = 1.5, and 13 × 1.5 = 19.5 rounds up to 20.
        QTest::newRow("a large 15 points") << QStringLiteral("DejaVu Sans") << 15.0 << 20 << qRound(serif * 1.5);
        // A negative number in the points column means pixels. At 96 dots per inch 26 pixels are
        // 26 × 72 / 96 = 19.5 points, a factor of 1.95, and 13 × 1.95 = 25.35 gives 25.
        QTest::newRow("26 pixels") << QStringLiteral("DejaVu Sans") << -26.0 << 25 << qRound(serif * 1.95);
        // Qt's own 9 points while GNOME says 11 points with Large Text (× 1.25).
        QTest::newRow("GNOME's Large Text") << QStringLiteral("DejaVu Sans") << 9.0 << 18 << qRound(serif * 1.375);
    }
    void fontsFollowTheDesktop()
    {
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(int, body);
        QFETCH(int, heading);
        const QFont before = QGuiApplication::font();
        // A guard rather than a last line, because a failing QCOMPARE returns early and the
        // application font would stay changed for the tests that follow.
        const auto restore = qScopeGuard([before] { QGuiApplication::setFont(before); });
        QFont desktop(family);
        if (points > 0)
            desktop.setPointSizeF(points);
        else
            desktop.setPixelSize(int(-points));
        QGuiApplication::setFont(desktop);
        // The row is recognised by its tag, so renaming it in the table without changing this
        // string would turn its extra checks off.
        const bool largeText = QByteArray(QTest::currentDataTag()) == "GNOME's Large Text";
        Theme::setDesktopTextPoints(largeText ? 11 * 1.25 : 0);
        // Guards run in the reverse of their declaration. The desktop size is cleared first, which
        // itself changes the application font, and only then does the guard above put the earlier
        // font back; the other way round the earlier font could be altered again.
        const auto noDesktopSize = qScopeGuard([] { Theme::setDesktopTextPoints(0); });
        QCOMPARE(Theme::system(13).pixelSize(), body);
        QCOMPARE(Theme::system(13).family(), family);
        QCOMPARE(Theme::serif(24).pixelSize(), heading);
        // A label's room grows with its text.
        TextLabel label(QStringLiteral("0 of 4 open"), Theme::system(12));
        QVERIFY(label.sizeHint().height() >= QFontMetrics(Theme::system(12)).height());
        if (largeText) {
            // Menus, tooltips and dialogs, which Qt draws, take the size too, until it is off.
            QCOMPARE(QGuiApplication::font().pointSizeF(), 13.75);
            Theme::setDesktopTextPoints(0);
            // Clearing the size must bring back the 9 points that were set on the application, not
            // some default of Theme's.
            QCOMPARE(QGuiApplication::font().pointSizeF(), points);
        }
    }

    // Hidden and shown apps are told apart by shape, both at full ink: a ring and a dot.
    void runningDotMarks_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<bool>("onAccent");
        QTest::newRow("light paper") << int(Theme::Scheme::light) << false;
        QTest::newRow("dark paper") << int(Theme::Scheme::dark) << false;
        QTest::newRow("light card") << int(Theme::Scheme::light) << true;
        QTest::newRow("dark card") << int(Theme::Scheme::dark) << true;
    }
    void runningDotMarks()
    {
        QFETCH(int, scheme);
        QFETCH(bool, onAccent);
        QWidget page;
        // The scheme is forced on the page and not on the dot, so the dot has to find it two
        // levels up, through the ground it lies on.
        Theme::forceScheme(&page, Theme::Scheme(scheme));
        QWidget ground(&page);
        if (onAccent)
            Theme::forceAccentGround(&ground);
        const QColor back = onAccent ? Theme::color(Theme::Role::accent, &ground) : Theme::color(Theme::Role::paper, &ground);
        QImage shots[2];
        int i = 0;
        // The order matters: hidden fills shots[0] and visible fills shots[1], which the checks
        // after the loop rely on.
        for (const RunningApps::State state : {RunningApps::State::hidden, RunningApps::State::visible}) {
            RunningDot dot(state, &ground);
            QCOMPARE(dot.size(), QSize(6, 6));
            // Four device pixels for each logical one, so the 6 × 6 dot becomes 24 × 24 pixels and
            // the hole in the ring is large enough to sample.
            QImage shot(dot.size() * 4, QImage::Format_RGB32);
            shot.setDevicePixelRatio(4);
            shot.fill(back);
            // DrawChildren alone leaves out the window background, so the filled colour stays as
            // the ground wherever the dot does not paint.
            dot.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            // 4 × 4 × 6 = 96 of the 576 device pixels, the area of six logical pixels. A thin ring
            // has to reach this as well as the full dot.
            QVERIFY2(pixelsStandingOut(shot, back, 3.0) >= 4 * 4 * 6, "the mark stands out at 3:1");
            shots[i++] = shot;
        }
        // The ring's middle is the ground, the dot's middle is ink.
        const QPoint middle(12, 12);
        QCOMPARE(QColor(shots[0].pixel(middle)), back);
        QVERIFY(contrast(QColor(shots[1].pixel(middle)), back) >= 3.0);
    }

    // The tray's colour need not follow the desktop's scheme: the icon stands out from light
    // and dark trays either way, measured on its pixels.
    void trayIconStandsOutOnAnyTray_data()
    {
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<QColor>("tray");
        for (bool dark : {false, true}) {
            const char *desktop = dark ? "dark desktop" : "light desktop";
            QTest::addRow("%s, dark tray", desktop) << dark << QColor(0x20, 0x20, 0x20);
            QTest::addRow("%s, black tray", desktop) << dark << QColor(Qt::black);
            QTest::addRow("%s, light tray", desktop) << dark << QColor(0xF0, 0xF0, 0xF0);
            QTest::addRow("%s, white tray", desktop) << dark << QColor(Qt::white);
            // Close to the grey where light and dark ink do equally well: by the WCAG formula
            // white on it reaches about 4.5:1 and black about 4.7:1.
            QTest::addRow("%s, mid-grey tray", desktop) << dark << QColor(0x77, 0x77, 0x77);
        }
    }
    void trayIconStandsOutOnAnyTray()
    {
        QFETCH(bool, desktopDark);
        QFETCH(QColor, tray);
        QVERIFY(MenuBarIcon::isOwnPicture());
        Theme::setDesktopPrefersDark(desktopDark);
        // Two slot sizes, so that a mark which reads when large cannot hide one that fades when
        // small.
        for (int side : {22, 32}) {
            QImage shot(side, side, QImage::Format_RGB32);
            shot.fill(tray);
            QPainter p(&shot);
            MenuBarIcon::image().paint(&p, shot.rect());
            // Painting has to be finished before the pixels are counted.
            p.end();
            // The mark covers roughly a third of its slot: a fifth of the slot standing out
            // is a mark one can read, not a stray edge.
            const int standing = pixelsStandingOut(shot, tray, 3.0);
            // Integer division sets the limit: 484 / 5 = 96 pixels at 22 and 1024 / 5 = 204 at 32.
            QVERIFY2(standing >= side * side / 5, qPrintable(QStringLiteral("%1 px of %2 stand out at %3 px")
                                                                 .arg(standing).arg(side * side).arg(side)));
        }
        Theme::setDesktopPrefersDark(false);
    }

    // Once the tray is seen, the mark's ink itself follows it, not only the halo: on a dark
    // panel of a light desktop the glyph is light.
    void trayIconInkFollowsTheTraySeen_data()
    {
        QTest::addColumn<bool>("desktopDark");
        QTest::addColumn<QColor>("tray");
        QTest::addColumn<int>("scheme");
        // The scheme column is the tray's own: dark asks for a light glyph and light for a dark
        // one.
        QTest::newRow("Xfce's dark panel, light desktop") << false << QColor(0x2B, 0x2B, 0x2B) << int(Theme::Scheme::dark);
        QTest::newRow("black panel, light desktop") << false << QColor(Qt::black) << int(Theme::Scheme::dark);
        QTest::newRow("light panel, dark desktop") << true << QColor(0xF0, 0xF0, 0xF0) << int(Theme::Scheme::light);
        // Looks like a middle tone but counts as light. By the WCAG formula white on it reaches
        // only about 2.8:1 and black about 7.5:1, so only a dark glyph can meet the 4.5 asked
        // below.
        QTest::newRow("mid grey, dark desktop") << true << QColor(0x9A, 0x9A, 0x9A) << int(Theme::Scheme::light);
        QTest::newRow("blue panel, light desktop") << false << QColor(0x1C, 0x3F, 0x7A) << int(Theme::Scheme::dark);
    }
    void trayIconInkFollowsTheTraySeen()
    {
        QFETCH(bool, desktopDark);
        QFETCH(QColor, tray);
        QFETCH(int, scheme);
        // Four equal samples stand for the four corners of the slot, so this covers trays of one
        // even colour, not corners that disagree.
        QCOMPARE(int(MenuBarIcon::schemeOfTray({tray, tray, tray, tray})), scheme);
        Theme::setDesktopPrefersDark(desktopDark);
        // Fills a fresh image with the tray's colour on each call, so the shots before and after
        // the tray is seen share no pixels.
        const auto shoot = [&tray] {
            QImage shot(22, 22, QImage::Format_RGB32);
            shot.fill(tray);
            QPainter p(&shot);
            MenuBarIcon::image().paint(&p, shot.rect());
            return shot;
        };
        // The middle of the mark's top-left square: the glyph's body, inside the halo.
        const QPoint body(6, 6);
        // Taken before the tray's scheme is set. It is not checked itself and serves only to show
        // in the failure message how much the change brought.
        const double unseen = contrast(QColor(shoot().pixel(body)), tray);
        MenuBarIcon::setTrayScheme(Theme::Scheme(scheme));
        const QImage shot = shoot();
        // Both settings are put back before the verdicts below, since a failing check returns at
        // once and would otherwise leave them to the next rows.
        MenuBarIcon::setTrayScheme(std::nullopt);
        Theme::setDesktopPrefersDark(false);
        const double seen = contrast(QColor(shot.pixel(body)), tray);
        QVERIFY2(seen >= 4.5, qPrintable(QStringLiteral("the glyph stands out %1:1 (%2:1 before the tray was seen)")
                                              .arg(seen, 0, 'f', 2).arg(unseen, 0, 'f', 2)));
        // The corners, which the tray is seen at, stay bare; the mark covers a third of its slot.
        for (const QPoint corner : {QPoint(0, 0), QPoint(21, 0), QPoint(0, 21), QPoint(21, 21)})
            QCOMPARE(QColor(shot.pixel(corner)), tray);
        QVERIFY(pixelsStandingOut(shot, tray, 3.0) >= 22 * 22 / 4);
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
        QWidget place;
        Theme::forceScheme(&place, Theme::Scheme(scheme));
        ThemedCheckBox box(QStringLiteral("Open URLs only when it isn’t running yet"), &place);
        box.setChecked(checked);
        // The box is in no layout and never shown, so it must be given its size here; the image
        // and the position of the box both depend on it.
        box.resize(box.sizeHint());
        const QColor paper = Theme::color(Theme::Role::paper, &box);
        const QColor field = Theme::color(Theme::Role::field, &box);
        QImage shot(box.size(), QImage::Format_RGB32);
        shot.fill(paper);
        box.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect r = box.boxRect();
        // The leftmost column at half height lies on the edge and away from the corners.
        const QColor edge(shot.pixel(r.left(), r.center().y()));
        const QColor inside(shot.pixel(r.center()));
        QVERIFY2(contrast(edge, paper) >= 3.0, qPrintable(QStringLiteral("edge %1 on paper %2: %3")
                                                              .arg(edge.name(), paper.name()).arg(contrast(edge, paper))));
        // The edge is compared with the field only while the box is empty. Once checked, the
        // middle is no longer the field's colour and has to stand out from the paper instead.
        if (!checked) {
            QCOMPARE(inside, field);
            QVERIFY(contrast(edge, field) >= 3.0);
        } else {
            QVERIFY(contrast(inside, paper) >= 3.0);
        }
        // The label is drawn in ink beside the box.
        QVERIFY(pixelsStandingOut(shot.copy(r.right() + 8, 0, shot.width() - r.right() - 8, shot.height()), paper, 4.5) > 20);
    }

    void elidedLabelShowsItsTextAsTooltip()
    {
        TextLabel label(QStringLiteral("A group with a name far too long for its row"), Theme::system(15));
        label.resize(label.sizeHint());
        // Qt holds back the resize event of a hidden widget until it is shown. Once visible, the
        // label hears of each resize below at once.
        label.show();
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());
        // Far narrower than the size hint, which forces the text to be cut.
        label.resize(160, label.height());
        QVERIFY(label.isElided());
        QCOMPARE(label.toolTip(), label.text());
        // Cut in the middle: both ends of a name tell it from its neighbours.
        QVERIFY2(label.shownText().startsWith(u"A group") && label.shownText().endsWith(u"row")
                     && label.shownText().contains(QChar(0x2026)),
                 qPrintable(label.shownText()));
        // Screen readers get the whole name even while the shown text is cut.
        QCOMPARE(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name), label.text());
        // Back at full width the label has to take away the tooltip it set itself.
        label.resize(label.sizeHint());
        QVERIFY(label.toolTip().isEmpty());
        // A tooltip set from outside has priority: cutting the text again at 80 pixels must not
        // replace it.
        label.setToolTip(QStringLiteral("given"));
        label.resize(80, label.height());
        QCOMPARE(label.toolTip(), QStringLiteral("given"));
    }

    void forcedSchemeReachesChildren()
    {
        QWidget outer;
        Theme::forceScheme(&outer, Theme::Scheme::dark);
        QWidget middle(&outer);
        QWidget inner(&middle);
        // Forced after inner was created, so the scheme must also reach children that already
        // exist. The nearest forced ancestor counts: inner takes light from middle, while outer
        // stays dark.
        Theme::forceScheme(&middle, Theme::Scheme::light); // the card inside a dark panel
        QCOMPARE(Theme::schemeOf(&outer), Theme::Scheme::dark);
        QCOMPARE(Theme::schemeOf(&inner), Theme::Scheme::light);
        QCOMPARE(Theme::color(Theme::Role::ink, &inner), QColor(17, 17, 17));
    }

    void serifFallsBackToTheSystemSerifAt92Percent()
    {
        // A precondition: with the font registered the sizes would not be reduced and the numbers
        // below would not hold.
        QVERIFY2(!Theme::hasInstrumentSerif(), "the unit tests run without registering fonts");
        // Both sizes round up to the nearest pixel; plain truncation would give 25 and 14 and fail
        // here.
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
        // Size 24 at a pixel ratio of 2 has to give 48 × 48 device pixels.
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
        // An unknown name gives an empty path and a null pixmap, not a blank image of the size
        // asked for, so callers can tell the two apart with isNull().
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
        // NaN needs its own handling: comparisons with it are false, so std::clamp would hand it
        // through and the width would be NaN too.
        QTest::newRow("NaN is nothing") << std::nan("") << 0.0;
    }
    void progressBarWidth()
    {
        QFETCH(double, fraction);
        QFETCH(double, width);
        // The width is worked out without a widget, for a track 200 wide. The fraction is held
        // between 0 and 1 first, so -0.5 gives 0 and 1.7 gives 200.
        QCOMPARE(ProgressBar::barWidth(200, fraction), width);
    }

    void circleButtonTakesClicksInsideTheCircleOnly()
    {
        CircleButton button(QStringLiteral("plus"), false, 34, QStringLiteral("New group"));
        button.show();
        QCOMPARE(button.size(), QSize(34, 34));
        // The symbol takes 0.4 of the diameter: 34 × 0.4 = 13.6.
        QCOMPARE(button.symbolPointSize(), 13.6);
        QCOMPARE(button.toolTip(), QStringLiteral("New group"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // Inside the square widget but outside the circle: 1, 1 lies about 22.6 from the centre at
        // 17, 17, and the radius is 17.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(17, 17));
        // The spy adds up over both clicks, so exactly one means that the corner was ignored and
        // the centre counted.
        QCOMPARE(clicked.count(), 1);
    }

    void slashLinkReadsSlashBlankTitle()
    {
        SlashLink link(QStringLiteral("quit"));
        // The link is given the bare word and adds the slash and the blank itself, so callers must
        // not pass them.
        QCOMPARE(link.text(), QStringLiteral("/ quit"));
        QVERIFY(link.toolTip().isEmpty());
    }
};

// Creates the QApplication that widgets and fonts need before it runs the tests. The moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
