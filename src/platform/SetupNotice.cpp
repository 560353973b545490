/*
 * Holds one notice at a time and keeps the ids of dismissed ones in the settings, so that set()
 * can hide a notice dismissed in an earlier run.
 */
#include "platform/SetupNotice.h"

#include "model/AppPaths.h"

#include <QSettings>

namespace {
const QString kDismissedKey = QStringLiteral("dismissedSetupNotices");
} // namespace

SetupNotice &SetupNotice::shared()
{
    static SetupNotice notice;
    return notice;
}

QString SetupNotice::text() const
{
    return m_dismissed ? QString() : m_text;
}

void SetupNotice::set(const QString &id, const QString &text)
{
    m_id = id;
    m_text = text;
    // A notice with an empty id is never looked up or stored, so its dismissal lasts only until
    // the next set().
    m_dismissed = !id.isEmpty() && AppPaths::openSettings()->value(kDismissedKey).toStringList().contains(id);
    Q_EMIT changed();
}

void SetupNotice::dismiss()
{
    // Also keeps an id from being appended twice.
    if (m_dismissed || m_text.isEmpty())
        return;
    m_dismissed = true;
    if (!m_id.isEmpty()) {
        const auto settings = AppPaths::openSettings();
        QStringList dismissed = settings->value(kDismissedKey).toStringList();
        dismissed.append(m_id);
        settings->setValue(kDismissedKey, dismissed);
        settings->sync();
    }
    Q_EMIT changed();
}
