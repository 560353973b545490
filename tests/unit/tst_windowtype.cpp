// Which X11 windows make an app a regular one (a taskbar would list them), and which can be
// minimized, from _NET_WM_WINDOW_TYPE and _NET_WM_STATE.
#include "platform/x11/X11Atoms.h"

#include <QTest>

namespace {

// Both lie outside the fake atoms, which count up from 100, so neither can match a known type by
// accident.
constexpr xcb_atom_t kKdeOverride = 900; // a vendor type EWMH does not define
constexpr xcb_atom_t kUnknown = 901;

// Invents an atom table, so no X server is needed: entry i becomes 100 + i, which is distinct and
// never 0, X11's "no atom". Each call yields the same numbers, so the rows and the check agree.
X11Atoms fakeAtoms()
{
    std::array<xcb_atom_t, X11Atoms::Count> values{};
    for (int i = 0; i < X11Atoms::Count; ++i)
        values[i] = xcb_atom_t(100 + i);
    return X11Atoms(values);
}

} // namespace

class TestWindowType : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a window's types in their listed order, its states and the two expected
    // answers.
    void classify_data()
    {
        const X11Atoms a = fakeAtoms();
        QTest::addColumn<QList<xcb_atom_t>>("types");
        QTest::addColumn<QList<xcb_atom_t>>("states");
        QTest::addColumn<bool>("taskbar");
        QTest::addColumn<bool>("minimizable");
        const QList<xcb_atom_t> none;
        const QList<xcb_atom_t> skip{a[X11Atoms::NetWmStateSkipTaskbar]};
        QTest::newRow("normal") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeNormal]} << none << true << true;
        QTest::newRow("no type") << none << none << true << true;
        // An unknown type is passed over and the next known one decides; with only unknown ones,
        // the window counts as if it had no type.
        QTest::newRow("frameless Qt: override, normal") << QList<xcb_atom_t>{kKdeOverride, a[X11Atoms::NetWmWindowTypeNormal]} << none << true << true;
        QTest::newRow("dialog, normal") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeDialog], a[X11Atoms::NetWmWindowTypeNormal]} << none << true << true;
        QTest::newRow("utility") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeUtility]} << none << true << true;
        QTest::newRow("unknown atom only") << QList<xcb_atom_t>{kUnknown} << none << true << true;
        QTest::newRow("dock") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeDock]} << none << false << false;
        QTest::newRow("override, dock") << QList<xcb_atom_t>{kKdeOverride, a[X11Atoms::NetWmWindowTypeDock]} << none << false << false;
        QTest::newRow("desktop") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeDesktop]} << none << false << false;
        // Splash tells the two answers apart: kept off the taskbar, yet minimizable, unlike dock
        // and desktop.
        QTest::newRow("splash") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeSplash]} << none << false << true;
        QTest::newRow("splash, normal: the first known wins") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeSplash], a[X11Atoms::NetWmWindowTypeNormal]} << none << false << true;
        // Skip-taskbar changes only the first answer; isMinimizable() is not given the states at
        // all.
        QTest::newRow("normal, skip-taskbar") << QList<xcb_atom_t>{a[X11Atoms::NetWmWindowTypeNormal]} << skip << false << true;
        QTest::newRow("no type, skip-taskbar") << none << skip << false << true;
    }
    void classify()
    {
        QFETCH(QList<xcb_atom_t>, types);
        QFETCH(QList<xcb_atom_t>, states);
        const X11Atoms a = fakeAtoms();
        // QTEST compares with the current row's column of that name.
        QTEST(a.isTaskbarWindow(types, states), "taskbar");
        QTEST(a.isMinimizable(types), "minimizable");
    }
};

// Guiless, since only atom numbers are compared and no display is opened.
QTEST_GUILESS_MAIN(TestWindowType)
#include "tst_windowtype.moc"
