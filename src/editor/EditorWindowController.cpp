#include "editor/EditorWindowController.h"

#include "editor/EditorView.h"
#include "control/RunningApps.h"
#include "editor/GroupDetailView.h"
#include "model/GroupStore.h"
#include "model/AppPaths.h"
#include "platform/AutostartLoginItem.h"
#include "platform/WindowIdentity.h"
#include "style/OstrelIcon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const QString kFrameKey = QStringLiteral("OstrelEditor/frame");
} // namespace

EditorWindowController::EditorWindowController(GroupStore *store, RunningApps *running,
                                               std::unique_ptr<LoginItem> loginItem, QObject *parent)
    : QObject(parent), m_store(store), m_running(running), m_loginItem(std::move(loginItem))
{
    if (!m_loginItem)
        m_loginItem = std::make_unique<AutostartLoginItem>();
}

EditorWindowController::~EditorWindowController()
{
    delete m_window;
}

void EditorWindowController::show()
{
    if (!m_window) {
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

        // The saved size comes back; the window is centred on each process start.
        const auto settings = AppPaths::openSettings();
        const QRect saved = settings->value(kFrameKey).toRect();
        if (saved.isValid())
            window->resize(saved.size().expandedTo(QSize(720, 480)));
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }

        m_saveTimer = new QTimer(this);
        m_saveTimer->setSingleShot(true);
        m_saveTimer->setInterval(400);
        connect(m_saveTimer, &QTimer::timeout, this, &EditorWindowController::saveFrame);
        window->installEventFilter(this);
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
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
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
