/*
 * Draws every picture of the shell in code with QPainter, so no image files are needed. Small
 * painter functions each draw one picture on a 32 x 32 design grid, and makeIcon and
 * programPicture scale the painter by size / 32 before calling them, so one drawing serves every
 * pixel size. The helpers sheet, cableSection and drawCableBundle give the pictures a shared look.
 * The public ShellArt functions pick a painter by task number or purpose. The splash, login,
 * contact and tool-bar pictures are drawn straight at the pixel size asked for, with their
 * geometry given as fractions of that size.
 */
#include "shell/shellart.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace {
using Painter = std::function<void(QPainter&)>;

// Draws a picture designed on a 32 x 32 grid at the usual icon sizes.
QIcon makeIcon(const Painter& paint) {
    QIcon icon;
    // Four pixmaps of one drawing; QIcon chooses among them when a view asks for a size.
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new QPixmap's content is undefined, so it is cleared to transparent before drawing,
        // letting the background show outside the drawing.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 16 pixels the scale is 0.5, so grid point (32, 32) lands on the pixmap's far corner;
        // pen widths shrink by the same factor.
        p.scale(size / 32.0, size / 32.0);
        paint(p);
        // Ending the painter finishes the drawing before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A paper sheet: a rounded rectangle in the given paper colour with a thin blue-grey edge; callers
// draw their rule lines on it afterwards.
void sheet(QPainter& p, const QRectF& r, const QColor& paper) {
    p.setPen(QPen(QColor(70, 90, 120), 1.2));
    p.setBrush(paper);
    p.drawRoundedRect(r, 1.5, 1.5);
}

// A cable's cross-section as three concentric discs: a sheath of radius r, insulation of 0.68 r
// and a copper core of 0.42 r. For r = 11 the radii are 11, 7.48 and 4.62.
void cableSection(QPainter& p, const QPointF& c, double r) {
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(40, 40, 48)); // sheath
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(240, 200, 60)); // insulation
    p.drawEllipse(c, r * 0.68, r * 0.68);
    // The gradient's radius of 0.45 r is a little larger than the core's 0.42 r, so the core's
    // edge stays just short of the gradient's darkest colour.
    QRadialGradient copper(c, r * 0.45);
    copper.setColorAt(0, QColor(255, 190, 120));
    copper.setColorAt(1, QColor(190, 90, 30));
    p.setBrush(copper);
    // The core has no pen, so no outline separates the copper from the insulation.
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, r * 0.42, r * 0.42);
}

// Task 1's picture: a ruled sheet with a gold coin bearing the yen sign over its lower right
// corner.
void quotation(QPainter& p) {
    sheet(p, QRectF(5, 2, 19, 25), Qt::white);
    p.setPen(QPen(QColor(90, 158, 214), 1.6));
    // Four rule lines, at y = 8, 12, 16 and 20.
    for (int y = 8; y <= 20; y += 4)
        p.drawLine(QPointF(9, y), QPointF(20, y));
    QRadialGradient gold(QPointF(22, 22), 8);
    gold.setColorAt(0, QColor(255, 230, 120));
    gold.setColorAt(1, QColor(220, 150, 20));
    p.setPen(QPen(QColor(160, 100, 0), 1));
    p.setBrush(gold);
    p.drawEllipse(QPointF(22.5, 22.5), 7.5, 7.5);
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(120, 60, 0));
    // The 15 x 15 text box is centred on the coin's centre (22.5, 22.5), so the sign sits in the
    // middle of the coin.
    p.drawText(QRectF(15, 15, 15, 15), Qt::AlignCenter, QStringLiteral("¥"));
}

// Task 2's picture: a cable section with a green plus at its lower right.
void newProduct(QPainter& p) {
    cableSection(p, QPointF(13, 17), 11);
    p.setPen(QPen(QColor(20, 120, 30), 1));
    p.setBrush(QColor(60, 180, 60));
    // The plus is built from two overlapping rectangles; simplified() merges them into one
    // outline, so the pen draws no lines across the crossing.
    QPainterPath plus;
    plus.addRect(22, 17, 4, 13);
    plus.addRect(17.5, 21.5, 13, 4);
    p.drawPath(plus.simplified());
}

// Task 3's picture: a table with a blue header row, three body rows and three columns, and an
// orange mark in each row's first cell.
void productList(QPainter& p) {
    p.setPen(QPen(QColor(70, 90, 120), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 4, 26, 24));
    p.setBrush(QColor(90, 158, 214));
    p.drawRect(QRectF(3, 4, 26, 6));
    p.setPen(QPen(QColor(148, 190, 231), 1));
    // Row separators at y = 16 and 22 split the body, which runs from 10 to 28, into three rows;
    // the marks at 13, 19 and 25 are centred in them.
    for (int y = 16; y <= 22; y += 6)
        p.drawLine(QPointF(3.5, y), QPointF(28.5, y));
    // Column separators at x = 12 and 21 start below the header.
    p.drawLine(QPointF(12, 10), QPointF(12, 27.5));
    p.drawLine(QPointF(21, 10), QPointF(21, 27.5));
    p.setPen(QPen(QColor(200, 110, 40), 2));
    p.drawLine(QPointF(5, 13), QPointF(10, 13));
    p.drawLine(QPointF(5, 19), QPointF(10, 19));
    p.drawLine(QPointF(5, 25), QPointF(10, 25));
}

void materials(QPainter& p) {
    // A cable drum seen from the side.
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    // The left flange is drawn first, then the coil over it, then the right flange and its hub
    // over the coil, so the coil appears to sit between the flanges.
    p.setBrush(QColor(200, 150, 90));
    p.drawEllipse(QPointF(8, 16), 5, 13);
    // The vertical gradient runs light, dark, light, which makes the coil look round.
    QLinearGradient coil(0, 6, 0, 26);
    coil.setColorAt(0, QColor(110, 110, 120));
    coil.setColorAt(0.5, QColor(40, 40, 50));
    coil.setColorAt(1, QColor(90, 90, 100));
    p.setBrush(coil);
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.drawRect(QRectF(8, 7, 16, 18));
    p.setPen(QPen(QColor(150, 150, 160), 0.8));
    // Winding lines every 2.5 units from x = 10 while x < 24: at 10, 12.5, 15, 17.5, 20 and 22.5.
    for (double x = 10; x < 24; x += 2.5)
        p.drawLine(QPointF(x, 7.5), QPointF(x, 24.5));
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    p.setBrush(QColor(225, 180, 120));
    p.drawEllipse(QPointF(24, 16), 5, 13);
    p.setBrush(QColor(90, 60, 30));
    p.drawEllipse(QPointF(24, 16), 1.5, 3);
}

void notepad(QPainter& p) {
    // Task 5's picture: a yellowish ruled pad with binding rings on its top edge and a pencil.
    sheet(p, QRectF(5, 4, 20, 25), QColor(255, 252, 210));
    p.setPen(QPen(QColor(170, 170, 170), 1));
    // Rules at y = 11, 15, 19 and 23; the next value, 27, is past the limit of 25.
    for (int y = 11; y <= 25; y += 4)
        p.drawLine(QPointF(8, y), QPointF(22, y));
    p.setPen(QPen(QColor(80, 80, 80), 1.4));
    p.setBrush(Qt::NoBrush);
    // Four rings at x = 8, 12, 16 and 20, centred on the sheet's top edge y = 4; with no brush,
    // only their outlines show.
    for (int x = 8; x <= 22; x += 4)
        p.drawEllipse(QPointF(x, 4), 1.4, 2.2);
    // A pencil across the corner.
    p.save();
    // The pencil is drawn in its own frame, with its origin at (22, 21) and turned by -45 degrees.
    // Its body runs along the local y axis from -9 to 5, and its tip at local (0, 9) lands near
    // grid point (28.4, 27.4).
    p.translate(22, 21);
    p.rotate(-45);
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    p.setBrush(QColor(250, 190, 40));
    p.drawRect(QRectF(-2, -9, 4, 14));
    p.setBrush(QColor(240, 210, 170));
    QPolygonF tip({QPointF(-2, 5), QPointF(2, 5), QPointF(0, 9)});
    p.drawPolygon(tip);
    // Restoring confines the move and the turn to the pencil.
    p.restore();
}

// Stored quotations: sheets filed in a drawer.
void quotationArchive(QPainter& p) {
    // Task 6's picture. The back sheet is drawn first and the front sheet, offset by (-3, 3), over
    // it. The drawer at y = 18 comes last, so it covers the lower parts of both sheets.
    sheet(p, QRectF(9, 2, 17, 20), Qt::white);
    sheet(p, QRectF(6, 5, 17, 20), Qt::white);
    p.setPen(QPen(QColor(90, 158, 214), 1.4));
    for (int y = 10; y <= 18; y += 4)
        p.drawLine(QPointF(9, y), QPointF(20, y));
    p.setPen(QPen(QColor(110, 80, 40), 1.2));
    p.setBrush(QColor(200, 150, 80));
    p.drawRoundedRect(QRectF(3, 18, 26, 12), 1.5, 1.5);
    p.setBrush(QColor(120, 85, 40));
    // A darker slot on the drawer front.
    p.drawRect(QRectF(12, 22, 8, 3));
}

// Lock icon: a grey shackle over a gold body with a keyhole.
void padlock(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 100), 3));
    p.setBrush(Qt::NoBrush);
    // drawArc angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half of the
    // 14 x 18 ellipse. The arc ends at y = 12 on x = 9 and 23, where the straight legs continue it
    // down into the body.
    p.drawArc(QRectF(9, 3, 14, 18), 0, 180 * 16);
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(23, 12), QPointF(23, 15));
    QLinearGradient body(0, 14, 0, 30);
    body.setColorAt(0, QColor(255, 220, 90));
    body.setColorAt(1, QColor(210, 150, 20));
    p.setPen(QPen(QColor(150, 100, 0), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 14, 20, 15), 2, 2);
    p.setBrush(QColor(70, 50, 10));
    p.setPen(Qt::NoPen);
    // The keyhole is a round hole with a slot below it, both drawn without an outline.
    p.drawEllipse(QPointF(16, 20), 2, 2);
    p.drawRect(QRectF(15.2, 20, 1.6, 5));
}

// Security icon: a shield outline made of four cubic curves, from the top point (16, 2) round to
// itself, with a white tick on it.
void shield(QPainter& p) {
    QPainterPath path;
    path.moveTo(16, 2);
    path.cubicTo(21, 5, 25, 5, 28, 5);
    path.cubicTo(28, 18, 24, 25, 16, 30);
    path.cubicTo(8, 25, 4, 18, 4, 5);
    path.cubicTo(7, 5, 11, 5, 16, 2);
    QLinearGradient fill(0, 2, 0, 30);
    fill.setColorAt(0, QColor(110, 170, 235));
    fill.setColorAt(1, QColor(20, 70, 150));
    p.setPen(QPen(QColor(10, 36, 106), 1.2));
    p.setBrush(fill);
    p.drawPath(path);
    // Round caps and joins keep the tick's corner and ends smooth.
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(14.5, 21), QPointF(22, 11)}));
}

void about(QPainter& p) {
    // About icon: a white "i" (a dot and a rounded bar) on a blue disc. The gradient's centre (13,
    // 11) is off the disc's centre (16, 16), so the disc looks lit from its upper left.
    QRadialGradient fill(QPointF(13, 11), 16);
    fill.setColorAt(0, QColor(120, 180, 250));
    fill.setColorAt(1, QColor(20, 70, 160));
    p.setPen(QPen(QColor(10, 36, 106), 1));
    p.setBrush(fill);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    p.drawRoundedRect(QRectF(14, 13.5, 4, 11), 1, 1);
}

void help(QPainter& p) {
    // Help icon: a green disc shaded like the about icon's, with a bold question mark centred in
    // the 26 x 26 box over it.
    QRadialGradient fill(QPointF(13, 11), 16);
    fill.setColorAt(0, QColor(140, 220, 140));
    fill.setColorAt(1, QColor(30, 120, 40));
    p.setPen(QPen(QColor(20, 80, 20), 1));
    p.setBrush(fill);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    QFont f;
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
}

// Exit icon: a brown door with a knob and a red arrow leaving it to the right.
void exitDoor(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    p.setBrush(QColor(180, 120, 60));
    p.drawRect(QRectF(4, 3, 15, 26));
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 17), 1.3, 1.3);
    p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 16), QPointF(28, 16));
    // Arrow head: lines from (24, 11) and (24, 21) meet at the tip (29, 16), one unit past the end
    // of the shaft.
    p.drawPolyline(QPolygonF({QPointF(24, 11), QPointF(29, 16), QPointF(24, 21)}));
}

void drawCableBundle(QPainter& p, const QRectF& area) {
    // Cross-sections of a few cables, as on the company's drums.
    const double r = area.height() * 0.2;
    const QPointF centres[] = {
        {area.left() + r * 1.2, area.center().y() - r * 0.6},
        {area.left() + r * 3.2, area.center().y() + r * 0.5},
        {area.left() + r * 2.1, area.center().y() + r * 2.0},
    };
    for (const QPointF& c : centres)
        cableSection(p, c, r);
}
// The program's own mark, for the desktop menu and the window frames: a price sheet on a
// blue tile, a cable's cross-section in front of it and a gold coin.
void programMark(QPainter& p) {
    // Drawn back to front: the tile, the sheet and its rules, then the cable section over the
    // sheet's lower left and the coin over its lower right.
    QLinearGradient tile(0, 1, 0, 31);
    tile.setColorAt(0, QColor(52, 120, 200));
    tile.setColorAt(1, QColor(14, 50, 118));
    p.setPen(QPen(QColor(10, 36, 90), 0.8));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1.4, 1.4, 29.2, 29.2), 6, 6);
    sheet(p, QRectF(12, 4.5, 15, 19), Qt::white);
    p.setPen(QPen(QColor(90, 158, 214), 1.4));
    // Rules at y = 9, 12, 15 and 18.
    for (double y = 9; y <= 18; y += 3)
        p.drawLine(QPointF(15, y), QPointF(24, y));
    cableSection(p, QPointF(11, 20), 8);
    QRadialGradient gold(QPointF(24, 24), 6);
    gold.setColorAt(0, QColor(255, 230, 120));
    gold.setColorAt(1, QColor(220, 150, 20));
    p.setPen(QPen(QColor(160, 100, 0), 0.8));
    p.setBrush(gold);
    p.drawEllipse(QPointF(24.5, 24.5), 5.2, 5.2);
    QFont f;
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(120, 60, 0));
    // The text box is the coin's bounding square, 24.5 ± 5.2, so the sign is centred on the coin.
    p.drawText(QRectF(19.3, 19.3, 10.4, 10.4), Qt::AlignCenter, QStringLiteral("¥"));
}
} // namespace

namespace ShellArt {

QPixmap programPicture(int size) {
    // Draws the mark at size x size pixels on a transparent background, scaling the 32-grid
    // drawing by size / 32 as makeIcon does; at 256 pixels the scale is 8.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark contains text, so text antialiasing is turned on as well.
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 32.0, size / 32.0);
    programMark(p);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    // Seven pixmaps from 16 to 256 pixels, where makeIcon's icons have four, each drawn by
    // programPicture.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(programPicture(size));
    return icon;
}

QIcon taskIcon(int taskNumber) {
    // Task numbers 1 to 6 each have a painter; any other number gives a default-constructed QIcon,
    // which is null.
    switch (taskNumber) {
    case 1:
        return makeIcon(quotation);
    case 2:
        return makeIcon(newProduct);
    case 3:
        return makeIcon(productList);
    case 4:
        return makeIcon(materials);
    case 5:
        return makeIcon(notepad);
    case 6:
        return makeIcon(quotationArchive);
    default:
        return {};
    }
}

QIcon lockIcon() {
    // Each tool-bar icon draws its picture afresh on every call; nothing is cached.
    return makeIcon(padlock);
}
QIcon securityIcon() {
    return makeIcon(shield);
}
QIcon aboutIcon() {
    return makeIcon(about);
}
QIcon exitIcon() {
    return makeIcon(exitDoor);
}
QIcon helpIcon() {
    return makeIcon(help);
}

QPixmap splashPicture(const QSize& size) {
    // Draws the picture at the exact pixel size given. The layers are a diagonal blue gradient,
    // six faint wires, a cable bundle at the upper right, the title with a drop shadow, a
    // subtitle, a light band at the bottom and a grey one-pixel frame.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(0, 0), size);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(10, 36, 106));
    sky.setColorAt(0.6, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(110, 170, 230));
    // The opaque gradient covers every pixel, so the uninitialised pixmap needs no fill of its
    // own.
    p.fillRect(all, sky);

    // Flowing lines: wires running across the picture.
    for (int i = 0; i < 6; ++i) {
        QPainterPath wire;
        // Wire i starts at (0.55 + 0.06 i) of the height; on the 249-pixel splash that is y =
        // 136.95 for i = 0 and y = 211.65 for i = 5.
        const double y = size.height() * (0.55 + i * 0.06);
        wire.moveTo(0, y);
        // The control points bend each wire up and then down, by less for each later wire (-40 + 6
        // i and +30 - 4 i), and every wire ends 10 pixels above its start.
        wire.cubicTo(size.width() * 0.3, y - 40 + i * 6, size.width() * 0.6, y + 30 - i * 4,
                     size.width(), y - 10);
        // Alpha rises from 40 to 100 as i grows, so the lower wires are brighter.
        p.setPen(QPen(QColor(255, 255, 255, 40 + i * 12), 1.5));
        p.drawPath(wire);
    }
    // The bundle's area is 30% of the width starting at 66%, and half the height starting at 8%.
    drawCableBundle(p, QRectF(size.width() * 0.66, size.height() * 0.08, size.width() * 0.3,
                              size.height() * 0.5));

    // A named font family; Qt substitutes another font when it is not installed.
    QFont title(QStringLiteral("楷体_GB2312"));
    // The title's pixel size is a seventh of the height, at least 12: 249 / 7 = 35 on the splash.
    title.setPixelSize(qMax(12, size.height() / 7));
    title.setBold(true);
    p.setFont(title);
    // The shadow comes first: the title in translucent black offset by (2, 2), then the same title
    // in white over it.
    p.setPen(QColor(0, 0, 0, 90));
    const QRectF titleRect(size.width() * 0.07, size.height() * 0.18, size.width() * 0.7,
                           size.height() * 0.25);
    p.drawText(titleRect.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("电缆成本核算系统"));
    p.setPen(Qt::white);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("电缆成本核算系统"));

    QFont sub;
    // The subtitle is a sixteenth of the height, at least 10: 15 for 249 pixels.
    sub.setPixelSize(qMax(10, size.height() / 16));
    p.setFont(sub);
    p.setPen(QColor(220, 230, 250));
    p.drawText(
        QRectF(size.width() * 0.07, size.height() * 0.42, size.width() * 0.6, size.height() * 0.12),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrova  报价 · 产品 · 原辅材料"));
    // A light band along the bottom, where the splash writes its progress text.
    const double bandTop = size.height() - qMax(24, size.height() / 9);
    QLinearGradient band(0, bandTop, 0, size.height());
    band.setColorAt(0, QColor(250, 250, 250));
    band.setColorAt(1, QColor(228, 230, 236));
    p.fillRect(QRectF(0, bandTop, size.width(), size.height() - bandTop), band);
    p.setPen(QPen(QColor(166, 166, 166), 1));
    p.setBrush(Qt::NoBrush);
    // The frame is inset half a pixel, so the antialiased one-pixel pen falls exactly on the
    // outermost row and column.
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    return pixmap;
}

QPixmap loginBanner(const QSize& size) {
    // A horizontal gradient from dark to light blue, a cable bundle near the right end and the
    // title 14 pixels in, sized at 2/5 of the height with a minimum of 12.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size.width(), 0);
    fill.setColorAt(0, QColor(10, 36, 106));
    fill.setColorAt(1, QColor(90, 158, 214));
    p.fillRect(QRectF(QPointF(0, 0), size), fill);
    drawCableBundle(
        p, QRectF(size.width() - size.height() * 1.1, 0, size.height(), size.height() * 0.9));
    QFont title(QStringLiteral("楷体_GB2312"));
    title.setPixelSize(qMax(12, size.height() * 2 / 5));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(14, 0, size.width() - 14, size.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("电缆成本核算系统"));
    return pixmap;
}

QPixmap contactPicture(const QSize& size) {
    // A vertical gradient, a cable bundle in the lower part and the two-line title centred at the
    // top.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(10, 36, 106));
    fill.setColorAt(1, QColor(90, 158, 214));
    p.fillRect(QRectF(QPointF(0, 0), size), fill);
    drawCableBundle(p, QRectF(size.width() * 0.1, size.height() * 0.55, size.width() * 0.8,
                              size.width() * 0.9));
    QFont title(QStringLiteral("楷体_GB2312"));
    // The title is a fifth of the width, at least 12.
    title.setPixelSize(qMax(12, size.width() / 5));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, size.height() * 0.08, size.width(), size.height() * 0.4),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("联系\n我们"));
    return pixmap;
}

QPixmap toolBarBackground(const QSize& size) {
    // The bar's own colour (RGB 219,216,209), lit along the top and shaded below.
    QPixmap pixmap(size);
    // Filled with the bar's colour, then a light line on the top row and a darker line near the
    // bottom.
    pixmap.fill(QColor(219, 216, 209));
    QPainter p(&pixmap);
    p.setPen(QColor(245, 244, 240));
    p.drawLine(0, 0, size.width(), 0);
    p.setPen(QColor(190, 187, 180));
    // The dark line sits at height - 2, so the last row keeps the bar's colour.
    p.drawLine(0, size.height() - 2, size.width(), size.height() - 2);
    return pixmap;
}

} // namespace ShellArt
