/*
 * Tests recording a shortcut from the keyboard, from the pill that shows it down to the group
 * store and the global key registrations. A recorder writes through a binding into the store, and
 * the store registers shortcuts with a fake key service, whose live list shows what is active.
 * Recording suspends those registrations, and however it ends they must come back. Key presses are
 * sent to an ordinary text field in the same window, so the tests also see whether the recorder
 * keeps them from it. The store and window are new for each test, while the key service serves the
 * whole run.
 */
#include "Fakes.h"
#include "TestSettings.h"
#include "editor/RecorderPill.h"
#include "editor/ShortcutRecorder.h"
#include "editor/SymbolButton.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The modifier bit that a press with Qt::MetaModifier is recorded as: Meta+1 is stored as digit(1,
// kCmd).
constexpr quint32 kCmd = 0x100;
} // namespace

class TestShortcutRecorder : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    FakeGlobalKeyService keys;
    std::unique_ptr<GroupStore> store;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so the pointer is good only between init() and cleanup().
    QLineEdit *field = nullptr;

    // Adds a group whose only shortcut is the one for opening. The hide and quit shortcuts are
    // cleared so that they neither register nor collide with what a test checks.
    QUuid addGroup(const QString &name, std::optional<Hotkey> open)
    {
        AppGroup g = store->addGroup();
        g.name = name;
        g.hotkey = open;
        g.hideHotkey.reset();
        g.quitHotkey.reset();
        QList<AppGroup> groups = store->groups();
        // addGroup() returned a copy, so the edited group is put back over the new entry, which is
        // taken to be the last one.
        groups.last() = g;
        store->setGroups(groups);
        return g.id;
    }
    // The id must be in the store, as the binding is dereferenced unchecked. The lambdas hold
    // their own copy of the group binding and stay usable after this function returns.
    ShortcutRecorder *recorderFor(const QUuid &id)
    {
        const GroupBinding group = *store->binding(id);
        Binding<std::optional<Hotkey>> binding([group] { return group.get().hotkey; },
                                               [group](const std::optional<Hotkey> &h) {
                                                   // Reads the current group and changes one field, so
                                                   // its name and other shortcuts survive the write.
                                                   AppGroup g = group.get();
                                                   g.hotkey = h;
                                                   group.set(g);
                                               });
        // The window is the parent and deletes the recorder, unless a test deletes it earlier.
        auto *recorder = new ShortcutRecorder(binding, store.get(), window.get());
        window->layout()->addWidget(recorder);
        return recorder;
    }
    // Asks the store, not the recorder, so a test sees what was really saved.
    std::optional<Hotkey> stored(const QUuid &id) { return store->binding(id)->get().hotkey; }
    bool live(quint32 keyCode, quint32 modifiers)
    {
        return std::find(keys.live.cbegin(), keys.live.cend(), FakeGlobalKeyService::Combo{keyCode, modifiers})
               != keys.live.cend();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The manager is shared by the whole process, so one fake is set for the run; it is a
        // member and outlives the stores made for the tests.
        HotkeyManager::shared().setService(&keys);
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("Tavrin")));
        // Done before the store is built, so that it already finds the migrations marked as
        // finished.
        markShortcutMigrationsDone();
        store = std::make_unique<GroupStore>(dir->filePath(QStringLiteral("Tavrin/groups.json")), &HotkeyManager::shared());
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        window->layout()->addWidget(field);
        window->show();
        field->setFocus();
        keys.taken.clear();
    }
    void cleanup()
    {
        // The window goes first because its recorders point to the store, and one destroyed while
        // recording still has to lift the suspension there.
        window.reset();
        store.reset();
    }

    void pillShowsTheState()
    {
        const QUuid a = addGroup(u"A"_s, std::nullopt);
        ShortcutRecorder *r = recorderFor(a);
        QCOMPARE(r->pill()->text(), u"Record shortcut"_s);
        QCOMPARE(r->pill()->state(), RecorderPill::State::empty);
        QVERIFY(r->clearButton()->isHidden());

        QTest::mouseClick(r->pill(), Qt::LeftButton);
        QVERIFY(r->isRecording());
        QCOMPARE(r->pill()->text(), u"Press shortcut…"_s);
        QCOMPARE(r->pill()->toolTip(), u"Esc cancels, ⌫ clears"_s);

        QTest::mouseClick(r->pill(), Qt::LeftButton); // a second click cancels
        QVERIFY(!r->isRecording());
        QVERIFY(!stored(a));

        // Key code 40 with modifiers 0x1900 reads as Super+Ctrl+Alt+K: 0x100 for Super, 0x800 for
        // Alt and 0x1000 for Ctrl.
        const QUuid b = addGroup(u"B"_s, Hotkey{40, 0x1900, u"K"_s});
        ShortcutRecorder *rb = recorderFor(b);
        QCOMPARE(rb->pill()->text(), u"Super+Ctrl+Alt+K"_s);
        QCOMPARE(rb->pill()->toolTip(), u"Super+Ctrl+Alt+K\nClick to record a new shortcut"_s);
        QCOMPARE(rb->pill()->accessibleName(), u"Super+Ctrl+Alt+K"_s);
        QCOMPARE(r->pill()->accessibleName(), u"Record shortcut"_s);
        QVERIFY(!rb->clearButton()->isHidden());
        // Clearing needs no recording: the click empties the stored shortcut at once, and the
        // button hides as there is nothing left to clear.
        QTest::mouseClick(rb->clearButton(), Qt::LeftButton);
        QVERIFY(!stored(b));
        QVERIFY(rb->clearButton()->isHidden());
    }

    // Recording: every shortcut is off and the store registers nothing while the new value
    // is written; afterwards all are registered again, the new one included.
    void suspensionAndReRegistration()
    {
        const QUuid work = addGroup(u"Work"_s, Hotkey::digit(1, kCmd));
        const QUuid play = addGroup(u"Play"_s, Hotkey::digit(2, kCmd));
        // Key codes 18 and 19 belong to the digits 1 and 2. Both being live first gives the empty
        // list below its meaning.
        QVERIFY(live(18, kCmd) && live(19, kCmd));
        ShortcutRecorder *r = recorderFor(work);

        r->start();
        QVERIFY(store->hotkeysSuspended());
        QVERIFY(keys.live.isEmpty());

        bool suspendedWhileSaved = false;
        bool nothingLiveWhileSaved = false;
        // The state is sampled inside the signal, since the suspension is already over when
        // keyClick() returns. Both flags start as false, so the checks also fail if the signal
        // never comes.
        connect(store.get(), &GroupStore::groupsChanged, this, [&] {
            suspendedWhileSaved = store->hotkeysSuspended();
            nothingLiveWhileSaved = keys.live.isEmpty();
        });
        QTest::keyClick(field, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
        QVERIFY(suspendedWhileSaved);
        QVERIFY(nothingLiveWhileSaved);
        QVERIFY(!r->isRecording());
        QVERIFY(!store->hotkeysSuspended());
        QCOMPARE(stored(work), (Hotkey{40, 0x900, u"K"_s}));
        QVERIFY(live(40, 0x900));
        // Play was not edited, but its shortcut was off as well and must be back.
        QVERIFY(live(19, kCmd));
        QVERIFY(field->text().isEmpty()); // the press never reached the field
        Q_UNUSED(play);
    }

    // Pressing another group's shortcut while recording records it instead of firing it.
    void existingShortcutIsRecorded()
    {
        addGroup(u"Work"_s, Hotkey::digit(1, kCmd));
        const QUuid play = addGroup(u"Play"_s, std::nullopt);
        QSignalSpy fired(store.get(), &GroupStore::hotkeyFired);
        ShortcutRecorder *r = recorderFor(play);
        r->start();
        // The press finds no registration, so it reaches the window as an ordinary key, which the
        // next line imitates.
        QVERIFY(!keys.press(18, kCmd)); // nothing is grabbed now
        QTest::keyClick(field, Qt::Key_1, Qt::MetaModifier);
        QCOMPARE(stored(play), Hotkey::digit(1, kCmd));
        QCOMPARE(fired.size(), 0);
        // Both groups now hold ⌘1: the second registration fails and is reported.
        QVERIFY(store->failedHotkeys().contains(HotkeyTarget{play, GroupHotkeyAction::open}));
    }

    // Backspace clears and Escape cancels even with modifiers held, while Delete clears only on
    // its own: with Ctrl it is a shortcut, with Shift it is refused. A letter needs more than
    // Shift, whereas F5 stands alone. The last row holds Ctrl, so the refusal is due to the key
    // itself.
    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("outcome"); // cleared, cancelled, refused or the display text

        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier), alt = int(Qt::AltModifier),
                  meta = int(Qt::MetaModifier);
        QTest::newRow("Delete") << int(Qt::Key_Backspace) << 0 << u"cleared"_s;
        QTest::newRow("Delete with modifiers") << int(Qt::Key_Backspace) << (ctrl | shift | meta) << u"cleared"_s;
        QTest::newRow("forward delete") << int(Qt::Key_Delete) << 0 << u"cleared"_s;
        QTest::newRow("forward delete with control") << int(Qt::Key_Delete) << ctrl << u"Ctrl+Delete"_s;
        QTest::newRow("forward delete with shift") << int(Qt::Key_Delete) << shift << u"refused"_s;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << u"cancelled"_s;
        QTest::newRow("Escape with modifiers") << int(Qt::Key_Escape) << (ctrl | alt) << u"cancelled"_s;
        QTest::newRow("plain letter") << int(Qt::Key_K) << 0 << u"refused"_s;
        QTest::newRow("shifted letter") << int(Qt::Key_K) << shift << u"refused"_s;
        QTest::newRow("F5 alone") << int(Qt::Key_F5) << 0 << u"F5"_s;
        QTest::newRow("Control Option K") << int(Qt::Key_K) << (ctrl | alt) << u"Ctrl+Alt+K"_s;
        QTest::newRow("Super Alt K") << int(Qt::Key_K) << (meta | alt) << u"Super+Alt+K"_s;
        QTest::newRow("unknown key") << int(Qt::Key_LaunchMail) << ctrl << u"refused"_s;
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, outcome);
        // Super+3 is not the outcome of any row, so an untouched value can be told from a new one.
        const Hotkey before = Hotkey::digit(3, kCmd);
        const QUuid g = addGroup(u"G"_s, before);
        ShortcutRecorder *r = recorderFor(g);
        QSignalSpy refused(r, &ShortcutRecorder::keyRefused);
        r->start();
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (outcome == u"refused") {
            QCOMPARE(refused.size(), 1);
            QVERIFY(r->isRecording());
            QCOMPARE(stored(g), before);
            // A refused key leaves the recording running, so it is stopped by hand; otherwise the
            // shortcuts would still be suspended at the common check below.
            r->stop();
        } else if (outcome == u"cleared") {
            QVERIFY(!r->isRecording());
            QVERIFY(!stored(g));
        } else if (outcome == u"cancelled") {
            QVERIFY(!r->isRecording());
            QCOMPARE(stored(g), before);
        } else {
            QVERIFY(!r->isRecording());
            QVERIFY(stored(g));
            QCOMPARE(stored(g)->display(), outcome);
        }
        QVERIFY(!store->hotkeysSuspended());
        // Whatever the outcome, the key was meant for the recorder and must not type into the
        // field.
        QVERIFY(field->text().isEmpty());
    }

    void modifierPressesWaitForTheKey()
    {
        const QUuid g = addGroup(u"G"_s, std::nullopt);
        ShortcutRecorder *r = recorderFor(g);
        QSignalSpy refused(r, &ShortcutRecorder::keyRefused);
        r->start();
        // Presses without releases, as when the user holds modifiers and has not yet chosen the
        // key. They must neither end the recording nor count as refused.
        QTest::keyPress(field, Qt::Key_Super_L, Qt::MetaModifier);
        QTest::keyPress(field, Qt::Key_Alt, Qt::MetaModifier | Qt::AltModifier);
        QVERIFY(r->isRecording());
        QCOMPARE(refused.size(), 0);
        r->stop();
    }

    // One recording at a time: starting a second ends the first, and the shortcuts stay off
    // until the last one ends.
    void oneRecorderAtATime()
    {
        const QUuid a = addGroup(u"A"_s, Hotkey::digit(1, kCmd));
        ShortcutRecorder *first = recorderFor(a);
        ShortcutRecorder *second = recorderFor(a);
        first->start();
        // The first recorder is stopped by this call. If its end lifted the suspension, shortcuts
        // would fire during the second recording.
        second->start();
        QVERIFY(!first->isRecording());
        QVERIFY(second->isRecording());
        QVERIFY(store->hotkeysSuspended());
        QVERIFY(keys.live.isEmpty());
        second->stop();
        QVERIFY(!store->hotkeysSuspended());
        QVERIFY(live(18, kCmd));
    }

    void disappearingEndsTheRecording()
    {
        const QUuid a = addGroup(u"A"_s, Hotkey::digit(1, kCmd));
        ShortcutRecorder *r = recorderFor(a);
        r->start();
        QVERIFY(keys.live.isEmpty());
        // Deleted in the middle of a recording, with no stop() before it: the destructor has to do
        // that work.
        delete r;
        QVERIFY(!store->hotkeysSuspended());
        QVERIFY(live(18, kCmd));
        QTest::keyClick(field, Qt::Key_A);
        QCOMPARE(field->text(), u"a"_s); // typing works again
    }

    // The recorder holds the keyboard while it records; going to another application must
    // give it back, and the shortcuts with it.
    void anotherApplicationEndsTheRecording()
    {
        const QUuid a = addGroup(u"A"_s, Hotkey::digit(1, kCmd));
        ShortcutRecorder *r = recorderFor(a);
        r->start();
        QVERIFY(r->isRecording());
        QEvent deactivate(QEvent::ApplicationDeactivate);
        // sendEvent() delivers before it returns, so the checks can follow directly, and the event
        // may live on the stack.
        QCoreApplication::sendEvent(qApp, &deactivate);
        QVERIFY(!r->isRecording());
        QVERIFY(!r->holdsKeyboard());
        QVERIFY(live(18, kCmd));
        // Leaving counts as cancelling: the old shortcut is kept.
        QCOMPARE(stored(a), Hotkey::digit(1, kCmd));
    }
};

QTEST_MAIN(TestShortcutRecorder)
#include "tst_shortcutrecorder.moc"
