// A cursor in the capture grid: the cell the turntable stands at (or the next picture goes to),
// with the grid's three counts. Used by the turntable host, the capture sequence and the
// position view; a plain value holder on the GUI thread.
#pragma once

#include <QObject>

class TwTurntablePosition : public QObject {
    Q_OBJECT
public:
    explicit TwTurntablePosition(QObject* parent = nullptr);

    // The cursor and the counts; the cursor may stand outside the grid (see index, isFinished).
    int row = 0;
    int column = 0;
    int state = 0;
    int rows = 1;
    int columns = 1;
    int states = 1;

    void set(int column, int row, int state);
    void setCounts(int columns, int rows, int states);
    void setRow(int value) { row = value; }
    void setColumn(int value) { column = value; }
    void setState(int value) { state = value; }

    // column + columns * (row + rows * state); -1 when any of the three is negative or not below
    // its count.
    int index() const;
    // The next cell in reading order: column, then row, then state. The state is not wrapped, so
    // advancing past the last cell leaves state == states.
    void advance();
    // False only while the cursor is inside the grid.
    bool isFinished() const;
};
