/*
 * Registers a list of key combinations with a replaceable service and runs one callback when a
 * press arrives. A registration pass hands out numeric ids and maps them to targets; the service
 * reports presses, late refusals and late grants by id, and those are looked up in the same map.
 * Presses take a detour through the event queue before the callback runs, while refusals and
 * grants update the waiting set and are announced by signals.
 */
#include "hotkeys/HotkeyManager.h"

#include "platform/GlobalKeyService.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <ctime>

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

// Registrations are not carried over: after a change of service nothing is registered until
// registerHotkeys() is called again. Setting the current service again changes nothing.
void HotkeyManager::setService(GlobalKeyService *service)
{
    if (m_service == service)
        return;
    // Must come before m_service changes, since the ids have to be released with the service that
    // holds them.
    unregisterAll();
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    if (m_service) {
        // Direct, so that onPressed() can log the time while the press is being delivered; the
        // real work is queued from there.
        connect(m_service, &GlobalKeyService::pressed, this, &HotkeyManager::onPressed, Qt::DirectConnection);
        connect(m_service, &GlobalKeyService::registrationFailed, this, &HotkeyManager::onServiceFailure);
        connect(m_service, &GlobalKeyService::registrationGranted, this, &HotkeyManager::onServiceGrant);
    }
}

QSet<HotkeyTarget> HotkeyManager::registerHotkeys(const QList<Entry> &entries, Callback onFire)
{
    unregisterAll();
    m_onFire = std::move(onFire);
    m_failureReasons.clear();
    m_holders.clear();
    m_waiting.clear();

    QSet<HotkeyTarget> failures;
    // By key code and modifiers: the key text names the key for people and differs between
    // layouts, but one physical combination can only fire one action.
    QHash<std::pair<quint32, quint32>, HotkeyTarget> holderOf;
    quint32 nextID = 1;
    const auto fail = [&](const HotkeyTarget &target, const Hotkey &hotkey, const QString &reason) {
        failures.insert(target);
        m_failureReasons.insert(target, reason);
        qCDebug(lcHotkeys).noquote() << "could not register" << hotkey.display() << "for" << actionName(target.action)
                                     << "of" << target.group.toString(QUuid::WithoutBraces) << ":" << reason;
    };
    for (const auto &[target, hotkey] : entries) {
        if (const QString problem = hotkey.registrationProblem(); !problem.isEmpty()) {
            fail(target, hotkey, problem);
            continue;
        }
        const std::pair combination{hotkey.keyCode, hotkey.modifiers};
        // Only accepted or pending entries are in holderOf. If A and B both ask for key code 18
        // with modifiers 0x900, A gets the id and B fails with A as its holder; had the service
        // refused A, B would be offered in its turn.
        if (auto it = holderOf.constFind(combination); it != holderOf.cend()) {
            m_holders.insert(target, *it);
            fail(target, hotkey,
                 QStringLiteral("used by %1 shortcut of group %2")
                     .arg(QLatin1String(actionName(it->action)), it->group.toString(QUuid::WithoutBraces)));
            continue;
        }
        // This result stands when there is no service, so each entry that gets this far fails with
        // this reason.
        GlobalKeyService::Result result{GlobalKeyService::Status::Failed,
                                        QStringLiteral("no global-shortcut service in this session")};
        if (m_service)
            result = m_service->registerKey(nextID, hotkey.keyCode, hotkey.modifiers);
        if (result.status == GlobalKeyService::Status::Failed) {
            fail(target, hotkey, result.reason);
            continue;
        }
        // A pending entry still takes its id and its combination, so that a later answer finds its
        // target and a later duplicate is turned down.
        if (result.status == GlobalKeyService::Status::Pending)
            m_waiting.insert(target);
        m_refs.append(nextID);
        m_targetForID.insert(nextID, target);
        holderOf.insert(combination, target);
        qCDebug(lcHotkeys) << "registered" << nextID << hotkey.display() << "for" << actionName(target.action)
                           << "of" << target.group.toString(QUuid::WithoutBraces);
        // Reached only on success or pending; a refused id is used again for the next entry.
        ++nextID;
    }
    return failures;
}

// Failure reasons, holders, the waiting set and the callback stay as the last pass left them;
// registerHotkeys() resets those itself.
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

namespace {
double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
} // namespace

void HotkeyManager::onPressed(quint32 id)
{
    // On CLOCK_MONOTONIC, as the bench's presses are: the desktop's own share of a press.
    if (lcHotkeys().isDebugEnabled())
        qCDebug(lcHotkeys).noquote() << "press of" << id << "heard at" << QString::number(monotonicMs(), 'f', 3) << "ms";
    // Presses arrive inside native event processing; the work runs later on the main loop.
    QMetaObject::invokeMethod(this, [this, id] { dispatch(id); }, Qt::QueuedConnection);
}

void HotkeyManager::dispatch(quint32 id)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "Tavrin/HotkeyManager", "hotkey job off the main thread");
    const auto target = this->target(id);
    // A press still queued when its registration was released finds no target and is dropped here.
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
    // Taken out of the waiting set before either signal, so that listeners already see the new
    // state.
    const bool wasWaiting = m_waiting.remove(*target);
    Q_EMIT registrationFailed(*target, reason);
    if (wasWaiting)
        Q_EMIT waitingChanged();
}

void HotkeyManager::onServiceGrant(quint32 id)
{
    const auto target = this->target(id);
    // A grant for an unknown id, or for a target that was not waiting, emits nothing.
    if (!target || !m_waiting.remove(*target))
        return;
    qCDebug(lcHotkeys) << "registration" << id << "granted";
    Q_EMIT waitingChanged();
}
