// The progress of a capture as a circular picture: one ring of dots per row of the capture grid
// (row 0 outside), one dot per column clockwise from the top, green for pictures that are in, red
// and larger for the next one, gray for the ones to come, black for rows not yet begun; a gray
// marker where the table stands; the mean of the table's and the pictures' progress in percent in
// the middle.
//
// The view holds no run state: it reads the capture window's current sequence whenever it paints
// (the table's cursor from the sequence's host, the pictures' from its download position) and
// falls back to a cursor of its own over the project's grid while the window has no sequence.
// A cell is green by the rule the sequence takes pictures by: its download position passes a cell
// only once the cell's picture was stored, and a watched file only once it reads whole
// (TwTurntableSequence.h); so painting reads no file. GUI thread only.
#pragma once

#include "spindora/capture/TwTurntablePosition.h"

#include <QWidget>

class TwObjectProject;
class TwTurntableSequence;

// What the view reads of the capture window; the window implements it. Both may be null.
class TwTurnTableViewSource {
public:
    virtual ~TwTurnTableViewSource() = default;
    virtual TwObjectProject* currentProject() const = 0;
    virtual TwTurntableSequence* currentSequence() const = 0;
};

class TwTurnTableView : public QWidget {
    Q_OBJECT
public:
    // window is not owned and must outlive the view.
    TwTurnTableView(TwTurnTableViewSource* window, QWidget* parent = nullptr);

    // The cursors as the next paint reads them.
    const TwTurntablePosition& tablePosition() const;
    const TwTurntablePosition& progressPosition() const;
    // The text in the middle, "" when there is no grid.
    QString progressText() const;

public slots:
    void currentImageChanged(int column, int row, int state);
    void currentTableChanged(int column, int row, int state);
    // Takes the project's grid as the view's own cursor's counts.
    void updateRowsColumns();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TwTurnTableViewSource* m_window;
    TwTurntablePosition m_ownPosition;
};
