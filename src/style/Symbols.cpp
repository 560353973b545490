/*
 * Turns symbol names into tinted pixmaps. A name is mapped to an SVG resource, whose text is read
 * and cached; pixmap() rewrites stroke width, fill and colour in a copy of that text, rasterises
 * it and caches the result. Both paint() and the icon engine draw through pixmap(). The caches are
 * static and unlocked, so these functions belong on the GUI thread.
 */
#include "style/Symbols.h"

#include "style/SymbolIconEngine.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcSymbols, "ostrel.symbols", QtWarningMsg)

static void initSymbolResources()
{
    // The resources live in a static library; nothing else would pull them in.
    static const bool done = [] {
        // This macro must not be used inside a namespace, which is why a file-level function holds
        // it and Symbols::ensureResources() only calls that function.
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(done);
}

void Symbols::ensureResources()
{
    initSymbolResources();
}

namespace {

struct Mapping
{
    const char *file;
    // True makes pixmap() fill the outline with the symbol's colour, as for "bolt.fill"; false
    // leaves a line drawing.
    bool filled;
};

// System symbol names as the views give them → Lucide icons.
const QHash<QString, Mapping> &mappings()
{
    static const QHash<QString, Mapping> map{
        {QStringLiteral("plus"), {"plus", false}},
        {QStringLiteral("minus"), {"minus", false}},
        {QStringLiteral("xmark"), {"x", false}},
        {QStringLiteral("eye.slash"), {"eye-off", false}},
        {QStringLiteral("arrow.up.right"), {"arrow-up-right", false}},
        {QStringLiteral("chevron.down"), {"chevron-down", false}},
        {QStringLiteral("chevron.up"), {"chevron-up", false}},
        {QStringLiteral("pencil"), {"pencil", false}},
        {QStringLiteral("bolt.fill"), {"zap", true}},
        {QStringLiteral("gearshape"), {"settings", false}},
        {QStringLiteral("app.dashed"), {"square-dashed", false}},
        {QStringLiteral("questionmark.app.dashed"), {"square-dashed-question", false}},
    };
    return map;
}

// Lucide draws every icon with 2-unit strokes on a 24-unit grid; a heavier font weight
// thickens the strokes the way a symbol font's weights do.
QByteArray strokeFor(QFont::Weight weight)
{
    // Tested from the heaviest down, so a weight between two steps takes the lighter one: 550 is
    // below DemiBold (600) and gets 2.1.
    if (weight >= QFont::Bold)
        return "2.6";
    if (weight >= QFont::DemiBold)
        return "2.35";
    if (weight >= QFont::Medium)
        return "2.1";
    return "1.8";
}

QHash<QString, QByteArray> &svgCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

QHash<QString, QPixmap> &pixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QByteArray svgFor(const QString &name)
{
    QHash<QString, QByteArray> &cache = svgCache();
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    initSymbolResources();
    const QString file = Symbols::resourceFor(name);
    QFile f(file);
    const QByteArray svg = !file.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (svg.isEmpty())
        qCWarning(lcSymbols) << "no symbol for" << name;
    // An empty result is kept too, so an unknown name warns once and is not looked up again until
    // clearCache().
    cache.insert(name, svg);
    return svg;
}

} // namespace

QString Symbols::resourceFor(const QString &name)
{
    const auto it = mappings().constFind(name);
    if (it == mappings().constEnd())
        return {};
    // For example, "xmark" gives ":/symbols/x.svg".
    return QStringLiteral(":/symbols/%1.svg").arg(QLatin1String(it->file));
}

qreal Symbols::boxFor(qreal pointSize)
{
    // Lucide leaves a 2-unit margin on its 24-unit grid; the box is grown so that the drawn
    // glyph is about as tall as the font size, like a symbol set in text.
    return pointSize * 1.25;
}

QPixmap Symbols::pixmap(const QString &name, const QColor &color, int side, qreal dpr, QFont::Weight weight)
{
    QHash<QString, QPixmap> &cache = pixmapCache();
    // Whatever changes the pixels has to be in the key; rgba() brings in the alpha as well.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(name).arg(color.rgba()).arg(side).arg(dpr).arg(int(weight));
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QByteArray svg = svgFor(name);
    if (svg.isEmpty() || side <= 0)
        return {};
    // This form drops the alpha, which is applied to the finished image further down.
    const QByteArray hex = color.name(QColor::HexRgb).toLatin1();
    svg.replace("stroke-width=\"2\"", QByteArray("stroke-width=\"" + strokeFor(weight) + "\""));
    if (mappings().value(name).filled)
        svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    // Comes after the fill replacement, which adds a currentColor of its own that must become the
    // hex colour too.
    svg.replace("currentColor", hex);

    QSvgRenderer renderer(svg);
    // Sized in physical pixels: a side of 15 at a ratio of 2 gives a 30-pixel image, which
    // setDevicePixelRatio() below lets draw at 15 again.
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Scoped so that this painter ends before another one opens on the image.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    if (color.alpha() < 255) {
        QPainter p(&image);
        // Scales what is already drawn by the alpha, so the symbol fades as one shape and crossing
        // strokes do not show darker.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(dpr);
    cache.insert(key, pm);
    return pm;
}

void Symbols::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color, qreal pointSize,
                    QFont::Weight weight)
{
    const int side = qRound(boxFor(pointSize));
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, color, side, qMax<qreal>(dpr, 1.0), weight);
    if (pm.isNull())
        return;
    const QPointF topLeft(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0);
    painter->drawPixmap(QPointF(qRound(topLeft.x()), qRound(topLeft.y())), pm);
}

void Symbols::clearCache()
{
    svgCache().clear();
    pixmapCache().clear();
}

QIcon Symbols::icon(const QString &name)
{
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name));
}
