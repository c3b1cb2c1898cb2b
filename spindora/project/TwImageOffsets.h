// Per-image offsets: each cell's crop rectangle moves by the sum of its individual offset, a
// dewobble offset that follows an ellipse as the turntable turns, and its row's offset. The
// settings live under the image processing's transform node; the project's imageOffset,
// dewobbleOffset and rowOffset read them through the functions here.
#pragma once

#include <QPoint>

class RtvConfigObjectTransform;
class RtvConfigObjectTransformDewobble;

// The axis-aligned ellipse around the turntable's axis on which a row's pictures wobble. Built
// from the major point (the offset of the anchor picture) and the minor point (a point the motion
// passes through). The numbers are kept in single precision as the stored projects were tuned
// with that arithmetic.
struct TwDewobbleEllipse {
    float a = 0.0f;         // horizontal semi-axis
    float b = 0.0f;         // vertical semi-axis
    float phase = 0.0f;     // parameter of the anchor picture, in radians
    bool reversed = false;  // the turn runs towards negative angles
    bool valid = false;     // false: no usable ellipse, every offset is (0, 0)

    // Fits the ellipse through major (x1, y1) and minor (x2, y2). Invalid when either point is
    // (0, 0), when both semi-axes are 0, or when a semi-axis is not finite or larger than 100000.
    static TwDewobbleEllipse fit(int x1, int y1, int x2, int y2);

    // The offset of the picture turned by angle degrees from the anchor, rounded to the nearest
    // pixel with halves rounded up; (0, 0) when invalid.
    QPoint offsetAt(float angle) const;
};

// The turning angle in degrees of column from the anchor column in a row of columns pictures;
// the count continues at column 0 after the last column.
float dewobbleAngle(int column, int anchor, int columns);

// "rowoffx", "rowoffy" of the node; (0, 0) without a node.
QPoint rowOffset(const RtvConfigObjectTransformDewobble* dewobble);

// The dewobble offset of column in a row of columns pictures; (0, 0) without a node.
QPoint dewobbleOffset(const RtvConfigObjectTransformDewobble* dewobble, int column, int columns);

// The total offset of the cell: individual + dewobble + row offset while the transform node is
// enabled, otherwise (0, 0); also (0, 0) without a transform node.
QPoint imageOffset(const RtvConfigObjectTransform* transform, int row, int column, int state, int columns);
