// How Ostrel names its shortcuts to the desktop's GlobalShortcuts portal and to kglobalaccel.
#include "hotkeys/Hotkey.h"
#include "platform/portal/PortalGlobalKeyService.h"

#include <QKeyCombination>
#include <QTest>

class TestPortalKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void trigger_data();
    void trigger();
};

void TestPortalKeys::trigger_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("qtKey");

    const quint32 super = Hotkey::Command, alt = Hotkey::Option, shift = Hotkey::Shift, ctrl = Hotkey::Control;
    QTest::newRow("Super+1") << 0x12u << super << "LOGO+1" << QKeyCombination(Qt::MetaModifier, Qt::Key_1).toCombined();
    // Modifiers in one fixed order, whatever the mask.
    QTest::newRow("all four") << 0x00u << (super | alt | shift | ctrl) << "CTRL+ALT+SHIFT+LOGO+a"
                              << QKeyCombination(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier,
                                                 Qt::Key_A).toCombined();
    // Punctuation by its keysym name, not its character.
    QTest::newRow("comma") << 0x2Bu << ctrl << "CTRL+comma" << QKeyCombination(Qt::ControlModifier, Qt::Key_Comma).toCombined();
    QTest::newRow("bracket") << 0x21u << alt << "ALT+bracketleft" << QKeyCombination(Qt::AltModifier, Qt::Key_BracketLeft).toCombined();
    QTest::newRow("F5 alone") << 0x60u << 0u << "F5" << int(Qt::Key_F5);
    QTest::newRow("page up") << 0x74u << super << "LOGO+Page_Up" << QKeyCombination(Qt::MetaModifier, Qt::Key_PageUp).toCombined();
    QTest::newRow("keypad 3") << 0x55u << super << "LOGO+KP_3"
                              << QKeyCombination(Qt::MetaModifier | Qt::KeypadModifier, Qt::Key_3).toCombined();
    QTest::newRow("unknown key") << 0xFFu << super << "" << 0;
}

void TestPortalKeys::trigger()
{
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, trigger);
    QFETCH(int, qtKey);
    QCOMPARE(PortalGlobalKeyService::trigger(keyCode, modifiers).value_or(QString()), trigger);
    QCOMPARE(PortalGlobalKeyService::qtKeyCode(keyCode, modifiers), qtKey);
}

QTEST_GUILESS_MAIN(TestPortalKeys)
#include "tst_portalkeys.moc"
