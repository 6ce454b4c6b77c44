// SPDX-License-Identifier: MIT
// Draws the program's pictures and writes them as image files:
//   bitmap201.bmp   the button images, ten 16×16 pictures side by side, magenta background
//   bitmap203.bmp   the About box picture, 32×32, magenta background
//   icon128_16.png  the program's icon at 16×16 and 32×32 from the pixel art below,
//   icon128_32.png  transparent background
//   icon128_N.png   the icon at 24, 48, 64, 128 and 256 pixels, drawn from the shapes below,
//                   which follow the 32×32 art
//   icon128.svg     the same shapes as a scalable picture
// Usage: varnok_image_generator FOLDER [--preview]
// With --preview it also writes each picture of pixel art eight times enlarged on a grey
// checkerboard, for looking at the art. The files in resources/images are this program's
// output, committed.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The background of the two .bmp pictures. drawArt paints every '.' with it, and asBitmap then
// drops alpha, so each background pixel of those files holds this opaque colour.
const QRgb kMagenta = qRgb(255, 0, 255);

// One character per pixel. '.' is the background: magenta in bitmaps, transparent in icons.
const std::map<char, QRgb> kPalette = {
    {'k', qRgb(0, 0, 0)},       {'D', qRgb(64, 64, 64)},    {'g', qRgb(128, 128, 128)},
    {'G', qRgb(192, 192, 192)}, {'w', qRgb(255, 255, 255)}, {'l', qRgb(255, 248, 192)},
    {'y', qRgb(248, 216, 88)},  {'Y', qRgb(200, 152, 24)},  {'o', qRgb(232, 184, 128)},
    {'r', qRgb(232, 32, 32)},   {'R', qRgb(152, 0, 0)},     {'n', qRgb(48, 176, 48)},
    {'N', qRgb(0, 112, 0)},     {'b', qRgb(48, 96, 224)},   {'B', qRgb(144, 184, 255)},
    {'4', qRgb(0, 32, 128)},    {'p', qRgb(248, 152, 168)}, {'P', qRgb(192, 80, 104)},
    {'s', qRgb(216, 232, 255)},
};

using Art = std::vector<const char*>;

// The button images, in strip order.
const std::vector<Art> kButtonImages = {
    // 0: a text document
    {"................", "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkGk...",
     "..kwwwwwwwkkkk..", "..kwggggwwwwwk..", "..kwwwwwwwwwwk..", "..kwggggggggwk..",
     "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwggggggggwk..",
     "..kwwwwwwwwwwk..", "..kwgggggwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk.."},
    // 1: a pencil
    {"................", "............kk..", "...........kppk.", "..........kpppk.",
     ".........kGGpk..", "........kyGGk...", ".......kyyYk....", "......kyyYk.....",
     ".....kyyYk......", "....kyyYk.......", "...kyyYk........", "...koYk.........",
     "..kook..........", "..kkk...........", "..k.............", "................"},
    // 2: a cross
    {"................", "................", "..rr.......rr...", "..rrr.....rrr...",
     "...rrr...rrr....", "....rrr.rrr.....", ".....rrrrr......", "......rrr.......",
     ".....rrrrr......", "....rrr.rrr.....", "...rrr...rrr....", "..rrr.....rrr...",
     "..rr.......rr...", "................", "................", "................"},
    // 3: two ticked boxes
    {"................", ".DDDDDDDD.......", ".DwwwwwwD.......", ".DwwwwwND.......",
     ".DwwwwNND.......", ".DNwwNNwD.......", ".DNNNNwwD.......", ".DwNNwDDDDDDDD..",
     ".DDDDDDwwwwwwD..", ".......DwwwwwND.", ".......DwwwwNND.", ".......DNwwNNwD.",
     ".......DNNNNwwD.", ".......DwNNwwwD.", ".......DDDDDDDD.", "................"},
    // 4: two empty boxes
    {"................", ".DDDDDDDD.......", ".DwwwwwwD.......", ".DwwwwwwD.......",
     ".DwwwwwwD.......", ".DwwwwwwD.......", ".DwwwwwwD.......", ".DwwwwwDDDDDDDD.",
     ".DDDDDDDwwwwwwD.", ".......DwwwwwwD.", ".......DwwwwwwD.", ".......DwwwwwwD.",
     ".......DwwwwwwD.", ".......DwwwwwwD.", ".......DDDDDDDD.", "................"},
    // 5: an arrow up
    {"................", ".......4........", "......4B4.......", ".....4Bbb4......",
     "....4Bbbbb4.....", "...4Bbbbbbb4....", "..4Bbbbbbbbb4...", ".4444Bbbbb4444..",
     "....4Bbbbb4.....", "....4Bbbbb4.....", "....4Bbbbb4.....", "....4Bbbbb4.....",
     "....4Bbbbb4.....", "....4444444.....", "................", "................"},
    // 6: an arrow down
    {"................", "................", "....4444444.....", "....4Bbbbb4.....",
     "....4Bbbbb4.....", "....4Bbbbb4.....", "....4Bbbbb4.....", "....4Bbbbb4.....",
     ".4444Bbbbb4444..", "..4Bbbbbbbbb4...", "...4Bbbbbbb4....", "....4Bbbbb4.....",
     ".....4Bbb4......", "......4B4.......", ".......4........", "................"},
    // 7: an opening folder with an arrow
    {".........NNN....", "........NNNNN...", ".......NN...NN..", ".......NN..NNNNN",
     ".kkkk.......NNN.", "kYyyyk.......N..", "kYyyyykkkkkk....", "kYyyyyyyyyyk....",
     "kYyyykkkkkkkkkk.", "kYyyklllllllllk.", "kYykllllllllyk..", "kYklllllllllk...",
     "kkllllllllyk....", "kkkkkkkkkkk.....", "................", "................"},
    // 8: a closed folder
    {"................", "................", ".kkkkk..........", "kllllyk.........",
     "klyyyyykkkkkkkk.", "klllllllllllllYk", "klyyyyyyyyyyyyYk", "klyyyyyyyyyyyyYk",
     "klyyyyyyyyyyyyYk", "klyyyyyyyyyyyyYk", "klyyyyyyyyyyyyYk", "klyyyyyyyyyyyyYk",
     "kYYYYYYYYYYYYYYk", "kkkkkkkkkkkkkkkk", "................", "................"},
    // 9: an eraser
    {"................", "................", "........kkkkkkk.", ".......kpppppkPk",
     "......kpppppkPPk", ".....kwwwwwkPPk.", "....kwwwwwkPPk..", "...kpppppkwPk...",
     "..kkkkkkkwwk....", "..kpppppkwk.....", "..kpppppkk......", "..kkkkkkk.......",
     "................", ".gggggggggggg...", "................", "................"},
};

// A letter with a blue "@" seal: the picture of the About box and the program's icon.
const Art kPicture32 = {
    "................................", "................................",
    "................................", "................................",
    "................................", "kkkkkkkkkkkkkkkkkkkkkkkkkkk.....",
    "kGwwwwwwwwwwwwwwwwwwwwwwwGk.....", "kwGwwwwwwwwwwwwwwwwwwwwwGwk.....",
    "kwwGwwwwwwwwwwwwwwwwwwwGwwk.....", "kwwwGwwwwwwwwwwwwwwwwwGwwwk.....",
    "kwwwwGwwwwwwwwwwwwwwwGwwwwk.....", "kwwwwwGwwwwwwwwwwwwwGwwwwwk.....",
    "kwwwwwwGwwwwwwwwwwwGwwwwwwk.....", "kwwwwwwwGwwwwwwwwwGwwwwwwwk.....",
    "kwwwwwwwwGwwwwwwwGwwwwwwwwk.....", "kwwwwwwwwwGGwwwGGwwwwwwwwwk.....",
    "kwwwwwwwwGwwGGGwwGwwwwwwwwk.....", "kwwwwwwwGwwwwwwwwwG4444444......",
    "kwwwwwwGwwwwwwwwwww4bbbbbbb44...", "kwwwwwGwwwwwwwwwww4bbbbbbbbbb4..",
    "kwwwwGwwwwwwwwwww4bbbbwwwwbbbb4.", "kwwwGwwwwwwwwwwww4bbbwbbbbwbbb4.",
    "kwwGwwwwwwwwwwww4bbbwbbwwbbwbbb4", "kwGwwwwwwwwwwwww4bbbwbwbwbbwbbb4",
    "kGwwwwwwwwwwwwww4bbbwbwbwbbwbbb4", "kkkkkkkkkkkkkkkk4bbbwbbwwwwbbbb4",
    "................4bbbwbbbbbbbbbb4", "................4bbbbwwwwwbbbbb4",
    ".................4bbbbbbbbbbbb4.", "..................4bbbbbbbbbb4..",
    "...................44bbbbbb44...", ".....................444444.....",
};

// The 16×16 icon has art of its own, drawn by main directly rather than shrunk from kPicture32.
// Each of its 16 rows must be 16 characters long, or drawArt stops the program.
const Art kIcon16 = {
    "................", "kkkkkkkkkkkkk...", "kGwwwwwwwwwGk...", "kwGwwwwwwwGwk...",
    "kwwGwwwwwGwwk...", "kwwwGGwGGwwwk...", "kwwwGwGww44444..", "kwwGwwww4bbbbb4.",
    "kwGwwww4bbwwwbb4", "kGwwwww4bwbbbwb4", "kkkkkkk4bwbwwwb4", ".......4bwbwbwb4",
    ".......4bwbwwwb4", ".......4bbwbbbb4", "........4bbwwb4.", ".........44444..",
};

// The icon as shapes on the 32×32 grid of its pixel art: a letter, and a blue seal with a white
// "@" over its lower right corner.
struct Shape {
    // Coordinates on the 32-unit grid. drawShapes scales them to the image size, and svgOf writes
    // them as they are under a 32-unit viewBox.
    QPainterPath path;
    QColor fill;  // invalid: none
    // Used only when strokeWidth is above zero. Otherwise drawShapes sets no pen, and svgOf writes
    // no stroke attributes.
    QColor stroke;
    double strokeWidth = 0;  // 0: none
};

// Builds the shapes in painting order, because drawShapes and svgOf both draw them first to last.
// The seal paints over the letter's lower right corner, and the two white strokes of the "@" paint
// over the seal.
std::vector<Shape> iconShapes() {
    const QColor black(0, 0, 0), grey(128, 128, 128), white(255, 255, 255);
    const QColor blue(48, 96, 224), darkBlue(0, 32, 128);
    std::vector<Shape> shapes;

    QPainterPath letter;
    // Edges on half units put a 1-unit stroke on whole pixels at 32×32. The rectangle runs from
    // 0.5 to 26.5 across and 5.5 to 25.5 down, so its outline covers columns 0 and 26 and rows 5
    // and 25, the black border of kPicture32.
    letter.addRect(QRectF(0.5, 5.5, 26, 20));
    shapes.push_back({letter, white, black, 1});
    QPainterPath folds;
    // The folds are two lines from the top corners that meet at (13.5, 16), and two lines from the
    // bottom corners that stop short of that point, at 10 and 17 across. Each moveTo starts a
    // separate open line, and QColor() leaves the lines unfilled.
    folds.moveTo(1.5, 6.5);
    folds.lineTo(13.5, 16);
    folds.lineTo(25.5, 6.5);
    folds.moveTo(1.5, 24.5);
    folds.lineTo(10, 16.5);
    folds.moveTo(25.5, 24.5);
    folds.lineTo(17, 16.5);
    shapes.push_back({folds, QColor(), grey, 1});

    // A radius of 7.5 round (24, 24), plus half the 1-unit stroke, reaches 16 and 32 on both axes.
    // So the seal touches the grid's right and bottom edges, as the art's seal spans columns and
    // rows 16 to 31.
    const QPointF centre(24, 24);
    QPainterPath seal;
    seal.addEllipse(centre, 7.5, 7.5);
    shapes.push_back({seal, blue, darkBlue, 1});

    // The "@": a small ring, and a stroke that rises beside it and sweeps round it.
    const double ring = 1.7, outer = 4.6;
    QPainterPath inner;
    inner.addEllipse(centre, ring, ring);
    shapes.push_back({inner, QColor(), white, 1.3});
    const double start = -20;  // degrees, counter-clockwise from three o'clock
    const double radians = start * M_PI / 180;
    // sweepStart is where arcTo's arc begins; since y grows downwards, a counter-clockwise angle
    // subtracts the sine. For -20 degrees this gives 24 + 4.6 × 0.940 ≈ 28.32 across and 24 + 4.6
    // × 0.342 ≈ 25.57 down, just below three o'clock.
    const QPointF sweepStart(centre.x() + outer * std::cos(radians),
                             centre.y() - outer * std::sin(radians));
    QPainterPath tail;
    // The stroke starts at (25.7, 21.9), above the ring's right side, runs down that side to
    // (25.7, 24.6) and then curves out to sweepStart. Because the curve ends exactly there, arcTo
    // needs no extra line to reach its start.
    tail.moveTo(centre.x() + ring, centre.y() - ring - 0.4);
    tail.lineTo(centre.x() + ring, centre.y() + 0.6);
    tail.quadTo(QPointF(centre.x() + ring, centre.y() + ring + 0.2), sweepStart);
    // The arc sweeps 290 degrees counter-clockwise from -20, through twelve and nine o'clock, to
    // 270, six o'clock at (24, 28.6). This leaves a 70-degree gap at the lower right, where the
    // tail comes in.
    tail.arcTo(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer), start, 290);
    shapes.push_back({tail, QColor(), white, 1.3});
    return shapes;
}

// Renders the shapes into a size×size image with a transparent background. Scaling by size / 32
// maps the grid onto the image: at 24 pixels a 1-unit stroke is 0.75 pixels wide, and at 256 it is
// 8, with antialiasing softening the fractional edges.
QImage drawShapes(const std::vector<Shape>& shapes, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    for (const Shape& shape : shapes) {
        // The brush and pen are set again for each shape, so one shape's fill or stroke never
        // carries over to the next.
        painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : QBrush(Qt::NoBrush));
        if (shape.strokeWidth > 0) {
            painter.setPen(
                QPen(shape.stroke, shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.drawPath(shape.path);
    }
    return image;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string written = text;
    while (written.back() == '0')
        written.pop_back();
    if (written.back() == '.')
        written.pop_back();
    return written == "-0" ? "0" : written;
}

// Writes a colour as #rrggbb in lower-case hex, dropping alpha; the seven characters and the
// terminator fill the buffer exactly. For example, the seal's blue (48, 96, 224) becomes #3060e0.
std::string color(const QColor& value) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", value.red(), value.green(), value.blue());
    return text;
}

// The shapes as an SVG picture of 256×256 on the same 32-unit grid.
std::string svgOf(const std::vector<Shape>& shapes) {
    // The 32-unit viewBox lets the path data use the shapes' grid coordinates unchanged, while
    // width and height show the picture at 256 pixels, eight per unit.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 32 32\">\n";
    for (const Shape& shape : shapes) {
        std::string data;
        // QPainterPath stores its curves, including the ellipses, the arc and the quadTo, as cubic
        // Béziers. A CurveToElement holds the first control point, and two CurveToDataElements
        // follow with the second control point and the end point. Writing C before the first and a
        // space before each of the others gives SVG's C command with its three points.
        for (int i = 0; i < shape.path.elementCount(); ++i) {
            const QPainterPath::Element element = shape.path.elementAt(i);
            switch (element.type) {
                case QPainterPath::MoveToElement:
                    data += "M";
                    break;
                case QPainterPath::LineToElement:
                    data += "L";
                    break;
                case QPainterPath::CurveToElement:
                    data += "C";
                    break;
                case QPainterPath::CurveToDataElement:
                    data += " ";
                    break;
            }
            // Each element adds one point, and a command letter comes right before its first
            // number, as in M1.5 6.5L13.5 16, which SVG path syntax accepts.
            data += number(element.x) + " " + number(element.y);
        }
        // An invalid fill becomes none, and stroke attributes appear only for a positive width,
        // with round caps and joins. This matches the pen drawShapes uses, so the SVG and the PNG
        // icons agree.
        svg += "  <path d=\"" + data + "\" fill=\"" +
               (shape.fill.isValid() ? color(shape.fill) : "none") + "\"";
        if (shape.strokeWidth > 0) {
            svg += " stroke=\"" + color(shape.stroke) + "\" stroke-width=\"" +
                   number(shape.strokeWidth) +
                   "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        }
        svg += "/>\n";
    }
    return svg + "</svg>\n";
}

// Writes the text to folder/name byte for byte, replacing any existing file. A failed open or a
// short write prints the path and returns false; QFile closes the file when it goes out of scope.
bool saveText(const std::string& text, const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Turns a picture of characters into pixels. The width is the first row's length, and every row
// must match it. Any character other than '.' that kPalette lacks stops the program with a message
// and status 1. Every pixel is set, so the image needs no fill first.
QImage drawArt(const Art& art, QRgb background) {
    const int height = static_cast<int>(art.size());
    const int width = static_cast<int>(std::string(art[0]).size());
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const std::string row = art[static_cast<std::size_t>(y)];
        if (static_cast<int>(row.size()) != width) {
            std::fprintf(stderr, "row %d is %zu pixels wide, not %d\n", y, row.size(), width);
            std::exit(1);
        }
        for (int x = 0; x < width; ++x) {
            char c = row[static_cast<std::size_t>(x)];
            // '.' takes the caller's background: magenta for the bitmaps, fully transparent for
            // the icons.
            if (c == '.') {
                image.setPixel(x, y, background);
                continue;
            }
            auto color = kPalette.find(c);
            if (color == kPalette.end()) {
                std::fprintf(stderr, "no color for '%c'\n", c);
                std::exit(1);
            }
            image.setPixel(x, y, color->second);
        }
    }
    return image;
}

// A bitmap: 24 bits per pixel, no alpha.
QImage asBitmap(const QImage& image) {
    // The strip and the picture have only opaque pixels, because their '.' became magenta, so
    // converting to 24-bit RGB discards only the alpha channel itself.
    return image.convertToFormat(QImage::Format_RGB888);
}

// Makes an eightfold preview on a checkerboard of 8-pixel squares. x and y step by 8, so (x + y) /
// 8 is the square's column plus its row: square (1, 0) is dark and (1, 1) is light. Drawing the
// image into the whole preview rectangle turns each pixel into an 8×8 block, and transparent
// pixels let the squares show through. The 160×16 strip becomes 1280×128.
QImage enlarged(const QImage& image) {
    const int scale = 8;
    QImage preview(image.width() * scale, image.height() * scale, QImage::Format_RGB32);
    QPainter painter(&preview);
    for (int y = 0; y < preview.height(); y += scale) {
        for (int x = 0; x < preview.width(); x += scale) {
            bool dark = ((x + y) / scale) % 2;
            painter.fillRect(x, y, scale, scale,
                             dark ? QColor(200, 200, 200) : QColor(232, 232, 232));
        }
    }
    painter.drawImage(preview.rect(), image);
    return preview;
}

// No format is passed, so QImage::save picks one from the name's extension, .bmp or .png. A
// failure prints the path.
bool save(const QImage& image, const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    if (!image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with status 2 when the folder is missing, 1 when any file cannot be written, and 0
// otherwise. A second argument other than --preview is ignored, as is anything after it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--preview]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool preview = argc > 2 && std::string(argv[2]) == "--preview";

    // Ten 16-pixel images make the strip 160 wide, and together they cover every pixel. Source
    // composition copies each image's pixels, alpha included, instead of blending them over the
    // strip's unset contents. The painter is scoped so that it ends before the strip is used.
    QImage strip(16 * static_cast<int>(kButtonImages.size()), 16, QImage::Format_ARGB32);
    {
        QPainter painter(&strip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (std::size_t i = 0; i < kButtonImages.size(); ++i) {
            painter.drawImage(static_cast<int>(i) * 16, 0, drawArt(kButtonImages[i], kMagenta));
        }
    }
    // kPicture32 is drawn twice: on magenta for the About bitmap and on transparency for the
    // 32-pixel icon.
    const QImage picture = drawArt(kPicture32, kMagenta);
    const QImage icon32 = drawArt(kPicture32, qRgba(0, 0, 0, 0));
    const QImage icon16 = drawArt(kIcon16, qRgba(0, 0, 0, 0));

    // The && chain stops at the first failure, so files after it are not written.
    bool ok = save(asBitmap(strip), folder, "bitmap201.bmp") &&
              save(asBitmap(picture), folder, "bitmap203.bmp") &&
              save(icon16, folder, "icon128_16.png") && save(icon32, folder, "icon128_32.png");
    const std::vector<Shape> shapes = iconShapes();
    // Once ok is false, the short circuit skips the sizes that remain.
    for (int size : {24, 48, 64, 128, 256}) {
        ok = ok &&
             save(drawShapes(shapes, size), folder, "icon128_" + std::to_string(size) + ".png");
    }
    ok = ok && saveText(svgOf(shapes), folder, "icon128.svg");
    // Previews are written only when every other file succeeded, and only for the four pictures of
    // pixel art, not for the drawn shapes.
    if (ok && preview) {
        ok = save(enlarged(strip), folder, "preview201.png") &&
             save(enlarged(picture), folder, "preview203.png") &&
             save(enlarged(icon16), folder, "preview128_16.png") &&
             save(enlarged(icon32), folder, "preview128_32.png");
    }
    return ok ? 0 : 1;
}
