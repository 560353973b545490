#include "panel/StatusPanelController.h"

#include "control/Workspace.h"
#include "panel/MenuPanel.h"
#include "panel/PanelPlacement.h"
#include "panel/StatusPanel.h"
#include "platform/PanelWindowHints.h"
#include "style/IdleMemory.h"
#include "style/MenuBarIcon.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPixmap>
#include <QLoggingCategory>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

Q_LOGGING_CATEGORY(lcStatusPanel, "ostrel.panel", QtWarningMsg)

namespace {
constexpr int kSettleMs = 500;
} // namespace

StatusPanelController::StatusPanelController(GroupStore *store, RunningApps *running, const QStringList &arguments,
                                             QObject *parent)
    : QObject(parent), m_store(store), m_running(running), m_keepOpen(arguments.contains(QStringLiteral("--keep-open")))
{
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(kReleaseDelayMs);
    connect(m_releaseTimer, &QTimer::timeout, this, &StatusPanelController::release);
    // The panel's widgets are made on first use: fonts, symbols and icons would otherwise
    // stay resident all day for a panel that is opened now and then.
    // A tray that appears later still gets the icon; the offscreen platform has none at all.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        m_tray = new QSystemTrayIcon(MenuBarIcon::image(), this);
        m_tray->setToolTip(QStringLiteral("Ostrel"));
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The left button toggles; a double click is two clicks. The right button opens
            // the tray menu, which Qt shows itself (and a StatusNotifier host draws).
            if (reason == QSystemTrayIcon::Context) {
                close();
                return;
            }
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                m_clickTimer.start();
                m_fromClick = true;
                togglePanel();
            }
        });
        m_tray->show();
        qCInfo(lcStatusPanel) << "tray icon shown; system tray available:" << QSystemTrayIcon::isSystemTrayAvailable();
        // The pointer reaching an XEmbed icon is the hint to make the panel: the click
        // that follows then only shows it. (A StatusNotifier icon has no widget to watch.)
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto icon = std::find_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return w->inherits("QSystemTrayIconSys"); });
        if (icon != windows.cend())
            m_trayWidget = *icon;
        watchTrayIcon();
    }
}

void StatusPanelController::watchTrayIcon()
{
    if (!m_trayWidget || m_watchingTrayIcon)
        return;
    m_trayWidget->installEventFilter(this);
    m_watchingTrayIcon = true;
}

void StatusPanelController::prepare()
{
    if (m_trayWidget && m_watchingTrayIcon) {
        m_trayWidget->removeEventFilter(this);
        m_watchingTrayIcon = false;
    }
    if (m_panel)
        return;
    qCDebug(lcStatusPanel) << "pointer on the icon: making the panel";
    ensurePanel();
    // Drawn once off screen, so that icons, symbols and glyphs are loaded before the click.
    m_panel->winId();
    fitToContent();
    QPixmap scratch(m_menu->size() * m_panel->devicePixelRatioF());
    scratch.setDevicePixelRatio(m_panel->devicePixelRatioF());
    m_menu->render(&scratch);
}

StatusPanelController::~StatusPanelController()
{
    removeClosingRules();
    delete m_panel;
}

bool StatusPanelController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

StatusPanel *StatusPanelController::panel()
{
    ensurePanel();
    return m_panel;
}

MenuPanel *StatusPanelController::menuPanel()
{
    ensurePanel();
    return m_menu;
}

void StatusPanelController::setNameNewGroup(std::function<void(const QUuid &)> nameNewGroup)
{
    m_nameNewGroup = std::move(nameNewGroup);
    if (m_menu)
        m_menu->setNameNewGroup(m_nameNewGroup);
}

void StatusPanelController::setOpenEditor(std::function<void(std::optional<QUuid>)> openEditor)
{
    m_openEditor = std::move(openEditor);
    if (m_menu)
        m_menu->setOpenEditor(m_openEditor);
}

void StatusPanelController::setReleaseDelay(int ms)
{
    m_releaseTimer->setInterval(ms);
}

void StatusPanelController::release()
{
    if (!m_panel || m_panel->isVisible())
        return;
    // A menu of the panel runs its own event loop: the panel goes once it has ended.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
        m_releaseTimer->start();
        return;
    }
    qCInfo(lcStatusPanel) << "panel closed: releasing it";
    StatusPanel *panel = m_panel;
    m_panel = nullptr;
    m_menu = nullptr; // the panel's child
    m_anchor.reset();
    connect(panel, &QObject::destroyed, this, [this] {
        IdleMemory::release();
        qCInfo(lcStatusPanel) << "panel released";
        Q_EMIT released();
    }, Qt::QueuedConnection);
    panel->deleteLater();
    // The pointer on the icon makes it again before the click, as at start.
    watchTrayIcon();
}

void StatusPanelController::ensurePanel()
{
    if (m_panel)
        return;
    m_menu = new MenuPanel(m_store, m_running);
    m_menu->setOpenEditor(m_openEditor);
    m_menu->setNameNewGroup(m_nameNewGroup);
    m_panel = new StatusPanel;
    m_panel->setContent(m_menu);
    connect(m_panel, &StatusPanel::contentLayoutChanged, this, &StatusPanelController::scheduleFit);
    m_menu->installEventFilter(this);
}

void StatusPanelController::showMissingApps(const QString &group, const QStringList &apps)
{
    if (apps.isEmpty())
        return;
    const QString title = group.isEmpty() ? tr("Ostrel could not start an app")
                                          : tr("Ostrel could not open all of “%1”").arg(group);
    const QString list = apps.size() == 1 ? apps.first()
                                          : QStringList(apps.mid(0, apps.size() - 1)).join(QLatin1String(", "))
                                                + tr(" and ") + apps.last();
    const QString body = apps.size() == 1 ? tr("%1 is no longer installed.").arg(list)
                                          : tr("%1 are no longer installed.").arg(list);
    m_lastNotice = title + QLatin1Char('\n') + body;
    qCInfo(lcStatusPanel).noquote() << "notice:" << title << "/" << body;
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, body, QSystemTrayIcon::Warning, 10000);
}

void StatusPanelController::showLaunchFailure(const QString &group, const QString &app, const QString &reason)
{
    const QString title = group.isEmpty() ? tr("Ostrel could not start an app")
                                          : tr("Ostrel could not open all of “%1”").arg(group);
    const QString body = tr("%1 could not start: %2").arg(app, reason);
    m_lastNotice = title + QLatin1Char('\n') + body;
    qCInfo(lcStatusPanel).noquote() << "notice:" << title << "/" << body;
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, body, QSystemTrayIcon::Warning, 10000);
}

void StatusPanelController::setTrayMenu(QMenu *menu)
{
    if (m_tray)
        m_tray->setContextMenu(menu);
}

void StatusPanelController::togglePanel()
{
    if (isPanelVisible())
        close();
    else
        show();
}

void StatusPanelController::show()
{
    m_releaseTimer->stop();
    ensurePanel();
    ++m_showCount;
    m_panelHadFocus = m_panel->isActiveWindow();
    fitToContent();
    m_panel->winId(); // the native window must exist to carry the hints
    PanelWindowHints::prepareForShow(m_panel->windowHandle());
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // A Wayland client cannot place its windows: the compositor puts the panel under the pointer.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        if (WorkspaceService *ws = Workspace::service(); !ws || !ws->placeOwnWindow(m_panel->windowTitle(), m_panel->size()))
            qCDebug(lcStatusPanel) << "the compositor cannot place the panel; it goes where it puts it";
    // The first real layout of the content may differ from the measure before showing.
    scheduleFit();
    if (!m_keepOpen)
        installClosingRules();
}

void StatusPanelController::close()
{
    if (!isPanelVisible())
        return;
    m_panel->hide();
    removeClosingRules();
    m_fromClick = false;
    m_releaseTimer->start();
}

void StatusPanelController::installClosingRules()
{
    if (m_rulesInstalled)
        return;
    m_rulesInstalled = true;
    // Escape: our own key presses pass here first.
    qApp->installEventFilter(this);
    // A press in another application takes the focus from ours.
    m_ruleConnections << connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only once the panel had the focus: Qt reports a focus loss from before the panel
        // was shown up to 400 ms late, which would close a panel reopened quickly.
        if (state != Qt::ApplicationActive && m_panelHadFocus) {
            qCDebug(lcStatusPanel) << "focus went to another application";
            close();
        }
    });
    if (WorkspaceService *ws = Workspace::service())
        m_ruleConnections << connect(ws, &WorkspaceService::didActivateApplication, this,
                                     &StatusPanelController::otherApplicationActivated);
}

void StatusPanelController::removeClosingRules()
{
    if (!m_rulesInstalled)
        return;
    m_rulesInstalled = false;
    qApp->removeEventFilter(this);
    for (const QMetaObject::Connection &c : std::as_const(m_ruleConnections))
        disconnect(c);
    m_ruleConnections.clear();
}

void StatusPanelController::otherApplicationActivated(const RunningApplication &app)
{
    if (app.processIdentifier == QCoreApplication::applicationPid())
        return;
    qCDebug(lcStatusPanel) << "another application became active:" << app.bundleIdentifier << app.processIdentifier;
    if (!m_panelHadFocus) {
        // Before the panel has had the focus this may be the window manager handing it back
        // after the panel was last hidden; only a panel that then still lacks it closes.
        QTimer::singleShot(kSettleMs, this, [this, shown = m_showCount] {
            if (shown == m_showCount && isPanelVisible() && !m_panelHadFocus)
                close();
        });
        return;
    }
    close();
}

bool StatusPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trayWidget && m_watchingTrayIcon && event->type() == QEvent::Enter)
        QTimer::singleShot(0, this, &StatusPanelController::prepare);
    if (event->type() == QEvent::KeyPress && m_rulesInstalled) {
        auto *key = static_cast<QKeyEvent *>(event);
        // With a menu of the panel open, Escape is the menu's: it closes only the menu.
        if (key->key() == Qt::Key_Escape && isPanelVisible() && !QApplication::activePopupWidget()) {
            close();
            return true;
        }
    }
    if (m_panel && watched == m_panel && event->type() == QEvent::WindowActivate)
        m_panelHadFocus = true;
    if (m_menu && watched == m_menu && event->type() == QEvent::Paint && m_clickTimer.isValid() && isPanelVisible()) {
        qCInfo(lcStatusPanel) << "panel painted" << m_clickTimer.nsecsElapsed() / 1000 << "us after the click";
        m_clickTimer.invalidate();
    }
    return QObject::eventFilter(watched, event);
}

void StatusPanelController::scheduleFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_fitQueued = false;
        if (isPanelVisible())
            fitToContent();
    }, Qt::QueuedConnection);
}

std::optional<QRect> StatusPanelController::currentAnchor() const
{
    // The icon's geometry is only known once a tray embedded it; before that Qt reports the
    // unembedded window at the origin. A click proves where the icon is: the pointer.
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const bool iconKnown = icon.isValid() && !icon.isEmpty();
    if (m_fromClick)
        return iconKnown && icon.contains(QCursor::pos()) ? icon : QRect(QCursor::pos(), QSize(1, 1));
    if (iconKnown && icon.topLeft() != QPoint(0, 0))
        return icon;
    return std::nullopt;
}

void StatusPanelController::fitToContent()
{
    const QSize size(MenuPanel::kWidth, m_menu->idealHeight());
    if (size.width() <= 0 || size.height() <= 0)
        return;

    // Placed against the anchor taken when the panel opened: content that grows or shrinks
    // later must not move it after the pointer.
    // (A panel shown before the tray embedded the icon takes the icon once it is known.)
    if (!isPanelVisible() || !m_anchor)
        m_anchor = currentAnchor();
    const std::optional<QRect> anchor = m_anchor;
    const QScreen *screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;

    const QPoint topLeft = PanelPlacement::topLeft(anchor, size, available);
    m_panel->setContentGeometry(QRect(topLeft, size));
    qCDebug(lcStatusPanel) << "panel at" << QRect(topLeft, size) << "anchor" << (anchor ? *anchor : QRect());
}
