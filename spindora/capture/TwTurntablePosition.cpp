/*
 * Setters store the cursor and counts unchecked; the bounds are tested only in index(), advance()
 * and isFinished().
 */
#include "spindora/capture/TwTurntablePosition.h"

TwTurntablePosition::TwTurntablePosition(QObject* parent) : QObject(parent) {}

void TwTurntablePosition::set(int newColumn, int newRow, int newState)
{
    column = newColumn;
    row = newRow;
    state = newState;
}

void TwTurntablePosition::setCounts(int newColumns, int newRows, int newStates)
{
    columns = newColumns;
    rows = newRows;
    states = newStates;
}

int TwTurntablePosition::index() const
{
    if (column < 0 || row < 0 || state < 0 || column >= columns || row >= rows || state >= states)
        return -1;
    // With 4 columns and 2 rows, cell (1, 1, 1) gives 1 + 4 * (1 + 2 * 1) = 13.
    return column + columns * (row + rows * state);
}

void TwTurntablePosition::advance()
{
    ++column;
    if (column < columns)
        return;
    column = 0;
    ++row;
    if (row < rows)
        return;
    row = 0;
    ++state;
}

bool TwTurntablePosition::isFinished() const
{
    // A count of 0 finishes the grid at once, so a loop over its cells runs no round.
    return !(column < columns && row < rows && state < states);
}
