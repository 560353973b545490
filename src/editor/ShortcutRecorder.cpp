#include "editor/ShortcutRecorder.h"

#include "editor/RecorderPill.h"
#include "editor/SymbolButton.h"
#include "hotkeys/HotkeyManager.h"
#include "model/GroupStore.h"
#include "platform/KeyTranslator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QToolTip>
#include <QWindow>

Q_LOGGING_CATEGORY(lcRecorder, "ostrel.recorder", QtWarningMsg)

namespace {

constexpr quint16 kDelete = 51;
constexpr quint16 kForwardDelete = 117;
constexpr quint16 kEscape = 53;
// Shift, control, option and command; caps lock and the function key do not count.
constexpr quint32 kCommandKeysMask = 0x1E0000;

const KeyTranslator *gTranslator = nullptr;
// Only one recorder records at a time: the global shortcuts must stay off until the last
// recording ends, and one key press must not land in two rows.
QPointer<ShortcutRecorder> gActive;

} // namespace

ShortcutRecorder::ShortcutRecorder(Binding<std::optional<Hotkey>> hotkey, GroupStore *store, QWidget *parent)
    : QWidget(parent), m_hotkey(std::move(hotkey)), m_store(store), m_pill(new RecorderPill(this)),
      m_clear(new SymbolButton(QStringLiteral("xmark"), 11, QFont::Medium, tr("Clear shortcut"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_pill);
    row->addWidget(m_clear);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_pill, &QAbstractButton::clicked, this, [this] { m_recording ? stop() : start(); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_hotkey.set(std::nullopt);
        updateView();
    });
    updateView();
}

ShortcutRecorder::~ShortcutRecorder()
{
    stop();
}

void ShortcutRecorder::setKeyTranslator(const KeyTranslator *translator)
{
    gTranslator = translator;
}

void ShortcutRecorder::setAccessibleNames(const QString &pill, const QString &clear)
{
    m_pillName = pill;
    m_clear->setAccessibleName(clear);
    updateView();
}

void ShortcutRecorder::sync()
{
    updateView();
}

void ShortcutRecorder::updateView()
{
    const std::optional<Hotkey> hotkey = m_hotkey.get();
    if (m_recording)
        m_pill->setState(RecorderPill::State::recording, {});
    else if (hotkey)
        m_pill->setState(RecorderPill::State::set, hotkey->display(), hotkey->display());
    else
        m_pill->setState(RecorderPill::State::empty, {});
    if (!m_pillName.isEmpty())
        m_pill->setAccessibleName(m_pillName.arg(m_pill->accessibleName()));
    m_clear->setVisible(hotkey && !m_recording);
}

void ShortcutRecorder::start()
{
    if (m_recording)
        return;
    if (gActive && gActive != this)
        gActive->stop();
    gActive = this;
    if (m_store)
        m_store->setHotkeysSuspended(true);
    HotkeyManager::shared().unregisterAll();
    m_recording = true;
    // Ahead of every widget and window: a key typed now must not edit a text field or
    // trigger a menu shortcut.
    qApp->installEventFilter(this);
    m_filterInstalled = true;
    holdKeyboard(true);
    qCDebug(lcRecorder) << "recording; global shortcuts are off";
    updateView();
}

void ShortcutRecorder::stop()
{
    holdKeyboard(false);
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    if (!m_recording)
        return;
    m_recording = false;
    if (gActive == this)
        gActive = nullptr;
    if (m_store) {
        m_store->setHotkeysSuspended(false);
        m_store->applyHotkeys();
    }
    qCDebug(lcRecorder) << "recording ended; global shortcuts registered again";
    updateView();
    // The tooltip shown while recording ("Esc cancels…") no longer applies.
    if (QToolTip::isVisible())
        QToolTip::hideText();
}

void ShortcutRecorder::holdKeyboard(bool grab)
{
    if (!grab) {
        if (m_grabbedWindow) {
            m_grabbedWindow->setKeyboardGrabEnabled(false);
            qCDebug(lcRecorder) << "keyboard released";
        }
        m_grabbedWindow = nullptr;
        return;
    }
    // A combination that another application has claimed goes to that application, not to
    // the focused window. While recording, the whole keyboard is ours, so the press arrives
    // here and the clash shows once the shortcuts are registered again. Every way out of
    // recording passes through stop(), which lets go.
    QWindow *window = this->window()->windowHandle();
    if (!window || !window->isVisible())
        return;
    if (window->setKeyboardGrabEnabled(true)) {
        m_grabbedWindow = window;
        qCDebug(lcRecorder) << "keyboard grabbed for recording";
    } else {
        qCDebug(lcRecorder) << "the keyboard could not be grabbed; a combination another application holds"
                            << "will not reach the recorder";
    }
}

void ShortcutRecorder::handleKey(const KeyEvent &event)
{
    if (!m_recording)
        return;
    const quint16 code = event.keyCode;
    if (code == kDelete || (code == kForwardDelete && !(event.modifierFlags & kCommandKeysMask))) {
        m_hotkey.set(std::nullopt);
        stop();
        return;
    }
    if (code == kEscape) {
        stop();
        return;
    }
    if (const std::optional<Hotkey> hotkey = Hotkey::fromEvent(event)) {
        qCDebug(lcRecorder).noquote() << "recorded" << hotkey->display();
        m_hotkey.set(*hotkey);
        stop();
        return;
    }
    QApplication::beep();
    Q_EMIT keyRefused();
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted: the key is ours, so no menu or window shortcut runs; the press follows.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (KeyTranslator::isModifierKey(*key))
            return true; // the combination is complete only with its key
        const KeyTranslator &translator = gTranslator ? *gTranslator : KeyTranslator::forPlatform();
        if (const std::optional<KeyEvent> translated = translator.translate(*key)) {
            handleKey(*translated);
        } else {
            // A key Ostrel cannot name could never be registered.
            qCDebug(lcRecorder) << "refused an unknown key" << key->key() << key->nativeScanCode();
            QApplication::beep();
            Q_EMIT keyRefused();
        }
        return true;
    }
    case QEvent::ApplicationDeactivate:
        // The user went to another application: the keyboard must follow them there.
        if (watched == qApp) {
            qCDebug(lcRecorder) << "another application became active; recording ends";
            stop();
        }
        return QWidget::eventFilter(watched, event);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    // Closing the editor or leaving the group ends the recording and restores the shortcuts.
    if (!event->spontaneous())
        stop();
    QWidget::hideEvent(event);
}
