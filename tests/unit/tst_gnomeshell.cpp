/*
 * Exercises the GNOME Shell glue without a running shell: key codes become accelerator strings,
 * gsettings output is searched for the setting that holds one, extension JSON becomes a Window,
 * and one pass of window requests becomes the calls to send. These are static functions, so the
 * tests hand them plain values and compare what comes back. The setup notice test instead builds
 * the panel and the editor over fakes and follows one shared SetupNotice through both. It depends
 * on initTestCase having given the shared HotkeyManager its fake key service first.
 */
#include "FakeLoginItem.h"
#include "FakeWorkspace.h"
#include "Fakes.h"
#include "TestSettings.h"
#include "control/RunningApps.h"
#include "editor/EditorView.h"
#include "hotkeys/Hotkey.h"
#include "hotkeys/HotkeyManager.h"
#include "model/AppPaths.h"
#include "model/GroupStore.h"
#include "panel/MenuPanel.h"
#include "platform/SetupNotice.h"
#include "platform/gnome/GnomeShellGlobalKeyService.h"
#include "platform/gnome/GnomeShellWorkspaceService.h"
#include "style/SlashLink.h"
#include "style/TextLabel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Window = CompositorWorkspaceService::Window;

namespace {
// Excerpt of `gsettings list-recursively` on a GNOME 43 machine.
const QString kSettings = QStringLiteral(
    "org.gnome.shell.keybindings switch-to-application-1 ['<Super>1']\n"
    "org.gnome.shell.keybindings toggle-message-tray ['<Super>v', '<Super>m']\n"
    "org.gnome.desktop.wm.keybindings switch-to-workspace-left ['<Super>Page_Up', '<Super><Alt>Left', '<Control><Alt>Left']\n"
    "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
    "org.gnome.desktop.wm.keybindings activate-window-menu @as []\n"
    "org.gnome.settings-daemon.plugins.media-keys screensaver ['<Primary><Super>l']\n");
} // namespace

class TestGnomeShell : public QObject
{
    Q_OBJECT
    FakeGlobalKeyService keys;
    // The fakes are members, so the pointers handed out by the test functions stay valid for the
    // whole run.
    FakeWorkspace workspace;
    FakeLoginItem login;

private Q_SLOTS:
    void initTestCase()
    {
        // Makes QStandardPaths answer with test locations, so a path taken from it does not lead
        // to the user's own files. This has to come before anything opens settings.
        QStandardPaths::setTestModeEnabled(true);
        HotkeyManager::shared().setService(&keys);
    }

    // GNOME's accelerator names: its modifiers in brackets, then the key's keysym name.
    void accelerators_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("accelerator");
        // The table pairs key code 18 with "1", 96 with "F5" and 0 with "a", so zero is an
        // ordinary key and cannot serve as a mark for "no key".
        QTest::newRow("Super+1") << 18u << quint32(Hotkey::Command) << "<Super>1";
        // Option is written as Alt and Command as Super, and the brackets come out in the fixed
        // order Control, Alt, Shift, Super.
        QTest::newRow("Ctrl+Alt+Shift+Super+1") << 18u
                                                << quint32(Hotkey::Control | Hotkey::Option | Hotkey::Shift | Hotkey::Command)
                                                << "<Control><Alt><Shift><Super>1";
        QTest::newRow("Ctrl+Super+A") << 0u << quint32(Hotkey::Control | Hotkey::Command) << "<Control><Super>a";
        QTest::newRow("Alt+F5") << 96u << quint32(Hotkey::Option) << "<Alt>F5";
        // One bit outside the four known modifiers voids the whole result, although Command and
        // the key alone would give "<Super>1". Dropping the bit would grab a combination nobody
        // asked for.
        QTest::newRow("unknown modifier bit") << 18u << quint32(Hotkey::Command | 0x10000) << "";
    }
    void accelerators()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, accelerator);
        // value_or folds a missing accelerator into an empty string, which lets one text column
        // express both outcomes.
        QCOMPARE(GnomeShellGlobalKeyService::accelerator(keyCode, modifiers).value_or(QString()), accelerator);
    }

    // Which GNOME setting holds a combination the shell refused, for the reason shown.
    void holders_data()
    {
        QTest::addColumn<QString>("accelerator");
        // A holder is the first two words of a settings line, schema and key, joined by a space.
        QTest::addColumn<QString>("holder");
        QTest::newRow("the dash's Super+1") << "<Super>1" << "org.gnome.shell.keybindings switch-to-application-1";
        QTest::newRow("second value of a list") << "<Super>m" << "org.gnome.shell.keybindings toggle-message-tray";
        // The setting lists this one as "<Super><Alt>Left", in the middle of three values, so
        // modifiers have to be compared as a set and not as text.
        QTest::newRow("modifiers in another order") << "<Alt><Super>Left" << "org.gnome.desktop.wm.keybindings switch-to-workspace-left";
        QTest::newRow("Primary is Control") << "<Control><Super>l" << "org.gnome.settings-daemon.plugins.media-keys screensaver";
        QTest::newRow("case of the key") << "<Alt>f4" << "org.gnome.desktop.wm.keybindings close";
        // The settings do contain "<Super><Alt>Left", so a match on a subset of the modifiers
        // would wrongly name that line.
        QTest::newRow("fewer modifiers is another combination") << "<Super>Left" << "";
        QTest::newRow("nobody's") << "<Control><Super>1" << "";
    }
    void holders()
    {
        QFETCH(QString, accelerator);
        QFETCH(QString, holder);
        QCOMPARE(GnomeShellGlobalKeyService::holder(accelerator, kSettings).value_or(QString()), holder);
    }

    // What the extension tells of a window, as the shared picture takes it: the shell's own
    // match to an entry first, the client's app id when it matched none.
    void windows_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("taskbar");
        // An object body without braces, ending in a comma: each row appends its own fields, and
        // windows() adds the braces. The id, pid and minimized values here are the ones windows()
        // checks.
        const QString base = QStringLiteral(R"("id": 7, "pid": 42, "title": "T", "minimized": true, "skipTaskbar": false, )");
        QTest::newRow("matched by the shell") << base + R"("app": "org.gnome.Calculator.desktop", "wmClass": "gnome-calculator", "type": "normal")"
                                              << "7" << "org.gnome.Calculator.desktop" << "" << true;
        // "window:3" names no desktop entry, so the app id falls back to wmClass, which on Wayland
        // carries the client's app id.
        QTest::newRow("Wayland, no entry matched") << base + R"("app": "window:3", "wmClass": "ostrel-native", "x11": false, "type": "normal")"
                                                   << "7" << "ostrel-native" << "" << true;
        // The same fallback must not happen for an X11 client: its wmClass "XTerm" is a window
        // class and not an app id, so the app id stays empty.
        QTest::newRow("X11, no entry matched") << base + R"("app": "window:3", "wmClass": "XTerm", "gtkAppId": "", "x11": true, "type": "normal")"
                                               << "7" << "" << "" << true;
        // The sandbox's id wins over wmClass, which is only "app" here.
        QTest::newRow("Flatpak") << base + R"("app": "window:3", "sandboxedAppId": "org.example.App", "wmClass": "app", "type": "normal")"
                                 << "7" << "org.example.App" << "" << true;
        // The numeric parent 5 arrives as the string "5", and the type alone keeps a dialog off
        // the taskbar, since skipTaskbar is false in the base.
        QTest::newRow("a dialog") << base + R"("app": "a.desktop", "parent": 5, "type": "dialog")" << "7" << "a.desktop" << "5" << false;
        // An id of 0 counts as no window. The row leaves out the base, which would bring in id 7.
        QTest::newRow("no id") << R"("id": 0, "app": "a.desktop")" << "" << "" << "" << true;
    }
    void windows()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, appId);
        QFETCH(QString, parent);
        QFETCH(bool, taskbar);
        const Window w = GnomeShellWorkspaceService::windowFrom(QJsonDocument::fromJson((u'{' + json + u'}').toUtf8()).object());
        QCOMPARE(w.id, id);
        // The row without an id has no pid either, so the checks below would fail on it; the empty
        // id is all it has to prove.
        if (id.isEmpty())
            return;
        QCOMPARE(w.appId, appId);
        QCOMPARE(w.parent, parent);
        QCOMPARE(w.taskbar, taskbar);
        QCOMPARE(w.pid, 42);
        QVERIFY(w.minimized);
    }

    // Where a window is: the extension tells global coordinates; the picture keeps the frame
    // relative to its monitor's work area. An older extension tells nothing.
    void windowPlaceFromTheExtension()
    {
        // The work area's origin is subtracted from the frame: 1700 - 1600 = 100 and 100 - 32 =
        // 68, while the size of 500 by 400 stays as it is.
        const Window w = GnomeShellWorkspaceService::windowFrom(QJsonDocument::fromJson(R"({"id": 7, "app": "a.desktop",
            "place": {"frame": {"x": 1700, "y": 100, "width": 500, "height": 400},
                      "area": {"x": 1600, "y": 32, "width": 1280, "height": 992},
                      "output": "HDMI-A-1", "desktop": "1", "maximized": true, "fullscreen": false}})").object());
        QCOMPARE(w.place.output, QStringLiteral("HDMI-A-1"));
        QCOMPARE(w.place.outputArea, QRect(1600, 32, 1280, 992));
        QCOMPARE(w.place.frame, QRect(100, 68, 500, 400));
        QCOMPARE(w.place.desktop, QStringLiteral("1"));
        QVERIFY(w.place.maximized && !w.place.fullscreen);
        const Window old = GnomeShellWorkspaceService::windowFrom(QJsonDocument::fromJson(R"({"id": 7, "app": "a.desktop"})").object());
        // With no "place" object the window keeps a default WindowPlace and is still accepted.
        QCOMPARE(old.place, WindowPlace{});
    }

    // The requests of one pass as calls to the extension. "U7" unminimize window 7, "A7"
    // activate it, "M7" minimize, "C7" close.
    void calls_data()
    {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("calls");
        // Unminimizing window 7 is dropped because the same pass also activates it.
        QTest::newRow("open of a hidden app: activation alone restores") << "U7 A7" << "A7";
        QTest::newRow("its other windows are still unminimized") << "U7 U8 A7" << "U8 A7";
        QTest::newRow("a plain hide") << "M7 M8" << "M7 M8";
        // Only an activation of the same window makes an unminimize redundant; activating 8 does
        // nothing for 7.
        QTest::newRow("unhide without activation stays") << "U7 A8" << "U7 A8";
        // U7 goes even though M8 stands between it and A7, and the remaining calls keep their
        // relative order.
        QTest::newRow("order kept") << "C9 U7 M8 A7" << "C9 M8 A7";
    }
    void calls()
    {
        QFETCH(QString, requests);
        QFETCH(QString, calls);
        using Request = CompositorWorkspaceService::Request;
        // Read in both directions, letter to request here and request to letter below, so each
        // request may have just one letter.
        const QHash<QChar, Request> kinds{{u'A', Request::Activate}, {u'U', Request::Unminimize},
                                          {u'M', Request::Minimize}, {u'C', Request::Close}};
        QList<GnomeShellWorkspaceService::Call> in;
        for (const QString &r : requests.split(u' '))
            in.append({kinds.value(r.front()), r.mid(1)});
        QStringList out;
        for (const auto &[request, id] : GnomeShellWorkspaceService::callsFor(in))
            out << kinds.key(request) + id;
        QCOMPARE(out.join(u' '), calls);
    }

    // Without the extension, the panel and the editor say how to enable it until the user
    // dismisses it in either; a dismissed notice stays away at the next start.
    void setupNoticeUntilDismissed()
    {
        QTemporaryDir dir;
        markShortcutMigrationsDone();
        AppPaths::openSettings()->remove(QStringLiteral("dismissedSetupNotices")); // from an earlier run
        GroupStore store(dir.filePath(QStringLiteral("groups.json")), &HotkeyManager::shared());
        // Locals are destroyed in reverse order, so the panel and the editor go before the store
        // and the tracker they were given.
        RunningApps running(&workspace);
        SetupNotice::shared().set(QStringLiteral("test-notice"), QStringLiteral("Enable the extension, then log out and back in."));
        MenuPanel panel(&store, &running);
        EditorView editor(&store, &running, &login);
        for (QWidget *notice : {panel.setupNotice(), editor.setupNotice()}) {
            // Asks isHidden and not isVisible, because this test never shows the panel or the
            // editor, and a child of an unshown window is not visible either way.
            QVERIFY(!notice->isHidden());
            QVERIFY(notice->findChild<TextLabel *>()->text().contains(QStringLiteral("log out")));
        }
        // Clicked in the panel only; the editor's notice has to follow through the shared
        // SetupNotice.
        panel.setupNotice()->findChild<SlashLink *>()->click();
        QVERIFY(panel.setupNotice()->isHidden());
        QVERIFY(editor.setupNotice()->isHidden());

        // Setting the same id again plays the next start. The text differs, which proves that
        // dismissal is remembered by id and not by wording.
        SetupNotice::shared().set(QStringLiteral("test-notice"), QStringLiteral("Enable the extension."));
        QVERIFY(SetupNotice::shared().text().isEmpty());
        QVERIFY(panel.setupNotice()->isHidden());
        // A different id was never dismissed, so the notice comes back.
        SetupNotice::shared().set(QStringLiteral("another"), QStringLiteral("Something else."));
        QVERIFY(!panel.setupNotice()->isHidden());
        // Clearing the notice hides it in both places without a dismissal.
        SetupNotice::shared().set({}, {});
        QVERIFY(panel.setupNotice()->isHidden() && editor.setupNotice()->isHidden());
    }
};

// The panel and the editor are widgets, so this test needs the full application object that
// QTEST_MAIN creates.
QTEST_MAIN(TestGnomeShell)
#include "tst_gnomeshell.moc"
