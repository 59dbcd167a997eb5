/*
 * Draws the front end's buttons, scroll pieces, cursors, icons, tiles and backdrops in code and
 * returns them as PNG images. FrontEndArtNames and FrontEndArtPicture work from the same name
 * tables: the first lists the member names, the second finds a name's place in a table and uses it
 * to pick size, colours and painter. A painter draws on a fresh Canvas, and ToPng then turns the
 * packed pixels into samples with or without alpha. A name that matches nothing yields a picture
 * of width 0, which tells the caller to look elsewhere.
 */
#include "tools/FrontEndPicturesArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tools {

namespace {

// An ARGB picture being drawn: 0xAARRGGBB per pixel, row by row.
struct Canvas {
    int width = 0;
    int height = 0;
    // Holds width * height entries, and pixel (x, y) is at y * width + x. Blend and Set check
    // against width and height, so these must not change without the vector.
    std::vector<uint32_t> pixels;

    // The default fill of 0 is fully transparent, so whatever a painter leaves alone, such as the
    // corners round a button, stays see-through.
    Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

    // Draws colour over the pixel with coverage 0-255 times the colour's
    // alpha (source over).
    void Blend(int x, int y, uint32_t colour, int coverage = 255)
    {
        // Clipping here lets shapes run over the border; Disc, for one, visits a box larger than
        // its circle.
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
            return;
        uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        // Multiplies the two alphas with rounding: alpha 70 at coverage 127 gives (8890 + 127) /
        // 255 = 35.
        const uint32_t a = ((colour >> 24) * uint32_t(std::min(coverage, 255)) + 127) / 255;
        const uint32_t da = p >> 24;
        // An opaque pixel stays opaque: with a = 35 and da = 255 the second term is 220, and the
        // sum is 255.
        const uint32_t outA = a + (da * (255 - a) + 127) / 255;
        // Two fully transparent inputs leave nothing to mix, and the division by outA below would
        // be by zero.
        if (outA == 0) {
            p = 0;
            return;
        }
        uint32_t out = outA << 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t s = (colour >> shift) & 0xFF;
            const uint32_t d = (p >> shift) & 0xFF;
            // Colours are stored unmultiplied by alpha, so the weighted sum is divided by the
            // resulting alpha again. The largest products are near 255 * 255 * 255, which leaves
            // room in 32 bits.
            const uint32_t v = (s * a * 255 + d * da * (255 - a) + outA * 255 / 2) / (outA * 255);
            out |= std::min<uint32_t>(v, 255) << shift;
        }
        p = out;
    }

    // Replaces the pixel, alpha included, where Blend would mix; positions outside are ignored.
    void Set(int x, int y, uint32_t colour)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
    }

    // Right and bottom are exclusive, so rectangles sharing an edge don't blend a pixel twice. An
    // empty or reversed range draws nothing.
    void Rect(int left, int top, int right, int bottom, uint32_t colour)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Blend(x, y, colour);
    }

    void Frame(int left, int top, int right, int bottom, int thickness, uint32_t colour)
    {
        // Top and bottom take the full width and the sides fit between them. Overlapping corners
        // would be blended twice and show darker or denser with a translucent colour.
        Rect(left, top, right, top + thickness, colour);
        Rect(left, bottom - thickness, right, bottom, colour);
        Rect(left, top + thickness, left + thickness, bottom - thickness, colour);
        Rect(right - thickness, top + thickness, right, bottom - thickness, colour);
    }

    // A filled circle in quarter pixels (centre and radius times 4), its
    // edge covered by 4 x 4 samples per pixel.
    void Disc(int cx4, int cy4, int r4, uint32_t colour)
    {
        // The extra pixel on each side makes up for the integer division, which rounds towards
        // zero and could otherwise cut off the rim.
        const int left = (cx4 - r4) / 4 - 1, right = (cx4 + r4) / 4 + 1;
        const int top = (cy4 - r4) / 4 - 1, bottom = (cy4 + r4) / 4 + 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const int dx = x * 4 + sx - cx4, dy = y * 4 + sy - cy4;
                        inside += dx * dx + dy * dy <= r4 * r4 ? 1 : 0;
                    }
                // Turns 0..16 samples inside into coverage 0..255: 8 samples give 127, 16 give
                // 255.
                Blend(x, y, colour, inside * 255 / 16);
            }
    }

    // A thick stroke from (x0, y0) to (x1, y1), pixel units.
    void Stroke(int x0, int y0, int x1, int y1, int radius, uint32_t colour)
    {
        // Two steps per pixel of the longer axis leave no gaps between the discs, and the + 1
        // keeps the divisor above zero when both ends coincide. From (15, 24) to (21, 31) that is
        // 15 steps, thus 16 discs.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) * 2 + 1;
        // Positions are in quarter pixels, and the + 2 moves the centre from the pixel's corner to
        // its middle. Neighbouring discs overlap, so a translucent colour would build up along the
        // line.
        for (int i = 0; i <= steps; ++i)
            Disc((x0 * 4 * (steps - i) + x1 * 4 * i) / steps + 2, (y0 * 4 * (steps - i) + y1 * 4 * i) / steps + 2,
                 radius * 4, colour);
    }
};

// Clamping comes before packing, as a value over 255 or below 0 would spill into the neighbouring
// channels.
uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(std::clamp(a, 0, 255)) << 24 | uint32_t(std::clamp(r, 0, 255)) << 16 |
           uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}

// Alpha is kept and the colour channels are scaled, with the fraction dropped: 170 at 130 percent
// is 221, at 75 percent 127.
uint32_t Scaled(uint32_t colour, int percent)
{
    return Argb(int(colour >> 24), int((colour >> 16) & 0xFF) * percent / 100, int((colour >> 8) & 0xFF) * percent / 100,
                int(colour & 0xFF) * percent / 100);
}

// Five by seven block letters for the logo and the title screen.
const uint8_t* Letter(char c)
{
    static const uint8_t d[7] = {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
    static const uint8_t e[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
    static const uint8_t p[7] = {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
    static const uint8_t s[7] = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
    // Any character other than D, E or P gets the S shape, so the result is never null.
    switch (c) {
    case 'D': return d;
    case 'E': return e;
    case 'P': return p;
    default: return s;
    }
}

// "DEEPS" in blocks of cell pixels from (x, y), lit from the top.
void BlockWord(Canvas& canvas, int x, int y, int cell, uint32_t top, uint32_t bottom, uint32_t edge)
{
    const char* word = "DEEPS";
    for (int i = 0; word[i]; ++i) {
        const uint8_t* rows = Letter(word[i]);
        // The edge goes down first for the whole letter, one pixel larger than the cell on each
        // side. Done in one pass, the edge of a later cell would paint over the face of its
        // neighbour.
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                if (!(rows[row] & (0x10 >> column)))
                    continue;
                // A letter advances 6 cells: 5 columns and a gap of one.
                const int left = x + (i * 6 + column) * cell, upper = y + row * cell;
                canvas.Rect(left - 1, upper - 1, left + cell + 1, upper + cell + 1, edge);
            }
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                // Column 0 tests bit 0x10 and column 4 tests bit 0x01, so the highest of the five
                // bits is on the left.
                if (!(rows[row] & (0x10 >> column)))
                    continue;
                const int left = x + (i * 6 + column) * cell, upper = y + row * cell;
                for (int yy = 0; yy < cell; ++yy) {
                    // Percentage of the way down the letter, from 0 to just under 100: with cell =
                    // 10 the last line gives 69 * 100 / 70 = 98. As t stays below 100, the
                    // unsigned weights below can't wrap. The alpha of top and bottom is ignored.
                    const int t = (row * cell + yy) * 100 / (7 * cell);
                    const uint32_t colour =
                        Argb(255, int(((top >> 16) & 0xFF) * (100 - t) + ((bottom >> 16) & 0xFF) * t) / 100,
                             int(((top >> 8) & 0xFF) * (100 - t) + ((bottom >> 8) & 0xFF) * t) / 100,
                             int((top & 0xFF) * (100 - t) + (bottom & 0xFF) * t) / 100);
                    canvas.Rect(left, upper + yy, left + cell, upper + yy + 1, colour);
                }
            }
    }
}

// A dark cave: a gradient, staggered stone courses and warm light pools
// (x, y, reach) over it.
void CaveBackground(Canvas& canvas, const std::vector<std::array<int, 3>>& lights, int hue)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const int course = y / 32;
            // Stones are 80 wide and 32 high, and odd courses shift by half a stone: joints fall
            // at x = 0, 80 in course 0 and at x = 40, 120 in course 1.
            const bool joint = y % 32 == 0 || (x + (course % 2) * 40) % 80 == 0;
            int r = 40 - y * 26 / canvas.height, g = 28 - y * 18 / canvas.height, b = 22 - y * 14 / canvas.height;
            // Noise of 0..7 computed from the position alone, which gives texture without a random
            // source and keeps the output repeatable.
            const int grain = ((x * 7 + y * 13) ^ (x * y)) & 7;
            r += grain;
            g += grain;
            b += grain / 2;
            // Joints are halved before the light is added, so they stay visible inside a pool of
            // light.
            if (joint) {
                r /= 2;
                g /= 2;
                b /= 2;
            }
            int light = 0;
            for (const auto& l : lights) {
                const int dx = x - l[0], dy = y - l[1];
                const int distance = int(std::sqrt(double(dx * dx + dy * dy)));
                // The strongest light wins instead of the sum, so overlapping pools don't burn
                // out. Light falls from 255 at the centre to 0 at the reach: reach 110 at distance
                // 55 gives 127. The reach is a divisor and must not be 0.
                light = std::max(light, std::max(0, l[2] - distance) * 255 / l[2]);
            }
            // hue warms the light, adding its full amount to red and half to green: at full light,
            // hue 0 adds 90 and 40, hue 60 adds 150 and 70.
            r += light * (90 + hue) / 255;
            g += light * (40 + hue / 2) / 255;
            b += light * 8 / 255;
            canvas.Set(x, y, Argb(255, r, g, b));
        }
}

// Lays a half ring of stone over a cave with one light. The coordinates are fixed for a 640 x 480
// canvas.
void ArchBackground(Canvas& canvas)
{
    CaveBackground(canvas, {{320, 260, 260}}, 0);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const int dx = x - 320, dy = y - 470;
            const int distance = int(std::sqrt(double(dx * dx + dy * dy)));
            // The ring is 30 pixels thick and loses one level per pixel outwards, red going from
            // 96 at distance 300 to 67 at 329. Rows from 470 down keep the cave.
            if (y < 470 && distance >= 300 && distance < 330)
                canvas.Set(x, y, Argb(255, 96 - (distance - 300), 84 - (distance - 300), 70 - (distance - 300)));
        }
}

// A tan sheet with a grid line every 64 pixels, darkened towards the border.
void MapBackground(Canvas& canvas)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const int grain = ((x * 5 + y * 11) ^ (x * y / 3)) & 15;
            const bool grid = x % 64 == 0 || y % 64 == 0;
            const int edge = std::min(std::min(x, canvas.width - 1 - x), std::min(y, canvas.height - 1 - y));
            // The darkening fades out over 40 pixels: 10 pixels in, 30 is taken off each channel.
            // Grid lines keep their full colour.
            const int shade = std::max(0, 40 - edge);
            canvas.Set(x, y,
                       grid ? Argb(255, 150, 120, 80)
                            : Argb(255, 205 + grain / 2 - shade, 180 + grain / 2 - shade, 130 - shade));
        }
}

void TitleScreen(Canvas& canvas, bool japanese)
{
    CaveBackground(canvas, {{320, 240, 300}}, japanese ? 60 : 0);
    // Five letters of 6 cells less the last gap make 29 cells, so the word is 290 pixels wide and
    // centred on x = 320, from 175 to 465.
    BlockWord(canvas, 320 - 29 * 10 / 2, 150, 10, Argb(255, 255, 220, 120), Argb(255, 200, 70, 10),
              Argb(255, 40, 10, 0));
    if (japanese)
        canvas.Frame(120, 130, 520, 240, 3, Argb(255, 200, 40, 30));
}

void Logo(Canvas& canvas, bool japanese)
{
    // At 6 pixels a cell the word is 174 wide, and starting at 13 centres it on the 200-pixel
    // logo.
    BlockWord(canvas, 13, 20, 6, Argb(255, 255, 230, 140), Argb(255, 210, 80, 10), Argb(220, 30, 8, 0));
    for (int x = 10; x < 190; ++x) {
        const int dx = x - 100;
        // A shallow curve, highest at y = 82 in the middle and lower towards both ends. Blend
        // drops the part that falls below the canvas.
        const int y = 82 + dx * dx / 400;
        canvas.Blend(x, y, Argb(255, 230, 150, 40));
        canvas.Blend(x, y + 1, Argb(160, 120, 60, 10));
    }
    if (japanese)
        canvas.Disc(180 * 4, 14 * 4, 8 * 4, Argb(255, 200, 30, 30));
}

// A round button of the corner: plate colour, its symbol, lighter when
// hovered, pressed in when clicked.
void RoundButton(Canvas& canvas, uint32_t plate, int symbol, int variant)
{
    // variant follows kVariantSuffixes: 0 at rest, 1 hovered, 2 clicked. A click moves the whole
    // button one pixel right and down, and radius 22 round 25 still fits within 48 pixels.
    const int push = variant == 2 ? 1 : 0;
    const int percent = variant == 1 ? 130 : variant == 2 ? 75 : 100;
    const int c = 24 + push;
    // Drawn from back to front: the dark disc shows as a 3-pixel rim round the plate, then comes a
    // translucent highlight to the upper left, and the symbol goes on top.
    canvas.Disc(c * 4, c * 4, 22 * 4, Argb(255, 30, 20, 12));
    canvas.Disc(c * 4, c * 4, 19 * 4, Scaled(plate, percent));
    canvas.Disc((c - 5) * 4, (c - 6) * 4, 9 * 4, Argb(70, 255, 255, 255));
    const uint32_t mark = Argb(255, 255, 248, 225);
    // symbol is the button's index in kButtonBases, so the cases must keep that table's order.
    switch (symbol) {
    case 0: // tick
        canvas.Stroke(c - 9, c, c - 3, c + 7, 2, mark);
        canvas.Stroke(c - 3, c + 7, c + 9, c - 8, 2, mark);
        break;
    case 1: // cross
        canvas.Stroke(c - 8, c - 8, c + 8, c + 8, 2, mark);
        canvas.Stroke(c - 8, c + 8, c + 8, c - 8, 2, mark);
        break;
    case 2: // arrow
        canvas.Stroke(c - 9, c, c + 7, c, 2, mark);
        canvas.Stroke(c + 7, c, c + 1, c - 6, 2, mark);
        canvas.Stroke(c + 7, c, c + 1, c + 6, 2, mark);
        break;
    default: // a chest
        canvas.Rect(c - 8, c - 6, c + 8, c + 7, mark);
        canvas.Rect(c - 8, c - 1, c + 8, c + 1, Scaled(plate, 60));
        break;
    }
}

// Shows hover and click by brightness alone, and the tick keeps its colour in all variants. The
// box leaves a transparent margin of one pixel in the 24 x 24 picture.
void TickBox(Canvas& canvas, bool ticked, int variant)
{
    const int percent = variant == 1 ? 135 : variant == 2 ? 70 : 100;
    canvas.Rect(1, 1, 23, 23, Scaled(Argb(255, 70, 58, 44), percent));
    canvas.Frame(1, 1, 23, 23, 2, Scaled(Argb(255, 150, 120, 80), percent));
    if (ticked) {
        canvas.Stroke(6, 12, 10, 17, 1, Argb(255, 255, 200, 60));
        canvas.Stroke(10, 17, 18, 6, 1, Argb(255, 255, 200, 60));
    }
}

// Scroll-bar pieces: a track (horizontal or vertical) or an arrow pointing
// left, right, up or down.
void Track(Canvas& canvas, int shade)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const bool rim = x == 0 || y == 0 || x == canvas.width - 1 || y == canvas.height - 1;
            // Covers the whole canvas with opaque pixels, so anything on top must be drawn
            // afterwards, as Arrow does.
            canvas.Set(x, y, rim ? Argb(255, 110 + shade, 90 + shade, 60) : Argb(255, 45 + shade, 36 + shade, 28));
        }
}

void Arrow(Canvas& canvas, int direction)
{
    Track(canvas, 20);
    // Builds a triangle from its tip: step i adds a line of 2 * i + 1 pixels at depth 4 + i, from
    // 1 pixel up to 11. Right and down are mirrored with 15 - along, which assumes a 16 x 16
    // canvas.
    for (int i = 0; i < 6; ++i)
        for (int j = -i; j <= i; ++j) {
            const int along = 4 + i, across = 8 + j;
            switch (direction) {
            case 0: canvas.Set(along, across, Argb(255, 240, 190, 90)); break;
            case 1: canvas.Set(15 - along, across, Argb(255, 240, 190, 90)); break;
            case 2: canvas.Set(across, along, Argb(255, 240, 190, 90)); break;
            default: canvas.Set(across, 15 - along, Argb(255, 240, 190, 90)); break;
            }
        }
}

void Thumb(Canvas& canvas)
{
    // The rim is measured from the canvas size, so the same code serves both the lying and the
    // standing thumb.
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const bool rim = x < 2 || y < 2 || x >= canvas.width - 2 || y >= canvas.height - 2;
            canvas.Set(x, y, rim ? Argb(255, 90, 60, 20) : Argb(255, 210, 150, 60));
        }
}

// A pointer on pure green (the colour key): an arrow, or an hourglass when
// busy.
void Pointer(Canvas& canvas, bool busy)
{
    // The picture is stored without alpha, so the background needs this exact green, and no drawn
    // pixel may share it.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), Argb(255, 0, 255, 0));
    // A triangle with its tip at (0, 0), growing two pixels for every three rows: the last row,
    // 21, runs from x = 0 to 14.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < 16; ++x) {
            const bool edge = x == 0 || x == y * 2 / 3 || y == 21;
            canvas.Set(x, y, edge ? Argb(255, 40, 20, 0) : Argb(255, 250, 200, 80));
        }
    if (busy) {
        for (int y = 0; y < 10; ++y) {
            // Half widths run 5, 4, 3, 2, 1 and back up from 1 to 5, which makes the two bulbs.
            // They start at x = 17 or further right, clear of the arrow.
            const int half = y < 5 ? 5 - y : y - 4;
            for (int x = 22 - half; x <= 22 + half; ++x)
                canvas.Set(x, 20 + y, Argb(255, 230, 230, 240));
        }
    }
}

void AllyIcon(Canvas& canvas, int index)
{
    // Indexed by the place in kAllyNames without a range check, so both tables need the same
    // length and order.
    static const uint32_t colours[9] = {
        Argb(255, 200, 200, 200), Argb(255, 220, 40, 40), Argb(255, 40, 90, 220), Argb(255, 40, 170, 60),
        Argb(255, 230, 200, 40),  Argb(255, 180, 60, 200), Argb(255, 40, 190, 200), Argb(255, 230, 120, 30),
        Argb(255, 120, 120, 120),
    };
    for (int y = 1; y < 15; ++y) {
        // Straight sides down to row 8, then one pixel narrower on each side per row: half is 5 at
        // y = 9 and 1 at y = 13. At y = 14 it is 0 and nothing is drawn.
        const int half = y < 9 ? 6 : 6 - (y - 8);
        for (int x = 8 - half; x < 8 + half; ++x)
            canvas.Set(x, y, x == 8 - half || x == 7 + half || y == 1 ? Argb(255, 30, 20, 10) : colours[index]);
    }
}

void Tile(Canvas& canvas, int index)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const int bevel = std::min(std::min(x, canvas.width - 1 - x), std::min(y, canvas.height - 1 - y));
            // The three outermost pixels are lighter by 60, 40 and 20, which gives a raised edge.
            const int light = bevel < 3 ? 60 - bevel * 20 : 0;
            // The index shifts the tint so that tiles can be told apart: tile 23 has 69 more red
            // and 46 more green than tile 0. Alpha 230 leaves them slightly see-through.
            canvas.Set(x, y, Argb(230, 60 + light + index * 3, 44 + light + index * 2, 30 + light));
        }
}

fixtures::PngImage ToPng(const Canvas& canvas, bool alpha)
{
    fixtures::PngImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    // PNG colour type 6 is red, green, blue and alpha, type 2 the same without alpha. With alpha
    // false the canvas should be opaque, because transparency is simply dropped.
    image.colourType = alpha ? 6 : 2;
    image.bitDepth = 8;
    image.compression = 9;
    image.samples.reserve(size_t(canvas.width) * size_t(canvas.height) * (alpha ? 4 : 3));
    for (uint32_t p : canvas.pixels) {
        image.samples.push_back(uint16_t((p >> 16) & 0xFF));
        image.samples.push_back(uint16_t((p >> 8) & 0xFF));
        image.samples.push_back(uint16_t(p & 0xFF));
        if (alpha)
            image.samples.push_back(uint16_t(p >> 24));
    }
    return image;
}

// The position selects both the plate colour and the symbol in RoundButton, so reordering this
// table changes what the buttons look like.
constexpr const char* kButtonBases[4] = {"Confirm", "Cancel", "Load_Skirmish", "Save"};
// The position is the variant number handed to RoundButton and TickBox.
constexpr const char* kVariantSuffixes[3] = {"", "-Over", "-Click"};
// The position feeds the tint in Tile. The lookups pass the table lengths as plain numbers, so a
// longer table needs its IndexOf call changed too.
constexpr const char* kTileNames[24] = {
    "Objective-00",     "Objective-01",     "Objective-02",     "Objective-03",     "Objective-04",
    "MultiPlayer-00",   "MultiPlayer-01",   "MultiPlayer-02",   "MultiPlayer-03",   "Controls-00",
    "Controls-H0",      "Game_Settings-00", "Game_Settings-01", "Game_Settings-02", "Load-00",
    "Load-01",          "Map-00",           "Map-01",           "Sessions-00",      "Sessions-01",
    "Sessions-02",      "Sessions-03",      "Service-00",       "Skirmish-00",
};
// Places 0 to 2 have their own scenes; from 3 on, the place minus 3 is the number of torches.
constexpr const char* kBackdrops[10] = {
    "BackdropMain", "BackdropArch", "BackdropMap",  "BackdropMPDEmpty", "BackdropMPD1",
    "BackdropMPD2", "BackdropMPD3", "BackdropMPD4", "BackdropMPD5",     "BackdropMPD6",
};
constexpr const char* kAllyNames[9] = {
    "Ally", "Ally-00a", "Ally-00b", "Ally-01a", "Ally-01b", "Ally-02a", "Ally-02b", "Ally-03a", "Ally-03b",
};
// The names carry meaning: the third character, H or V, sets the orientation of a track, and the
// text Scroll_Bar_BG tells tracks from arrows.
constexpr const char* kScrollPieces[14] = {
    "0-H-Left_Arrow",    "0-H-Scroll_Bar_BG", "0-H-Right_Arrow",   "1-V-Up_Arrow",      "1-V-Scroll_Bar_BG",
    "1-V-Down_Arrow",    "1-H-Down_Arrow",    "1-H-Scroll_Bar_BG", "1-H-Up_Arrow",      "2-H-Scroll_Bar_BG",
    "2-V-Scroll_Bar_BG", "3-V-Scroll_Bar_BG", "4-V-Scroll_Bar_BG", "5-V-Scroll_Bar_BG",
};
constexpr const char* kThumbs[6] = {
    "0-H-Scroll_Bar", "1-V-Scroll_Bar", "0-V-Scroll_Bar", "1-H-Scroll_Bar", "2-H-Scroll_Bar", "2-V-Scroll_Bar",
};

int IndexOf(const char* const* names, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// Width 0 is the signal for an unknown name, which FrontEndPicture tests before using the result.
fixtures::PngImage NoPicture()
{
    fixtures::PngImage image;
    image.width = 0;
    image.height = 0;
    return image;
}

} // namespace

const std::vector<std::string>& FrontEndArtNames()
{
    static const std::vector<std::string> names = [] {
        // Names are put together just as FrontEndArtPicture compares them. One listed here that it
        // can't match would come back with width 0 instead of raising an error.
        std::vector<std::string> list;
        for (const char* base : kButtonBases)
            for (const char* suffix : kVariantSuffixes)
                list.push_back(std::string(base) + suffix + ".png");
        list.push_back("Tick-0.png");
        list.push_back("Tick-1.png");
        for (const char* state : {"0", "1"})
            for (const char* suffix : kVariantSuffixes)
                list.push_back(std::string("Tick_Toggle-") + state + suffix + ".png");
        for (const char* piece : kScrollPieces)
            list.push_back(std::string(piece) + ".png");
        for (const char* thumb : kThumbs)
            list.push_back(std::string(thumb) + ".png");
        list.push_back("Cursor\\C-Pointer.png");
        list.push_back("Cursor\\C-Pointer-2.png");
        list.push_back("Logo.png");
        list.push_back("Logo-Japanese.png");
        for (const char* ally : kAllyNames)
            list.push_back(std::string(ally) + ".png");
        for (const char* tile : kTileNames)
            list.push_back(std::string("BG_Tiles\\BG-") + tile + ".png");
        for (const char* backdrop : kBackdrops)
            list.push_back(std::string("2D-BG\\") + backdrop + ".png");
        list.push_back("TitleScreen\\TitleScreen.png");
        list.push_back("TitleScreen\\TitleScreen-Japanese.png");
        return list;
    }();
    return names;
}

fixtures::PngImage FrontEndArtPicture(const std::string& member)
{
    // The length is tested first, because size() - 4 on a shorter name would wrap round to a huge
    // position.
    if (member.size() < 4 || member.compare(member.size() - 4, 4, ".png") != 0)
        return NoPicture();
    const std::string name = member.substr(0, member.size() - 4);
    for (int base = 0; base < 4; ++base)
        for (int variant = 0; variant < 3; ++variant)
            if (name == std::string(kButtonBases[base]) + kVariantSuffixes[variant]) {
                Canvas canvas(48, 48);
                static const uint32_t plates[4] = {Argb(255, 50, 150, 60), Argb(255, 170, 40, 30),
                                                   Argb(255, 50, 90, 170), Argb(255, 150, 110, 40)};
                RoundButton(canvas, plates[base], base, variant);
                return ToPng(canvas, true);
            }
    if (name == "Tick-0" || name == "Tick-1") {
        Canvas canvas(24, 24);
        TickBox(canvas, name == "Tick-1", 0);
        return ToPng(canvas, true);
    }
    for (int state = 0; state < 2; ++state)
        for (int variant = 0; variant < 3; ++variant)
            if (name == std::string("Tick_Toggle-") + char('0' + state) + kVariantSuffixes[variant]) {
                Canvas canvas(24, 24);
                TickBox(canvas, state == 1, variant);
                return ToPng(canvas, true);
            }
    if (const int piece = IndexOf(kScrollPieces, 14, name); piece >= 0) {
        const bool horizontal = name[2] == 'H';
        const bool track = name.find("Scroll_Bar_BG") != std::string::npos;
        // Tracks are 64 long and 16 across, arrows 16 x 16.
        Canvas canvas(track && horizontal ? 64 : 16, track && !horizontal ? 64 : 16);
        // A track is brightened by twice its table place. An arrow's direction comes from the word
        // in its name, not from H or V: 1-H-Up_Arrow points up.
        if (track)
            Track(canvas, piece * 2);
        else
            Arrow(canvas, name.find("Left") != std::string::npos    ? 0
                          : name.find("Right") != std::string::npos ? 1
                          : name.find("Up") != std::string::npos    ? 2
                                                                    : 3);
        return ToPng(canvas, true);
    }
    // IndexOf compares whole names, so 0-H-Scroll_Bar isn't mistaken for the track
    // 0-H-Scroll_Bar_BG.
    if (IndexOf(kThumbs, 6, name) >= 0) {
        const bool horizontal = name[2] == 'H';
        Canvas canvas(horizontal ? 32 : 16, horizontal ? 16 : 32);
        Thumb(canvas);
        return ToPng(canvas, false);
    }
    if (name == "Cursor\\C-Pointer" || name == "Cursor\\C-Pointer-2") {
        Canvas canvas(32, 32);
        Pointer(canvas, name == "Cursor\\C-Pointer-2");
        return ToPng(canvas, false);
    }
    if (name == "Logo" || name == "Logo-Japanese") {
        Canvas canvas(200, 100);
        Logo(canvas, name == "Logo-Japanese");
        return ToPng(canvas, true);
    }
    if (const int ally = IndexOf(kAllyNames, 9, name); ally >= 0) {
        Canvas canvas(16, 16);
        AllyIcon(canvas, ally);
        return ToPng(canvas, true);
    }
    if (name.rfind("BG_Tiles\\BG-", 0) == 0) {
        // The prefix has 12 characters, and the rest is the table name. An unknown tile falls
        // through to NoPicture at the end.
        if (const int tile = IndexOf(kTileNames, 24, name.substr(12)); tile >= 0) {
            Canvas canvas(256, 32);
            Tile(canvas, tile);
            return ToPng(canvas, true);
        }
    }
    // The match is case-sensitive, so the splash pictures under "2d-BG" don't enter here and are
    // left to FrontEndPicture.
    if (name.rfind("2D-BG\\", 0) == 0) {
        const int backdrop = IndexOf(kBackdrops, 10, name.substr(6));
        if (backdrop >= 0) {
            Canvas canvas(640, 480);
            if (backdrop == 0)
                CaveBackground(canvas, {{320, 210, 330}, {40, 440, 120}, {600, 440, 120}}, 0);
            else if (backdrop == 1)
                ArchBackground(canvas);
            else if (backdrop == 2)
                MapBackground(canvas);
            else {
                // The pet-dungeon backdrops: one torch more per level done.
                std::vector<std::array<int, 3>> torches;
                // BackdropMPDEmpty, at place 3, gets no torches and BackdropMPD6, at place 9, gets
                // six, from x = 60 to x = 580.
                for (int i = 0; i < backdrop - 3; ++i)
                    torches.push_back({60 + i * 104, 90, 110});
                // This light sits below the bottom edge and is present in every one of these
                // backdrops, so even the one without torches has a glow at its foot.
                torches.push_back({320, 520, 200});
                CaveBackground(canvas, torches, 20);
            }
            return ToPng(canvas, false);
        }
    }
    if (name == "TitleScreen\\TitleScreen" || name == "TitleScreen\\TitleScreen-Japanese") {
        Canvas canvas(640, 480);
        TitleScreen(canvas, name == "TitleScreen\\TitleScreen-Japanese");
        return ToPng(canvas, false);
    }
    return NoPicture();
}

} // namespace tools
