#include "panel/StatusPanelController.h"

#include "control/Workspace.h"
#include "panel/MenuPanel.h"
#include "panel/PanelPlacement.h"
#include "panel/StatusPanel.h"
#include "platform/linux/PanelWindowHints.h"
#include "style/IdleMemory.h"
#include "style/MenuBarIcon.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QLoggingCategory>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QImage>
#include <QTimer>
#include <QWindow>

#include <utility>

Q_LOGGING_CATEGORY(lcStatusPanel, "ostrel.panel", QtWarningMsg)

namespace {
constexpr int kSettleMs = 500;
constexpr int kStaleFocusLossMs = 1000;
// The tray paints its ground and our icon a moment after it embedded it.
constexpr int kTraySampleDelayMs = 400;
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
        if (QSystemTrayIcon::isSystemTrayAvailable())
            qCInfo(lcStatusPanel) << "tray icon shown; system tray available: true";
        else
            qCWarning(lcStatusPanel) << "no system tray in this session (yet): Ostrel's icon shows once one appears; "
                                        "meanwhile `ostrel show-panel`, or starting `ostrel` again, shows the panel";
        // The pointer reaching an XEmbed icon is the hint to make the panel: the click
        // that follows then only shows it. (A StatusNotifier icon has no widget to watch.)
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto icon = std::find_if(windows.cbegin(), windows.cend(), [](QWidget *w) { return w->inherits("QSystemTrayIconSys"); });
        if (icon != windows.cend()) {
            m_trayWidget = *icon;
            m_trayWidget->installEventFilter(this);
        }
        watchTrayIcon();
    }
}

// An XEmbed tray need not follow the desktop's scheme (a dark panel on a light desktop):
// its ground at the icon's corners, which the mark leaves bare, decides the ink.
void StatusPanelController::seeTray()
{
    if (!m_trayWidget || !m_trayWidget->isVisible() || !m_tray)
        return;
    QScreen *screen = m_trayWidget->screen();
    if (!screen)
        return;
    const QPoint at = m_trayWidget->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    const QImage shot = screen->grabWindow(0, at.x(), at.y(), m_trayWidget->width(), m_trayWidget->height()).toImage();
    if (shot.width() < 2 || shot.height() < 2)
        return;
    const int right = shot.width() - 1, bottom = shot.height() - 1;
    const QList<QColor> ground = {shot.pixelColor(0, 0), shot.pixelColor(right, 0), shot.pixelColor(0, bottom),
                                  shot.pixelColor(right, bottom)};
    const Theme::Scheme scheme = MenuBarIcon::schemeOfTray(ground);
    qCDebug(lcStatusPanel) << "looked at the tray under the icon";
    if (MenuBarIcon::trayScheme() == scheme)
        return;
    qCInfo(lcStatusPanel) << "the tray is" << (scheme == Theme::Scheme::dark ? "dark" : "light") << "at the icon:" << ground;
    MenuBarIcon::setTrayScheme(scheme);
    m_tray->setIcon(MenuBarIcon::image());
    if (m_trayWidget)
        m_trayWidget->update();
}

void StatusPanelController::watchTrayIcon()
{
    m_watchingTrayIcon = m_trayWidget != nullptr;
}

void StatusPanelController::prepare()
{
    m_watchingTrayIcon = false;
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
    if (!m_tray)
        return;
    m_tray->setContextMenu(menu);
    m_trayMenu = menu;
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        m_trayMenuShown.start();
        m_trayMenuKept = false;
    });
}

void StatusPanelController::togglePanel()
{
    if (isPanelVisible())
        close();
    else
        show();
}

void StatusPanelController::iconClicked()
{
    if (isPanelVisible()) {
        close();
        return;
    }
    // The press that took the focus from the open panel closed it a moment ago: that click
    // meant "close", not "open again".
    if (m_closedAt.isValid() && m_closedAt.elapsed() < kSameClickMs)
        return;
    m_clickTimer.start();
    m_fromClick = true;
    show();
}

void StatusPanelController::showIfNoTrayAfter(int waitMs, std::function<bool()> standIn)
{
    if (!m_tray)
        return; // no windows at all (offscreen)
    // A tray host may register a moment after a login's first programs start.
    QTimer::singleShot(waitMs, this, [this, standIn = std::move(standIn)] {
        if (QSystemTrayIcon::isSystemTrayAvailable() || isPanelVisible())
            return;
        // The editor already open (asked for meanwhile) shows that Ostrel is there.
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.cbegin(), windows.cend(), [this](QWidget *w) {
                return w->isVisible() && w != m_panel && !w->inherits("QSystemTrayIconSys") && !(w->windowFlags() & Qt::Popup);
            })) {
            qCWarning(lcStatusPanel) << "no tray shows Ostrel's icon in this session; the editor is open";
            return;
        }
        if (standIn && standIn()) {
            qCInfo(lcStatusPanel) << "no tray, but GNOME Shell's top bar shows Ostrel's icon";
            return;
        }
        qCWarning(lcStatusPanel) << "no tray shows Ostrel's icon in this session: showing the panel now; "
                                    "`ostrel show-panel` (for example on a keyboard shortcut) shows it again";
        show();
    });
}

void StatusPanelController::show()
{
    m_releaseTimer->stop();
    ensurePanel();
    ++m_showCount;
    m_shownAt.start();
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
    m_closedAt.start();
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
        if (state == Qt::ApplicationActive || !m_panelHadFocus || !isPanelVisible())
            return;
        // A menu's keyboard grab ending while the panel takes the focus reaches Qt as a
        // focus loss; where the server can be asked, the panel that still holds it stays.
        const std::optional<bool> holds = PanelWindowHints::hasInputFocus(m_panel->windowHandle());
        if (holds.value_or(false)) {
            qCDebug(lcStatusPanel) << "Qt reported a focus loss, but the panel holds the keyboard";
            return;
        }
        // Just shown, the window manager may still be handing the focus over: asked again.
        if (holds && m_shownAt.isValid() && m_shownAt.elapsed() < kSettleMs) {
            QTimer::singleShot(kSettleMs, this, [this, shown = m_showCount] {
                if (shown == m_showCount && isPanelVisible()
                    && !PanelWindowHints::hasInputFocus(m_panel->windowHandle()).value_or(false)) {
                    qCDebug(lcStatusPanel) << "focus went to another application as the panel opened";
                    close();
                }
            });
            return;
        }
        qCDebug(lcStatusPanel) << "focus went to another application";
        close();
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
    // Where the tray puts the icon tells what the icon is drawn on.
    if (watched == m_trayWidget && (event->type() == QEvent::Show || event->type() == QEvent::Move))
        QTimer::singleShot(kTraySampleDelayMs, this, &StatusPanelController::seeTray);
    if (watched == m_trayWidget && m_watchingTrayIcon && event->type() == QEvent::Enter)
        QTimer::singleShot(0, this, &StatusPanelController::prepare);
    // Qt's XEmbed icon opens its menu on a press, but a press that Qt takes for the second of
    // a double click arrives only as a double click, which the icon handles for the left
    // button alone: a right click soon after the last one opened no menu.
    if (watched == m_trayWidget && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && m_tray && m_tray->contextMenu()) {
            close();
            m_tray->contextMenu()->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    // Qt tells of a focus loss 400 ms late, and closes every menu when it does: a right click
    // on the icon soon after the panel closed would show the tray menu only for a blink. The
    // menu holds the pointer and the keyboard, so the user has not gone anywhere.
    if (watched == m_trayMenu && event->type() == QEvent::Close && QGuiApplication::applicationState() != Qt::ApplicationActive
        && m_trayMenuShown.isValid() && m_trayMenuShown.elapsed() < kStaleFocusLossMs) {
        // Qt asks up to 1024 times before it gives up: said once.
        if (!std::exchange(m_trayMenuKept, true))
            qCDebug(lcStatusPanel) << "the tray menu stays: Qt reported a focus loss from before it opened";
        event->ignore();
        return true;
    }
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
    const bool reshaping = isPanelVisible() && m_anchor;
    if (!reshaping)
        m_anchor = currentAnchor();
    const std::optional<QRect> anchor = m_anchor;
    const QScreen *screen = anchor ? QGuiApplication::screenAt(anchor->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;

    const QPoint topLeft = reshaping ? PanelPlacement::topLeftWhileOpen(anchor, size, available, m_panel->geometry().top())
                                     : PanelPlacement::topLeft(anchor, size, available);
    m_panel->setContentGeometry(QRect(topLeft, size));
    qCDebug(lcStatusPanel) << "panel at" << QRect(topLeft, size) << "anchor" << (anchor ? *anchor : QRect());
}
