#include "style/MenuBarIcon.h"

#include "style/Symbols.h"
#include "style/Theme.h"

#include <QFile>
#include <QImage>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

const char kResource[] = ":/ostrel/MenuBarIcon.svg";

std::optional<Theme::Scheme> gTrayScheme;

double luminanceOf(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Draws the template in the ink of the desktop's scheme (the tray is the desktop's, so
// "--dark" does not apply), 18 points of a 22-point slot, keeping its proportions, inside
// a halo of the opposite colour: a tray need not follow the desktop's scheme (a dark panel
// on a light desktop), and one of the two tones then stands out from it.
class TemplateIconEngine : public QIconEngine
{
public:
    explicit TemplateIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(m_svg);
        const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(18, 18) : QSizeF(renderer.defaultSize());
        const qreal height = rect.height() * 18.0 / 22.0;
        const qreal width = natural.width() * height / natural.height();
        const QRectF target(rect.x() + (rect.width() - width) / 2, rect.y() + (rect.height() - height) / 2, width, height);

        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QRect deviceRect = painter->transform().mapRect(QRectF(rect)).toAlignedRect();
        const QSize pixels = (QSizeF(deviceRect.size()) * scale).toSize().expandedTo(QSize(1, 1));
        QImage mark(pixels, QImage::Format_ARGB32_Premultiplied);
        mark.fill(Qt::transparent);
        {
            QPainter p(&mark);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(qreal(pixels.width()) / rect.width(), qreal(pixels.height()) / rect.height());
            renderer.render(&p, target.translated(-rect.topLeft()));
        }
        const Theme::Scheme scheme = MenuBarIcon::trayScheme().value_or(Theme::desktopScheme());
        const QImage ink = tinted(mark, Theme::color(Theme::Role::ink, scheme));
        const QImage halo = tinted(mark, Theme::color(Theme::Role::paper, scheme));
        // The halo: the mark stamped around a circle of about a pixel and a half at 22 px.
        const qreal radius = std::max(1.0, pixels.height() / 14.0);
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (int step = 0; step < 16; ++step) {
                const qreal angle = step * M_PI / 8;
                p.drawImage(QPointF(radius * std::cos(angle), radius * std::sin(angle)), halo);
            }
            p.drawImage(QPointF(0, 0), ink);
        }
        out.setDevicePixelRatio(qreal(pixels.height()) / rect.height());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(rect), out);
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
    // StatusNotifierItem hosts recolour a symbolic theme icon to fit their panel; offered only
    // when it is installed, or a host would show nothing.
    QString iconName() override
    {
        return QIcon::hasThemeIcon(QString::fromLatin1(MenuBarIcon::kSymbolicName)) ? QString::fromLatin1(MenuBarIcon::kSymbolicName)
                                                                                    : QString();
    }

private:
    static QImage tinted(const QImage &mark, const QColor &color)
    {
        QImage out = mark;
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
        return out;
    }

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

Theme::Scheme MenuBarIcon::schemeOfTray(const QList<QColor> &ground)
{
    // Light ink wins over dark ink below the luminance where both stand out equally (0.18).
    int dark = 0;
    for (const QColor &c : ground)
        dark += luminanceOf(c) < 0.179 ? 1 : 0;
    return 2 * dark > ground.size() ? Theme::Scheme::dark : Theme::Scheme::light;
}

void MenuBarIcon::setTrayScheme(std::optional<Theme::Scheme> scheme)
{
    gTrayScheme = scheme;
}

std::optional<Theme::Scheme> MenuBarIcon::trayScheme()
{
    return gTrayScheme;
}
