/*
 * Holds what the key translators share: telling modifier keys from others, turning Qt's modifier
 * state into the program's own flags, and picking the translator for the running platform plugin.
 */
#include "platform/KeyTranslator.h"

#include "platform/QtKeyTranslator.h"
#include "platform/x11/X11KeyTranslator.h"

#include <QGuiApplication>
#include <QKeyEvent>

bool KeyTranslator::isModifierKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// Each modifier sets its own flag, so Ctrl+Shift gives two. Keypad and group-switch modifiers are
// ignored.
quint32 KeyTranslator::flagsFor(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    quint32 flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= KeyEvent::ShiftFlag;
    if (mods & Qt::ControlModifier)
        flags |= KeyEvent::ControlFlag;
    if (mods & Qt::AltModifier)
        flags |= KeyEvent::OptionFlag;
    if (mods & Qt::MetaModifier) // Qt's name for Super on X11
        flags |= KeyEvent::CommandFlag;
    return flags;
}

const KeyTranslator &KeyTranslator::forPlatform()
{
    // Built on the first call and kept until exit, so that call must come after the application
    // object has fixed the platform name.
    static const std::unique_ptr<KeyTranslator> translator = []() -> std::unique_ptr<KeyTranslator> {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return std::make_unique<X11KeyTranslator>();
        return std::make_unique<QtKeyTranslator>();
    }();
    return *translator;
}
