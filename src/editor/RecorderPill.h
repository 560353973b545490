#pragma once

#include <QAbstractButton>

/// The recorder's capsule: outlined "Record shortcut", the shortcut in an ink pill, or the
/// accent "Press shortcut…" while recording. The whole capsule takes clicks.
class RecorderPill : public QAbstractButton
{
    Q_OBJECT
public:
    enum class State { empty, set, recording };

    explicit RecorderPill(QWidget *parent = nullptr);

    /// `shortcut` is the symbols shown in the set state, `spelledOut` the same shortcut as
    /// Linux desktops write it, for the tooltip and screen readers.
    void setState(State state, const QString &shortcut = {}, const QString &spelledOut = {});
    State state() const { return m_state; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    State m_state = State::empty;
};
