#include "editor/EditorWindowController.h"

#include "editor/EditorView.h"
#include "control/RunningApps.h"
#include "editor/GroupDetailView.h"
#include "model/GroupStore.h"
#include "model/AppPaths.h"
#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/WindowIdentity.h"
#include "style/IdleMemory.h"
#include "style/OstrelIcon.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethod>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

Q_LOGGING_CATEGORY(lcEditorWindow, "ostrel.editor", QtWarningMsg)

namespace {
const QString kFrameKey = QStringLiteral("OstrelEditor/frame");
} // namespace

EditorWindowController::EditorWindowController(GroupStore *store, RunningApps *running,
                                               std::unique_ptr<LoginItem> loginItem, QObject *parent)
    : QObject(parent), m_store(store), m_running(running), m_loginItem(std::move(loginItem))
{
    if (!m_loginItem)
        m_loginItem = std::make_unique<AutostartLoginItem>();
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(400);
    connect(m_saveTimer, &QTimer::timeout, this, &EditorWindowController::saveFrame);
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(kReleaseDelayMs);
    connect(m_releaseTimer, &QTimer::timeout, this, &EditorWindowController::release);
}

EditorWindowController::~EditorWindowController()
{
    // Forgotten first: the window's hide and its children's ends pass through eventFilter.
    QWidget *window = m_window;
    m_window = nullptr;
    m_view = nullptr;
    delete window;
}

void EditorWindowController::setReleaseDelay(int ms)
{
    m_releaseTimer->setInterval(ms);
}

void EditorWindowController::build()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Ostrel"));
    // Taskbars and alt-tab show this; the desktop file name ties it to org.tavrin.Ostrel.desktop.
    window->setWindowIcon(OstrelIcon::application());
    window->winId(); // the native window carries the entry's name
    WindowIdentity::setDesktopEntry(window->windowHandle(), QString::fromLatin1(OstrelIcon::kName));
    // X11 window managers draw their own title bar; the paper shows below it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new EditorView(m_store, m_running, m_loginItem.get(), window);
    layout->addWidget(m_view);
    window->resize(780, 620);

    // The saved size comes back; the window is centred on each process start, and goes
    // back where it was left when it is made again.
    const auto settings = AppPaths::openSettings();
    const QRect saved = settings->value(kFrameKey).toRect();
    if (saved.isValid())
        window->resize(saved.size().expandedTo(QSize(720, 480)));
    if (m_position) {
        window->move(*m_position);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }

    window->installEventFilter(this);
    m_view->installEventFilter(this);
    m_window = window;
}

void EditorWindowController::show()
{
    m_showTimer.start();
    m_releaseTimer->stop();
    if (!m_window)
        build();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void EditorWindowController::focusGroupName()
{
    if (m_view)
        m_view->focusGroupName();
}

void EditorWindowController::release()
{
    if (!m_window || m_window->isVisible())
        return;
    // A dialog or menu of ours runs its own event loop: the window goes once it has ended.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_releaseTimer->start();
        return;
    }
    m_saveTimer->stop();
    saveFrame();
    qCInfo(lcEditorWindow) << "editor closed: releasing its window";
    m_position = m_window->pos();
    QWidget *window = m_window;
    m_window = nullptr;
    m_view = nullptr;
    window->removeEventFilter(this);
    // Queued: the caches are emptied once nothing of the window holds on to their entries.
    connect(window, &QObject::destroyed, this, [this] {
        IdleMemory::release();
        qCInfo(lcEditorWindow) << "editor released";
        Q_EMIT released();
    }, Qt::QueuedConnection);
    // Later, not now: this may run in an event loop nested inside one of the window's widgets.
    window->deleteLater();
}

void EditorWindowController::saveFrame()
{
    if (!m_window)
        return;
    const auto settings = AppPaths::openSettings();
    settings->setValue(kFrameKey, m_window->geometry());
}

bool EditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window->isVisible())
                m_saveTimer->start();
            break;
        case QEvent::Hide:
            saveFrame();
            // Text still being composed in an input method belongs to the group it was typed for.
            if (QInputMethod *im = QGuiApplication::inputMethod())
                im->commit();
            // A minimized window stays visible to Qt; only a closed one is released.
            if (!event->spontaneous())
                m_releaseTimer->start();
            break;
        default:
            break;
        }
    } else if (watched == m_view && event->type() == QEvent::Paint && m_showTimer.isValid()) {
        qCInfo(lcEditorWindow) << "editor painted" << m_showTimer.nsecsElapsed() / 1000 << "us after show";
        m_showTimer.invalidate();
    }
    return QObject::eventFilter(watched, event);
}
