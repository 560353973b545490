/*
 * Runs the shared HotkeyManager against a fake key service and checks who gets a combination, who
 * is refused and what a press fires. A test registers a list of targets with hotkeys, presses
 * combinations on the fake, and reads the targets that the callback appended to a list. Presses
 * reach the callback through the event loop, so tests must let it run before they expect a result.
 * The manager outlives the single test, so a new fake is installed before each one and taken out
 * again afterwards.
 */
#include "Fakes.h"
#include "hotkeys/HotkeyManager.h"

#include <QSignalSpy>

// Test columns and signal spies carry these types inside QVariant, which needs them declared
// before use.
Q_DECLARE_METATYPE(Hotkey)
Q_DECLARE_METATYPE(HotkeyTarget)
#include <QTest>

namespace {

HotkeyTarget target(int group, GroupHotkeyAction action = GroupHotkeyAction::open)
{
    // The group number becomes the first field of the id, so equal numbers give equal targets and
    // expected values can be built afresh.
    return {QUuid(quint32(group), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), action};
}

const Hotkey cmd1{18, 0x100, QStringLiteral("1")};
const Hotkey cmd2{19, 0x100, QStringLiteral("2")};
const Hotkey cmd3{20, 0x100, QStringLiteral("3")};

} // namespace

class TestHotkeyManager : public QObject
{
    Q_OBJECT
    FakeGlobalKeyService *keys = nullptr;
    HotkeyManager &manager = HotkeyManager::shared();
    QList<HotkeyTarget> fired;

    HotkeyManager::Callback recorder()
    {
        return [this](const HotkeyTarget &t) { fired.append(t); };
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls this before each test function and each data row, so calls and live
        // registrations start from nothing.
        keys = new FakeGlobalKeyService;
        manager.setService(keys);
        fired.clear();
    }
    void cleanup()
    {
        // The test owns the fake. The manager has to let go of it before the delete, or it would
        // keep a dangling pointer.
        manager.setService(nullptr);
        delete keys;
    }

    void emptyListUnregistersEverything()
    {
        manager.registerHotkeys({{target(1), cmd1}}, recorder());
        QCOMPARE(keys->live.size(), 1);
        // A new list replaces the old one instead of adding to it, so an empty list clears all
        // registrations.
        QVERIFY(manager.registerHotkeys({}, recorder()).isEmpty());
        QVERIFY(keys->live.isEmpty());
    }

    void earlierEntryKeepsADuplicate()
    {
        // Group 1 takes cmd1 and the quit action of group 2 takes cmd2. The open actions of groups
        // 2 and 3 come later and are refused, which leaves two calls to the service for four
        // entries.
        const QSet<HotkeyTarget> failed = manager.registerHotkeys(
            {{target(1), cmd1}, {target(2), cmd1}, {target(2, GroupHotkeyAction::quit), cmd2},
             {target(3, GroupHotkeyAction::open), cmd2}},
            recorder());
        QCOMPARE(failed, (QSet<HotkeyTarget>{target(2), target(3)}));
        QCOMPARE(keys->calls.size(), 2); // duplicates are never offered to the desktop
        QVERIFY(!manager.failureReason(target(2)).isEmpty());
    }

    // One physical combination fires one action: the key text, which differs between layouts
    // ("&" is the "1" key on a French one), takes no part in the rule.
    void oneHolderPerCombination_data()
    {
        QTest::addColumn<Hotkey>("first");
        QTest::addColumn<Hotkey>("second");
        QTest::addColumn<HotkeyTarget>("secondTarget");
        QTest::addColumn<bool>("clash");
        QTest::newRow("same key, other text") << cmd1 << Hotkey{18, 0x100, QStringLiteral("&")} << target(2) << true;
        QTest::newRow("dead key text") << cmd1 << Hotkey{18, 0x100, QString()} << target(2) << true;
        QTest::newRow("open and hide of one group") << cmd1 << cmd1 << target(1, GroupHotkeyAction::hide) << true;
        QTest::newRow("two groups, equal") << cmd1 << cmd1 << target(2) << true;
        // Code 83 is the keypad "1": the same text on another physical key is no clash.
        QTest::newRow("same text, other key") << cmd1 << Hotkey{83, 0x100, QStringLiteral("1")} << target(2) << false;
        QTest::newRow("same key, other modifiers") << cmd1 << Hotkey{18, 0x900, QStringLiteral("1")} << target(2) << false;
    }
    void oneHolderPerCombination()
    {
        QFETCH(Hotkey, first);
        QFETCH(Hotkey, second);
        QFETCH(HotkeyTarget, secondTarget);
        QFETCH(bool, clash);
        const auto failed = manager.registerHotkeys({{target(1), first}, {secondTarget, second}}, recorder());
        QCOMPARE(failed.contains(secondTarget), clash);
        QVERIFY(!failed.contains(target(1)));
        QCOMPARE(keys->calls.size(), clash ? 1 : 2); // a duplicate is never offered to the desktop
        // For a refused target holder() names the one that has the combination; a target that was
        // registered gets no value.
        QCOMPARE(manager.holder(secondTarget), clash ? std::optional(target(1)) : std::nullopt);
        if (clash)
            QVERIFY(manager.failureReason(secondTarget).startsWith(QStringLiteral("used by open shortcut of group")));
        // Every press of the combination fires the holder.
        for (int i = 0; i < 10; ++i)
            QVERIFY(keys->press(first.keyCode, first.modifiers));
        // Presses arrive one by one through the event loop, and ten of them must give ten calls,
        // none merged or lost.
        QTRY_COMPARE(fired.size(), 10);
        QCOMPARE(fired, QList<HotkeyTarget>(10, target(1)));
    }

    void failureUsesNoId()
    {
        keys->taken.insert({19, 0x100});
        manager.registerHotkeys({{target(1), cmd1}, {target(2), cmd2}, {target(3), cmd3}}, recorder());
        // Ids count successful registrations from 1. Group 2 is refused, so group 3 gets id 2 and
        // id 3 stays unused.
        QCOMPARE(manager.target(1), target(1));
        QCOMPARE(manager.target(2), target(3));
        QVERIFY(!manager.target(3));
        // The same list again gives the same ids in the same order.
        manager.registerHotkeys({{target(1), cmd1}, {target(2), cmd2}, {target(3), cmd3}}, recorder());
        QCOMPARE(manager.target(2), target(3));
    }

    void pressIsDispatchedLaterOnTheMainLoop()
    {
        manager.registerHotkeys({{target(1), cmd1}, {target(2), cmd2}}, recorder());
        QVERIFY(keys->press(19, 0x100));
        QVERIFY(fired.isEmpty()); // never inside the native event handler
        QTRY_COMPARE(fired, QList<HotkeyTarget>{target(2)});
    }

    void queuedPressAfterUnregisterFiresNothing()
    {
        manager.registerHotkeys({{target(1), cmd1}}, recorder());
        QVERIFY(keys->press(18, 0x100));
        manager.unregisterAll();
        // The loop has to run here so that the queued press is really delivered; without the wait
        // the list would be empty in any case.
        QTest::qWait(20);
        QVERIFY(fired.isEmpty());
    }

    void queuedPressResolvesAgainstCurrentIds()
    {
        manager.registerHotkeys({{target(1), cmd1}, {target(2), cmd2}}, recorder());
        QVERIFY(keys->press(19, 0x100)); // id 2 = group 2 now
        // The queued press carries id 2, not a target. By delivery id 2 belongs to group 4, so
        // that group fires and group 2 does not.
        manager.registerHotkeys({{target(3), cmd3}, {target(4), cmd2}}, recorder());
        QTRY_COMPARE(fired, QList<HotkeyTarget>{target(4)});
    }

    void lateRefusalIsReported()
    {
        keys->pending.insert({19, 0x100});
        QSignalSpy spy(&manager, &HotkeyManager::registrationFailed);
        // A pending combination counts as registered for now, so nothing is reported as failed
        // yet.
        QVERIFY(manager.registerHotkeys({{target(1), cmd1}, {target(2), cmd2}}, recorder()).isEmpty());
        // The service reports only the id. The manager has to turn it into the target, drop the
        // registration and keep the reason.
        Q_EMIT keys->registrationFailed(2, QStringLiteral("the desktop said no"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<HotkeyTarget>(), target(2));
        QVERIFY(!manager.target(2));
        QCOMPARE(manager.failureReason(target(2)), QStringLiteral("the desktop said no"));
    }

    void noServiceFailsEverything()
    {
        // cleanup() will set the null service once more, so the manager must accept that twice in
        // a row.
        manager.setService(nullptr);
        const auto failed = manager.registerHotkeys({{target(1), cmd1}}, recorder());
        QCOMPARE(failed, QSet<HotkeyTarget>{target(1)});
        QVERIFY(!manager.failureReason(target(1)).isEmpty());
    }
};

// A core application without a display is enough, and it provides the event loop that the queued
// presses need.
QTEST_GUILESS_MAIN(TestHotkeyManager)
#include "tst_hotkeymanager.moc"
