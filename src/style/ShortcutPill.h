#pragma once

#include <QWidget>

/// A shortcut shown as a capsule: solid ink with accent text when active, an ink outline
/// with ink text when not.
class ShortcutPill : public QWidget
{
    Q_OBJECT
public:
    ShortcutPill(const QString &text, bool active, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    bool active() const { return m_active; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_active;
};
