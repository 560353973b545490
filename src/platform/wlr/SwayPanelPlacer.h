#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <QString>

#include <memory>
#include <optional>

class SwayClient;

/// The panel on Sway: Sway floats it (a utility window) but centres it on the output, again at
/// every resize, and keeps it on one workspace, whatever Qt asks. Once Sway shows it, Ostrel's
/// own window (its pid, its title) is made sticky and moved to the pointer through Sway's IPC,
/// and put back there after each resize.
class SwayPanelPlacer : public QObject
{
    Q_OBJECT
public:
    /// The placer of this session, or nullptr outside Sway (no $SWAYSOCK, or it does not answer).
    static SwayPanelPlacer *instance();
    ~SwayPanelPlacer() override;

    /// The next time `window` (Ostrel's, by its title) shows, it is placed; while it shows it
    /// keeps its place when it resizes.
    void placeNext(QWindow *window);

    /// The commands that place the window with con id `conId`.
    static QString placement(qint64 conId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SwayPanelPlacer(std::unique_ptr<SwayClient> sway);
    void viewsChanged();

    std::unique_ptr<SwayClient> m_sway;
    QPointer<QWindow> m_window;
    QString m_expected; ///< the title awaited, empty when none
    QList<qint64> m_shownBefore; ///< Ostrel's windows Sway showed when the panel was asked for
    qint64 m_placed = 0;         ///< the con placed, while it shows
    QPoint m_mappedAt;              ///< where Sway first showed it, before the move
    std::optional<QPoint> m_corner; ///< where the move put it, once the tree shows that
};
