#pragma once

#include "control/RunningApps.h"

#include <QWidget>

/// A 4-point dot under an app: none when it does not run, faint when hidden, ink when shown.
class RunningDot : public QWidget
{
    Q_OBJECT
public:
    explicit RunningDot(RunningApps::State state, QWidget *parent = nullptr);
    RunningApps::State state() const { return m_state; }
    /// The dot's opacity for `state`: 0, 0.35 or 1.
    static qreal opacityFor(RunningApps::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RunningApps::State m_state;
};
