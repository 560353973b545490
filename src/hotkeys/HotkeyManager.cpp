#include "hotkeys/HotkeyManager.h"

#include "platform/GlobalKeyService.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcHotkeys, "ostrel.hotkeys", QtWarningMsg)

HotkeyManager &HotkeyManager::shared()
{
    static HotkeyManager *instance = new HotkeyManager; // lives as long as the process
    return *instance;
}

HotkeyManager::HotkeyManager(QObject *parent)
    : QObject(parent)
{
}

void HotkeyManager::setService(GlobalKeyService *service)
{
    if (m_service == service)
        return;
    unregisterAll();
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (m_service) {
        connect(m_service, &GlobalKeyService::pressed, this, &HotkeyManager::onPressed, Qt::DirectConnection);
        connect(m_service, &GlobalKeyService::registrationFailed, this, &HotkeyManager::onServiceFailure);
    }
}

QSet<HotkeyTarget> HotkeyManager::registerHotkeys(const QList<Entry> &entries, Callback onFire)
{
    unregisterAll();
    m_onFire = std::move(onFire);
    m_failureReasons.clear();

    QSet<HotkeyTarget> failures;
    QSet<Hotkey> registered;
    quint32 nextID = 1;
    for (const auto &[target, hotkey] : entries) {
        if (registered.contains(hotkey)) {
            failures.insert(target);
            m_failureReasons.insert(target, QStringLiteral("used by an earlier shortcut of Ostrel"));
            continue;
        }
        GlobalKeyService::Result result{GlobalKeyService::Status::Failed,
                                        QStringLiteral("no global-shortcut service in this session")};
        if (m_service)
            result = m_service->registerKey(nextID, hotkey.keyCode, hotkey.modifiers);
        if (result.status == GlobalKeyService::Status::Failed) {
            failures.insert(target);
            m_failureReasons.insert(target, result.reason);
            qCDebug(lcHotkeys) << "could not register" << hotkey.display() << "for" << actionName(target.action)
                               << "of" << target.group.toString(QUuid::WithoutBraces) << ":" << result.reason;
            continue;
        }
        m_refs.append(nextID);
        m_targetForID.insert(nextID, target);
        registered.insert(hotkey);
        qCDebug(lcHotkeys) << "registered" << nextID << hotkey.display() << "for" << actionName(target.action)
                           << "of" << target.group.toString(QUuid::WithoutBraces);
        ++nextID;
    }
    return failures;
}

void HotkeyManager::unregisterAll()
{
    if (m_service)
        for (quint32 id : std::as_const(m_refs))
            m_service->unregisterKey(id);
    m_refs.clear();
    m_targetForID.clear();
}

std::optional<HotkeyTarget> HotkeyManager::target(quint32 id) const
{
    if (auto it = m_targetForID.constFind(id); it != m_targetForID.cend())
        return *it;
    return std::nullopt;
}

void HotkeyManager::onPressed(quint32 id)
{
    // Presses arrive inside native event processing; the work runs later on the main loop.
    QMetaObject::invokeMethod(this, [this, id] { dispatch(id); }, Qt::QueuedConnection);
}

void HotkeyManager::dispatch(quint32 id)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "Tavrin/HotkeyManager", "hotkey job off the main thread");
    const auto target = this->target(id);
    if (!target || !m_onFire) {
        qCDebug(lcHotkeys) << "press of" << id << "matches no registration";
        return;
    }
    m_onFire(*target);
}

void HotkeyManager::onServiceFailure(quint32 id, const QString &reason)
{
    const auto target = this->target(id);
    if (!target)
        return;
    m_refs.removeAll(id);
    m_targetForID.remove(id);
    m_failureReasons.insert(*target, reason);
    qCDebug(lcHotkeys) << "registration" << id << "refused late:" << reason;
    Q_EMIT registrationFailed(*target, reason);
}
