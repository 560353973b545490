#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SwayClient;

/// The panel on Sway: Sway floats it (a utility window) but centres it on the output and keeps
/// it on one workspace, whatever Qt asks. Once Sway shows it, Ostrel's own window (its pid,
/// its title) is made sticky and moved to the pointer through Sway's IPC.
class SwayPanelPlacer : public QObject
{
    Q_OBJECT
public:
    /// The placer of this session, or nullptr outside Sway (no $SWAYSOCK, or it does not answer).
    static SwayPanelPlacer *instance();
    ~SwayPanelPlacer() override;

    /// The next time a window of Ostrel's titled `title` shows, it is placed.
    void placeNext(const QString &title);

    /// The commands that place the window with con id `conId`.
    static QString placement(qint64 conId);

private:
    explicit SwayPanelPlacer(std::unique_ptr<SwayClient> sway);
    void viewsChanged();

    std::unique_ptr<SwayClient> m_sway;
    QString m_expected; ///< the title awaited, empty when none
    QList<qint64> m_shownBefore; ///< Ostrel's windows Sway showed when the panel was asked for
};
