/*
 * Turns small geometric descriptions and SVG path data into QPainterPath objects for drawing
 * icons. Each shape builds its path from its own fields, and the free functions at the end
 * dispatch over the shape variant. SVG text goes through a token reader into a parser that tracks
 * the current point, the subpath start and the last control point, and arcs are converted to
 * cubics on the way. GlyphPath parses its text on first use and keeps the result.
 */
#include "ui/icons/glyph.h"

#include "ui/shape/superellipse.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrin {

namespace {

// Counts actual parses, not calls to path(), so a cached glyph adds nothing to it.
int glyphParses = 0;

// A zero vector stays zero instead of dividing by zero, so coinciding points in the callers give
// no offset.
QPointF unit(const QPointF &v)
{
    const double len = std::hypot(v.x(), v.y());
    return len == 0 ? QPointF() : v / len;
}

double lengthOf(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

// Reads SVG path data one token at a time.
class PathDataReader {
public:
    explicit PathDataReader(const QString &data)
        : data_(data)
    {
    }

    void skipSeparators()
    {
        while (pos_ < data_.size() && (data_[pos_].isSpace() || data_[pos_] == u',')) {
            ++pos_;
        }
    }
    [[nodiscard]] bool atEnd()
    {
        skipSeparators();
        return pos_ >= data_.size();
    }
    // The letter e is left out because it belongs to exponents and no path command uses it.
    [[nodiscard]] bool atCommand()
    {
        skipSeparators();
        return pos_ < data_.size() && data_[pos_].isLetter() && data_[pos_] != u'e' && data_[pos_] != u'E';
    }
    // Reads without a bounds check, so call it only after atCommand() returned true.
    QChar command() { return data_[pos_++]; }
    [[nodiscard]] qsizetype position() const { return pos_; }

    // Takes the longest valid number and leaves the rest, so numbers may touch: "10-5" reads as 10
    // and -5, and "1.5.5" as 1.5 and .5. On failure the position stays at the start of the token,
    // which is the place error messages report.
    std::optional<double> number()
    {
        skipSeparators();
        const qsizetype start = pos_;
        qsizetype i = pos_;
        if (i < data_.size() && (data_[i] == u'+' || data_[i] == u'-')) {
            ++i;
        }
        bool digits = false;
        while (i < data_.size() && data_[i].isDigit()) {
            ++i;
            digits = true;
        }
        if (i < data_.size() && data_[i] == u'.') {
            ++i;
            while (i < data_.size() && data_[i].isDigit()) {
                ++i;
                digits = true;
            }
        }
        if (!digits) {
            return std::nullopt;
        }
        // The exponent is consumed only when a digit follows it. In "2e" the number is 2 and the e
        // stays unread.
        if (i < data_.size() && (data_[i] == u'e' || data_[i] == u'E')) {
            qsizetype j = i + 1;
            if (j < data_.size() && (data_[j] == u'+' || data_[j] == u'-')) {
                ++j;
            }
            if (j < data_.size() && data_[j].isDigit()) {
                while (j < data_.size() && data_[j].isDigit()) {
                    ++j;
                }
                i = j;
            }
        }
        bool ok = false;
        const double value = data_.mid(start, i - start).toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
        pos_ = i;
        return value;
    }

    // Arc flags are single digits and may be packed ("01").
    std::optional<bool> flag()
    {
        skipSeparators();
        if (pos_ < data_.size() && (data_[pos_] == u'0' || data_[pos_] == u'1')) {
            return data_[pos_++] == u'1';
        }
        return std::nullopt;
    }

private:
    // Held by reference, so the string must outlive the reader.
    const QString &data_;
    qsizetype pos_ = 0;
};

// Appends an elliptical arc as cubics (at most 90° each), from the SVG
// endpoint form by way of the centre form.
void arcToCubics(
    QPainterPath &path, QPointF from, double rx, double ry, double xAxisRotation, bool largeArc, bool sweep, QPointF to)
{
    if (from == to) {
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    // SVG draws an arc with a zero radius as a straight line. This also keeps the divisions below
    // away from zero.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = xAxisRotation * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2.0;
    const double dy = (from.y() - to.y()) / 2.0;
    // Half the chord, turned into the ellipse's own axes. In this frame the start is (x1, y1) and
    // the end is (-x1, -y1).
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Above 1 the ellipse is too small to reach both ends, so both radii grow by the same factor.
    // From (0, 0) to (10, 0) with radii of 2, lambda is 25 / 4 = 6.25, and the radii become 2 ×
    // 2.5 = 5.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii were scaled up num is about zero, and rounding may take it just below, where
    // the square root would give NaN.
    double coef = std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both ends. The flags pick one by the sign: equal
    // flags take the centre on the other side of the chord.
    if (largeArc == sweep) {
        coef = -coef;
    }
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2.0;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2.0;
    // Signed angle from u to v, between -π and π. The vectors need no unit length, because atan2
    // uses only the ratio.
    const auto angle
        = [](double ux, double uy, double vx, double vy) { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); };
    const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The angle above is the short way round, so a full turn is added or taken off where its
    // direction disagrees with the sweep flag: -90° with sweep set becomes 270°.
    if (!sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }
    // 270° gives three pieces. The small subtraction keeps a rounding error from turning an exact
    // half circle into three pieces instead of two.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Handle length for a cubic that follows an arc of this angle, as a factor of the derivative:
    // about 0.5523 for 90°. It takes the sign of step, so arcs in either direction work.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    const auto point = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
            cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
            -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double next = t + step;
        const QPointF p0 = point(t);
        // The last piece ends on the given point itself, so rounding leaves no gap before the next
        // command.
        const QPointF p3 = i == segments - 1 ? to : point(next);
        path.cubicTo(p0 + derivative(t) * k, p3 - derivative(next) * k, p3);
        t = next;
    }
}

} // namespace

// On bad data the result is the path built so far, and the message goes to error if one was
// passed. On success error is left untouched, so a caller should clear it beforehand.
QPainterPath parseSvgPathData(const QString &data, QString *error)
{
    QPainterPath path;
    PathDataReader reader(data);
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl; // of the previous cubic or quadratic, for S and T
    QChar previous;
    QChar command;
    const auto fail = [&](const QString &what) {
        if (error != nullptr) {
            *error = what + QStringLiteral(" at position ") + QString::number(reader.position());
        }
        return path;
    };
    while (!reader.atEnd()) {
        // A group of numbers without a letter repeats the last command. "M0 0 10 0 10 10" is thus
        // one move and two lines.
        if (reader.atCommand()) {
            command = reader.command();
        } else if (command.isNull()) {
            return fail(QStringLiteral("path data must start with a command"));
        } else if (command == u'M') {
            command = u'L'; // coordinates after a move are lines
        } else if (command == u'm') {
            command = u'l';
        } else if (command == u'Z' || command == u'z') {
            return fail(QStringLiteral("a number after a close"));
        }
        const bool relative = command.isLower();
        // Relative coordinates count from the point where the command starts, including the
        // control points of curves. For absolute ones the base is (0, 0).
        const QPointF base = relative ? current : QPointF();
        const QChar upper = command.toUpper();
        // Each command reads its numbers before it touches the path, so a command that fails
        // halfway adds nothing.
        auto numbers = [&](int n, double *out) {
            for (int i = 0; i < n; ++i) {
                const auto v = reader.number();
                if (!v) {
                    return false;
                }
                out[i] = *v;
            }
            return true;
        };
        double v[7];
        switch (upper.unicode()) {
        case u'M':
            if (!numbers(2, v)) {
                return fail(QStringLiteral("a move needs two numbers"));
            }
            current = base + QPointF(v[0], v[1]);
            subpathStart = current;
            path.moveTo(current);
            break;
        case u'L':
            if (!numbers(2, v)) {
                return fail(QStringLiteral("a line needs two numbers"));
            }
            current = base + QPointF(v[0], v[1]);
            path.lineTo(current);
            break;
        case u'H':
            if (!numbers(1, v)) {
                return fail(QStringLiteral("a horizontal line needs a number"));
            }
            current.setX(relative ? current.x() + v[0] : v[0]);
            path.lineTo(current);
            break;
        case u'V':
            if (!numbers(1, v)) {
                return fail(QStringLiteral("a vertical line needs a number"));
            }
            current.setY(relative ? current.y() + v[0] : v[0]);
            path.lineTo(current);
            break;
        case u'C':
            if (!numbers(6, v)) {
                return fail(QStringLiteral("a cubic needs six numbers"));
            }
            lastControl = base + QPointF(v[2], v[3]);
            current = base + QPointF(v[4], v[5]);
            path.cubicTo(base + QPointF(v[0], v[1]), lastControl, current);
            break;
        case u'S': {
            if (!numbers(4, v)) {
                return fail(QStringLiteral("a smooth cubic needs four numbers"));
            }
            // The first control point mirrors the previous one only after another cubic. With the
            // current point at (10, 0) and the last control at (8, 3) it becomes (12, -3); after
            // anything else it is the current point.
            const bool follows = previous.toUpper() == u'C' || previous.toUpper() == u'S';
            const QPointF c1 = follows ? current * 2 - lastControl : current;
            lastControl = base + QPointF(v[0], v[1]);
            current = base + QPointF(v[2], v[3]);
            path.cubicTo(c1, lastControl, current);
            break;
        }
        case u'Q': {
            if (!numbers(4, v)) {
                return fail(QStringLiteral("a quadratic needs four numbers"));
            }
            lastControl = base + QPointF(v[0], v[1]);
            const QPointF end = base + QPointF(v[2], v[3]);
            path.quadTo(lastControl, end);
            current = end;
            break;
        }
        case u'T': {
            if (!numbers(2, v)) {
                return fail(QStringLiteral("a smooth quadratic needs two numbers"));
            }
            const bool follows = previous.toUpper() == u'Q' || previous.toUpper() == u'T';
            // The mirrored point is stored again, so a chain of T commands keeps reflecting from
            // one to the next.
            lastControl = follows ? current * 2 - lastControl : current;
            const QPointF end = base + QPointF(v[0], v[1]);
            path.quadTo(lastControl, end);
            current = end;
            break;
        }
        case u'A': {
            if (!numbers(3, v)) {
                return fail(QStringLiteral("an arc needs radii and a rotation"));
            }
            // The flags need their own reader: in "0110" number() would swallow both flags and the
            // coordinate after them as one value.
            const auto large = reader.flag();
            const auto sweepFlag = large ? reader.flag() : std::nullopt;
            if (!large || !sweepFlag || !numbers(2, v + 3)) {
                return fail(QStringLiteral("an arc needs two flags and an end point"));
            }
            const QPointF end = base + QPointF(v[3], v[4]);
            arcToCubics(path, current, v[0], v[1], v[2], *large, *sweepFlag, end);
            current = end;
            break;
        }
        case u'Z':
            path.closeSubpath();
            // A relative command after the close counts from the start of the subpath, not from
            // the last point drawn.
            current = subpathStart;
            break;
        default:
            return fail(QStringLiteral("unknown command ") + command);
        }
        // Set only after the command succeeded, so S and T see the command that really came before
        // them.
        previous = command;
    }
    return path;
}

QPainterPath GlyphPolyline::path() const
{
    QPainterPath out;
    const auto n = vertices.size();
    if (n == 0) {
        return out;
    }
    struct Corner {
        QPointF entry;
        QPointF exit;
    };
    // The rounding never takes more than half of an edge.
    const auto corner = [&](qsizetype i) {
        const QPointF p = vertices[i].offset();
        const QPointF prev = vertices[(i + n - 1) % n].offset();
        const QPointF next = vertices[(i + 1) % n].offset();
        const double r = vertices[i].corner;
        return Corner{p + unit(prev - p) * std::min(r, lengthOf(prev - p) / 2),
            p + unit(next - p) * std::min(r, lengthOf(next - p) / 2)};
    };
    // A closed outline starts after the first corner and rounds that corner last, when i reaches n
    // and wraps to 0. An open line starts and ends on its plain end vertices, and a single open
    // vertex gives just a move.
    out.moveTo(closed ? corner(0).exit : vertices[0].offset());
    const qsizetype last = closed ? n : n - 1;
    for (qsizetype i = 1; i <= last; ++i) {
        const qsizetype j = i % n;
        if (!closed && i == n - 1) {
            out.lineTo(vertices[n - 1].offset());
            break;
        }
        const Corner c = corner(j);
        out.lineTo(c.entry);
        // The vertex itself is the control point, so the curve leaves and arrives along the two
        // edges.
        out.quadTo(vertices[j].offset(), c.exit);
    }
    if (closed) {
        out.closeSubpath();
    }
    return out;
}

QPainterPath GlyphCircle::path() const
{
    QPainterPath out;
    out.addEllipse(QPointF(cx, cy), radius, radius);
    return out;
}

QPainterPath GlyphOval::path() const
{
    QPainterPath out;
    out.addEllipse(QRectF(QPointF(left, top), QPointF(right, bottom)));
    return out;
}

QPainterPath GlyphArc::path() const
{
    QPainterPath out;
    const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
    // Qt's angles are degrees, counter-clockwise on screen.
    const double start = -startAngle * 180.0 / std::numbers::pi;
    const double sweep = -sweepAngle * 180.0 / std::numbers::pi;
    // Without this move arcTo() would first draw a line from the path's current position to the
    // start of the arc.
    out.arcMoveTo(box, start);
    out.arcTo(box, start, sweep);
    return out;
}

QPainterPath GlyphLink::path() const
{
    QPainterPath out;
    const QPointF d = unit(end - start);
    // With a nodeRadius of 3 the line starts 4.8 after one end point and stops 4.8 before the
    // other.
    const double inset = nodeRadius + 1.8;
    out.moveTo(start + d * inset);
    out.lineTo(end - d * inset);
    return out;
}

QPainterPath GlyphBox::path() const
{
    return AppShape::all(radius).pathOf(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

GlyphPath::GlyphPath(GlyphRole role, QString data, bool filled)
    : role(role)
    , filled(filled)
    , data_(std::move(data))
    , parsed_(std::make_shared<std::optional<QPainterPath>>())
{
}

QPainterPath GlyphPath::path() const
{
    // Parse errors are not reported here: bad data leaves the part before the error, which is
    // cached like any other result.
    if (!*parsed_) {
        ++glyphParses;
        *parsed_ = parseSvgPathData(data_);
    }
    return **parsed_;
}

int GlyphPath::parseCount()
{
    return glyphParses;
}

GlyphRole roleOf(const GlyphShape &shape)
{
    // The generic visitor needs a member of this name in every alternative of the variant, so a
    // new shape without one fails to compile. The two functions below rely on the same rule for
    // filled and path().
    return std::visit([](const auto &s) { return s.role; }, shape);
}

bool isFilled(const GlyphShape &shape)
{
    return std::visit([](const auto &s) { return s.filled; }, shape);
}

QPainterPath pathOf(const GlyphShape &shape)
{
    return std::visit([](const auto &s) { return s.path(); }, shape);
}

} // namespace tovrin
