#pragma once
// A picture read one row at a time, top to bottom, for a scaling that never needs the whole
// picture in memory (a decoder that hands out its rows as it decodes them). Rows are 8-bit
// RGBA, the layout of an 8-bit TwImage.

#include <QString>
#include <QtGlobal>

class TwScaleRowSource {
public:
    virtual ~TwScaleRowSource() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Row y (0 <= y < height), width x 4 bytes valid until the next call; rows are asked for in
    // increasing order (a row may be asked for again while it is the latest). Null when the row
    // cannot be had (a decoding error, a row asked for after later ones): the source has failed.
    virtual const uchar* row(int y) = 0;
    // Whether a row could not be had; errorString says why.
    virtual bool hasFailed() const = 0;
    virtual QString errorString() const = 0;
};
