#include "style/MenuBarIcon.h"

#include "style/Symbols.h"
#include "style/Theme.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const char kResource[] = ":/ostrel/MenuBarIcon.svg";

// Draws the template in the ink of the desktop's scheme (the tray is the desktop's, so
// "--dark" does not apply), 18 points of a 22-point slot,
// keeping its proportions.
class TemplateIconEngine : public QIconEngine
{
public:
    explicit TemplateIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        QByteArray svg = m_svg;
        svg.replace("#000000", Theme::color(Theme::Role::ink, Theme::desktopScheme()).name().toLatin1());
        QSvgRenderer renderer(svg);
        const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(18, 18) : QSizeF(renderer.defaultSize());
        const qreal height = rect.height() * 18.0 / 22.0;
        const qreal width = natural.width() * height / natural.height();
        const QRectF target(rect.x() + (rect.width() - width) / 2, rect.y() + (rect.height() - height) / 2, width, height);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        renderer.render(painter, target);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine *clone() const override { return new TemplateIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("ostrel-template"); }

private:
    QByteArray m_svg;
};

struct Picture
{
    QIcon icon;
    bool own = false;
};

const Picture &picture()
{
    static const Picture made = [] {
        Symbols::ensureResources();
        QFile f(QString::fromLatin1(kResource));
        if (f.open(QIODevice::ReadOnly))
            return Picture{QIcon(new TemplateIconEngine(f.readAll())), true};
        return Picture{Symbols::icon(QStringLiteral("bolt.fill")), false};
    }();
    return made;
}

} // namespace

QIcon MenuBarIcon::image()
{
    return picture().icon;
}

bool MenuBarIcon::isOwnPicture()
{
    return picture().own;
}
