#pragma once

#include <QWidget>

struct Hotkey;

/// A shortcut shown as a capsule: solid ink with accent text when active, an ink outline
/// with ink text when not.
class ShortcutPill : public QWidget
{
    Q_OBJECT
public:
    ShortcutPill(const QString &text, bool active, QWidget *parent = nullptr);
    /// Shows the symbols of Hotkey::display(); the tooltip and the accessible name spell the
    /// shortcut as Linux desktops do ("Ctrl+Alt+Super+K").
    ShortcutPill(const Hotkey &hotkey, bool active, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    bool active() const { return m_active; }
    /// A shortcut that could not be registered: drawn dashed and struck through in the
    /// danger colour, and said to be not working.
    void setFailed(bool failed);
    bool failed() const { return m_failed; }
    /// A shortcut the desktop has not granted yet (its dialog asks the user): drawn with a
    /// dotted muted outline, and said to be waiting.
    void setWaiting(bool waiting);
    bool waiting() const { return m_waiting; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Adds `note` to the tooltip and the accessible name, or takes it off again.
    void showNote(const QString &note, bool shown);
    QString m_text;
    bool m_active;
    bool m_failed = false;
    bool m_waiting = false;
};
