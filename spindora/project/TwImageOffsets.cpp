/*
 * Turns the stored transform settings into whole-pixel shifts for a cell. The free functions do
 * the arithmetic on nodes and plain numbers; the project's methods at the end look up the node and
 * the column count, call them and split the point into dx and dy. For the wobble, two stored
 * points are fitted to an ellipse, the column becomes a turning angle and the ellipse is sampled
 * there. No result is kept between calls, so a changed setting takes effect at the next query.
 */
#include "spindora/project/TwImageOffsets.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/project/ProjectLogging.h"
#include "spindora/project/TwObjectProject.h"

#include <cmath>
#include <limits>

namespace {

// A fit beyond this is the sign of nearly collinear points, not of a real wobble.
const float maxSemiAxis = 100000.0f;

// Library functions evaluated in double precision and stored back in single precision.
float sqrtf1(float v) { return float(std::sqrt(double(v))); }
float sinf1(float v) { return float(std::sin(double(v))); }
float cosf1(float v) { return float(std::cos(double(v))); }
float atan2f1(float y, float x) { return float(std::atan2(double(y), double(x))); }
float degrees(float radians) { return float(double(radians) * 180.0 / M_PI); }

// Nearest integer, halves rounded up: -2.5 gives -2, 2.5 gives 3.
int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

// Clamps while the value is still 64 bits wide, before the cast: 3000000000 becomes 2147483647
// instead of a negative number.
int saturated(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

// The project's transform node, or null before the first load.
const RtvConfigObjectTransform* transformNode(const RtvConfigObject* configuration)
{
    if (!configuration || !configuration->imageprocessing)
        return nullptr;
    return configuration->imageprocessing->transform;
}

// Looks the node up without testing the transform node's enable flag; imageOffset makes that test
// itself.
const RtvConfigObjectTransformDewobble* dewobbleNode(const RtvConfigObject* configuration, int row, int state)
{
    const RtvConfigObjectTransform* transform = transformNode(configuration);
    return transform ? transform->dewobbleTransform(row, state) : nullptr;
}

} // namespace

// Puts both points into x²/a² + y²/b² = 1 and solves for the squared semi-axes. For (10, 0) and
// (0, 5), b2 = -2500 / -100 = 25 and a2 = 100, so a = 10, b = 5 and the phase is 0.
TwDewobbleEllipse TwDewobbleEllipse::fit(int x1, int y1, int x2, int y2)
{
    TwDewobbleEllipse e;
    // A point at the origin lies on no ellipse around the origin, and an unset pair of offsets
    // ends here too.
    if ((x1 == 0 && y1 == 0) || (x2 == 0 && y2 == 0))
        return e;

    const float X1 = float(x1), Y1 = float(y1), X2 = float(x2), Y2 = float(y2);
    const float X1s = X1 * X1, Y1s = Y1 * Y1, X2s = X2 * X2, Y2s = Y2 * Y2;
    float a = 0.0f, b = 0.0f, phi = 0.0f;

    if (X1s != X2s) {
        const float b2 = (Y1s * X2s - Y2s * X1s) / (X2s - X1s);
        // With equal y the motion is treated as a horizontal line: b stays 0, and the phase comes
        // from the branch below.
        if (b2 > 0.0f && Y1 != Y2) {
            b = sqrtf1(b2);
            // When the first point is the top or bottom of the ellipse, 1 - Y1s / b2 is 0, so the
            // second point has to supply a. For (0, 5) and (10, 0), b = 5 = |Y1| and a2 = 100 / (1
            // - 0) = 100.
            const float a2 = (b == std::fabs(Y1) && b2 > Y2s) ? X2s / (1.0f - Y2s / b2)
                                                              : X1s / (1.0f - Y1s / b2);
            a = sqrtf1(a2);
        } else {
            // Purely horizontal motion: x(t) = a cos(t + phi) with x(0) = X1 and x(90) = X2.
            const float beta = atan2f1(X2, X1);
            const float sinBeta = sinf1(beta);
            phi = -beta;
            // X1 = 3 and X2 = 4 give beta of about 53.1 degrees and a = 4 / 0.8 = 5; then 5
            // cos(-53.1) = 3 and 5 cos(36.9) = 4.
            a = (X1 < X2 && sinBeta != 0.0f) ? std::fabs(X2 / sinBeta) : std::fabs(X1 / cosf1(beta));
        }
    } else if (Y1s == Y2s) {
        // Equal squares leave nothing to solve for, so a circle is taken: (3, 4) and (-3, 4) give
        // radius 5.
        a = b = sqrtf1(X1s + Y1s);
    } else {
        // Mirrored x with different |y| fits no such ellipse: (5, 3) and (-5, 4) give a2 = 25,
        // then b2 = 9 / 0, which the check below rejects.
        const float a2 = (X1s * Y2s - X2s * Y1s) / (Y2s - Y1s);
        if (a2 > 0.0f && X1 != X2) {
            a = sqrtf1(a2);
            const float b2 = (a == std::fabs(X1) && a2 > X2s) ? Y2s / (1.0f - X2s / a2)
                                                              : Y1s / (1.0f - X1s / a2);
            b = sqrtf1(b2);
        } else {
            // Purely vertical motion: y(t) = b sin(t + phi) with y(0) = Y1 and y(90) = Y2.
            phi = atan2f1(Y1, Y2);
            const float cosPhi = cosf1(phi);
            // Y1 = 3 and Y2 = 4 give phi of about 36.9 degrees and b = 4 / 0.8 = 5.
            b = (Y1 < Y2 && cosPhi != 0.0f) ? std::fabs(Y2 / cosPhi) : std::fabs(Y1 / sinf1(phi));
        }
    }

    // Also catches the infinities of a division by zero above.
    if ((a == 0.0f && b == 0.0f) || std::isnan(a) || std::isnan(b) || std::fabs(a) > maxSemiAxis
        || std::fabs(b) > maxSemiAxis)
        return e;

    // Dividing by the semi-axes maps the ellipse to the unit circle, where atan2 yields the
    // parameter. Straight-line motion skips this and keeps the phase found above.
    if (a > 0.0f && b > 0.0f) {
        phi = atan2f1(Y1 / b, X1 / a);
        // The shorter way from major to minor point sets the direction. Parameters of 170 and -170
        // degrees differ by -340, which becomes +20, so the turn is not reversed.
        float delta = atan2f1(Y2 / b, X2 / a) - phi;
        if (delta < -float(M_PI))
            delta += float(2.0 * M_PI);
        if (delta > float(M_PI))
            delta -= float(2.0 * M_PI);
        e.reversed = delta < 0.0f;
        qCDebug(lcProject) << "dewobble phase" << degrees(phi) << "delta" << degrees(delta);
    }

    e.a = a;
    e.b = b;
    e.phase = phi;
    e.valid = true;
    return e;
}

// With a = 10, b = 5 and phase 0, 45 degrees gives (7.07, 3.54), rounded to (7, 4); reversed, it
// gives (7, -4).
QPoint TwDewobbleEllipse::offsetAt(float angle) const
{
    if (!valid)
        return QPoint();
    const float t = reversed ? -angle : angle;
    const float theta = float(double(t) * M_PI / 180.0 + double(phase));
    const int dx = roundHalfUp(double(a) * std::cos(double(theta)));
    const int dy = roundHalfUp(double(b) * std::sin(double(theta)));
    qCDebug(lcProject) << "dewobble a" << a << "b" << b << "t" << t << "phase" << phase << "dx" << dx
                        << "dy" << dy;
    return QPoint(dx, dy);
}

// For 36 columns and anchor 34, column 1 gives -33 + 36 = 3 steps of 10 degrees, so 30. The row
// length is added once, so an anchor far outside the row can leave a negative angle, which sine
// and cosine accept.
float dewobbleAngle(int column, int anchor, int columns)
{
    const int n = qMax(1, columns);
    // 64 bits: anchor and column come from the project file and may be anything.
    qint64 k = qint64(column) - qint64(anchor);
    if (column < anchor)
        k += n;
    const float step = 360.0f / float(n);
    return float(k) * step;
}

QPoint rowOffset(const RtvConfigObjectTransformDewobble* dewobble)
{
    if (!dewobble)
        return QPoint();
    return QPoint(dewobble->rowOffX(), dewobble->rowOffY());
}

QPoint dewobbleOffset(const RtvConfigObjectTransformDewobble* dewobble, int column, int columns)
{
    if (!dewobble)
        return QPoint();
    const TwDewobbleEllipse ellipse = TwDewobbleEllipse::fit(
        dewobble->majorOffX(), dewobble->majorOffY(), dewobble->minorOffX(), dewobble->minorOffY());
    return ellipse.offsetAt(dewobbleAngle(column, dewobble->anchorImage(), columns));
}

QPoint imageOffset(const RtvConfigObjectTransform* transform, int row, int column, int state, int columns)
{
    if (!transform || !transform->enable())
        return QPoint();
    // Summed in 64 bits and clamped once at the end, so offsets of opposite sign can still cancel.
    qint64 dx = 0, dy = 0;
    if (const RtvConfigObjectTransformIndividual* individual = transform->individualTransform(row, column, state)) {
        dx += individual->offX();
        dy += individual->offY();
    }
    const RtvConfigObjectTransformDewobble* dewobble = transform->dewobbleTransform(row, state);
    const QPoint wobble = dewobbleOffset(dewobble, column, columns);
    const QPoint shift = rowOffset(dewobble);
    dx += qint64(wobble.x()) + shift.x();
    dy += qint64(wobble.y()) + shift.y();
    // Hand-edited offsets near the int limits must not wrap around.
    return QPoint(saturated(dx), saturated(dy));
}

// The leading :: is needed in these three methods, because the plain name would find the member
// itself. The column is unused: the shift is the same along the row.
void TwObjectProject::rowOffset(int& dx, int& dy, int row, int /*column*/, int state) const
{
    const QPoint offset = ::rowOffset(dewobbleNode(m_configuration, row, state));
    dx = offset.x();
    dy = offset.y();
}

void TwObjectProject::dewobbleOffset(int& dx, int& dy, int row, int column, int state) const
{
    const QPoint offset = ::dewobbleOffset(dewobbleNode(m_configuration, row, state), column, m_columns);
    dx = offset.x();
    dy = offset.y();
}

void TwObjectProject::imageOffset(int& dx, int& dy, int row, int column, int state) const
{
    const QPoint offset = ::imageOffset(transformNode(m_configuration), row, column, state, m_columns);
    dx = offset.x();
    dy = offset.y();
}
