#pragma once

#include "control/RunningApps.h"

#include <QWidget>

/// A 6-point mark under an app: none when it does not run, an ink ring when hidden, an ink
/// dot when shown. Both marks are full ink, so each stands out from its ground at 3:1 or more.
class RunningDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 6;
    explicit RunningDot(RunningApps::State state, QWidget *parent = nullptr);
    RunningApps::State state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RunningApps::State m_state;
};
