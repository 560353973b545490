// The floor for a Qt 6 tray app: one tray icon, no windows, nothing else. With --text it has
// also shown one line of text in a window, closed again once painted: the least any tray app
// that ever shows a word carries afterwards (fonts found, a glyph cache, the window's backing
// store made and dropped).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstring>

namespace {

class Line : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(500, this, &QWidget::close);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    Line line(QStringLiteral("Ostrel opens your apps together"));
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        line.setAttribute(Qt::WA_DeleteOnClose, false);
        line.show();
    }
    return app.exec();
}
