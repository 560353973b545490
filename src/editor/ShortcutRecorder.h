#pragma once

#include "editor/Binding.h"
#include "hotkeys/Hotkey.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

class GroupStore;
class KeyTranslator;
class RecorderPill;
class SymbolButton;

/// The pill at the end of a shortcut row: shows a group's shortcut, records a new one on a
/// click and the next key combination, clears it with its "xmark" or from the keyboard.
/// While it records, the group shortcuts are unregistered, so that a combination that is some
/// group's shortcut arrives here as a key press; stopping registers them all again.
class ShortcutRecorder : public QWidget
{
    Q_OBJECT
public:
    ShortcutRecorder(Binding<std::optional<Hotkey>> hotkey, GroupStore *store, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    /// True while recording holds the keyboard grab of its window.
    bool holdsKeyboard() const { return m_grabbedWindow; }
    /// Re-reads the shortcut from the binding.
    void sync();

    void start();
    void stop();

    /// A key press while recording, as the key table decides: clear, cancel, record or refuse.
    void handleKey(const KeyEvent &event);

    /// Replaces the platform's key translator (tests). Not owned; nullptr restores it.
    static void setKeyTranslator(const KeyTranslator *translator);

    /// Names for screen readers where several recorders show: the pill's, with %1 for what
    /// it shows, and the clear button's.
    void setAccessibleNames(const QString &pill, const QString &clear);

    RecorderPill *pill() const { return m_pill; }
    SymbolButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    /// A key was refused while recording; the desktop's alert has sounded.
    void keyRefused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateView();
    void holdKeyboard(bool grab);

    Binding<std::optional<Hotkey>> m_hotkey;
    QPointer<GroupStore> m_store;
    RecorderPill *m_pill;
    SymbolButton *m_clear;
    QString m_pillName; ///< with %1 for the pill's own name
    bool m_recording = false;
    bool m_filterInstalled = false;
    QPointer<QWindow> m_grabbedWindow; ///< holds the keyboard grab while recording
};
