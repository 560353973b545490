#pragma once

#include <QObject>
#include <QString>

/// What the user must do once for Ostrel to work fully on this desktop (on GNOME: enable
/// Ostrel's Shell extension), said in the panel and the editor until the user dismisses it.
/// A dismissed notice stays dismissed across starts; another one is shown anew.
class SetupNotice : public QObject
{
    Q_OBJECT
public:
    static SetupNotice &shared();

    /** The text to show now; empty when there is nothing to do or the user dismissed it. */
    QString text() const;
    /** Sets the notice of this session, named by `id` (what its dismissal is kept under). */
    void set(const QString &id, const QString &text);
    /** The user has read it: hidden now and at later starts. */
    void dismiss();

Q_SIGNALS:
    void changed();

private:
    using QObject::QObject;
    QString m_id;
    QString m_text;
    bool m_dismissed = false;
};
