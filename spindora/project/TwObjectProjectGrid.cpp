// Grid editing of TwObjectProject: inserting, moving, removing, swapping and selecting pictures.
// The operations work on the rows of the grid (runs of `columns` consecutive cells) and on the
// cells' file names, a cell without file name counting as an empty place. Pictures that lose
// their place go to the spare project (the light table's strip) when there is one.
#include "spindora/project/TwObjectProject.h"

namespace {

// Spare projects are plain pointers set by the light table; this bound keeps a project that was
// (wrongly) made the spare of its own spare from recursing for ever.
thread_local int spareHandOverDepth = 0;
const int maximumSpareHandOverDepth = 4;

// Hands picture to the spare strip, in its first free place; false when there is no spare
// project or it takes nothing.
bool handToSpare(TwObjectProject* spare, TwObjectProject* self, const TwObjectImagePtr& picture)
{
    if (!spare || spare == self || spareHandOverDepth >= maximumSpareHandOverDepth)
        return false;
    ++spareHandOverDepth;
    const bool placed = spare->insertImageAt(picture, TwObjectImagePtr(), false);
    --spareHandOverDepth;
    return placed;
}

// A picture pushed out of the grid goes to the spare strip, or leaves every grid.
void dropToSpare(TwObjectProject* spare, TwObjectProject* self, const TwObjectImagePtr& picture)
{
    if (!handToSpare(spare, self, picture))
        picture->setProject(nullptr);
}

} // namespace

bool TwObjectProject::insertImageAt(const TwObjectImagePtr& image, const TwObjectImagePtr& before, bool cascade)
{
    return insertImage(image, before ? indexOfImage(before) : -1, cascade);
}

bool TwObjectProject::insertImage(const TwObjectImagePtr& image, int index, bool cascade)
{
    if (!image)
        return false;
    // An index past the grid has no row to go into; it finds a place like a negative one.
    if (index >= m_images.size())
        index = -1;

    if (index < 0) {
        for (int i = 0; i < m_images.size(); ++i) {
            if (m_images.at(i)->isEmpty()) {
                releaseCell(m_images.at(i));
                m_images[i] = image;
                image->setProject(this);
                return true;
            }
        }
        if (m_autoGrow && setDimensions(m_columns + 1, m_rows, m_states, m_animations)) {
            const int last = m_columns - 1;
            releaseCell(m_images.at(last));
            m_images[last] = image;
            image->setProject(this);
            return true;
        }
        return handToSpare(m_spareProject, this, image);
    }

    // A cascade pushes the last picture of each full row to the front of the next row, down to
    // the last row of the state and animation; a loop rather than recursion so that a tall grid
    // cannot exhaust the stack.
    TwObjectImagePtr incoming = image;
    int at = index;
    for (;;) {
        const int column = at % m_columns;
        const int row = at / m_columns; // counted over the whole grid
        if (!incoming->isEmpty() && m_images.at(at)->isEmpty()) {
            releaseCell(m_images.at(at));
            m_images[at] = incoming;
            incoming->setProject(this);
            return true;
        }

        TwObjectImagePtr pushed;
        bool cascadeOn = false;
        if (m_autoGrow && setDimensions(m_columns + 1, m_rows, m_states, m_animations)) {
            // The row gained an empty last cell, which the shift below overwrites.
            releaseCell(m_images.at(row * m_columns + m_columns - 1));
        } else {
            const TwObjectImagePtr last = m_images.at(row * m_columns + m_columns - 1);
            if (m_spareProject && !last->isEmpty()) {
                cascadeOn = cascade && (row + 1) % m_rows != 0;
                if (cascadeOn)
                    pushed = last;
                else
                    dropToSpare(m_spareProject, this, last);
            } else {
                releaseCell(last);
            }
        }

        const int first = row * m_columns;
        for (int c = m_columns - 1; c > column; --c)
            m_images[first + c] = m_images.at(first + c - 1);
        m_images[first + column] = incoming;
        incoming->setProject(this);

        if (!cascadeOn)
            return true;
        incoming = pushed;
        at = (row + 1) * m_columns;
    }
}

void TwObjectProject::moveImage(const TwObjectImagePtr& target, const TwObjectImagePtr& image)
{
    const int targetIndex = indexOfImage(target);
    const int imageIndex = indexOfImage(image);
    if (targetIndex < 0 || imageIndex < 0 || targetIndex == imageIndex)
        return;

    if (target->isEmpty() && !image->isEmpty()) {
        m_images[targetIndex] = image;
        m_images[imageIndex] = target;
        return;
    }

    // Take the image out of its row; the cells right of it close the gap.
    const int imageRowFirst = imageIndex / m_columns * m_columns;
    const int imageRowLast = imageRowFirst + m_columns - 1;
    for (int i = imageIndex; i < imageRowLast; ++i)
        m_images[i] = m_images.at(i + 1);
    m_images[imageRowLast] = newCell();

    // Make room in the target's row at the target's former index.
    const int targetRowFirst = targetIndex / m_columns * m_columns;
    const int targetRowLast = targetRowFirst + m_columns - 1;
    const TwObjectImagePtr last = m_images.at(targetRowLast);
    if (m_spareProject && !last->isEmpty())
        dropToSpare(m_spareProject, this, last);
    else
        releaseCell(last);
    for (int i = targetRowLast; i > targetIndex; --i)
        m_images[i] = m_images.at(i - 1);
    m_images[targetIndex] = image;
    image->setProject(this);
}

void TwObjectProject::removeImage(const TwObjectImagePtr& image)
{
    const int index = indexOfImage(image);
    if (index < 0)
        return;
    const int rowFirst = index / m_columns * m_columns;
    const int rowLast = rowFirst + m_columns - 1;
    for (int i = index; i < rowLast; ++i)
        m_images[i] = m_images.at(i + 1);
    m_images[rowLast] = newCell();
    if (m_autoShrink && m_columns > 1)
        setDimensions(m_columns - 1, m_rows, m_states, m_animations);
    image->setProject(nullptr);
}

void TwObjectProject::swapImages(const TwObjectImagePtr& a, const TwObjectImagePtr& b)
{
    swapImagesAt(indexOfImage(a), indexOfImage(b));
}

void TwObjectProject::swapImagesAt(int i, int j)
{
    if (i < 0 || j < 0 || i >= m_images.size() || j >= m_images.size())
        return;
    std::swap(m_images[i], m_images[j]);
}

void TwObjectProject::setAllImagesSelected(bool value)
{
    for (const TwObjectImagePtr& cell : qAsConst(m_images))
        cell->setSelected(value);
}

QVector<TwObjectImagePtr> TwObjectProject::selectedImages() const
{
    QVector<TwObjectImagePtr> selected;
    for (const TwObjectImagePtr& cell : m_images) {
        if (cell->isSelected())
            selected.append(cell);
    }
    return selected;
}
