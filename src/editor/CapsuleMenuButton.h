#pragma once

#include <QAbstractButton>

class QMenu;

/// The profile menu's label: a title, two spaces and a small "chevron.down", in a capsule
/// outlined in ink. A click opens its menu below it.
class CapsuleMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CapsuleMenuButton(const QString &title, QWidget *parent = nullptr);

    /// Not owned; shown on click.
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_menu = nullptr;
};
