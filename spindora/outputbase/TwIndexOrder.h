// The order in which a player's frames are best sent: nearest the start view first.
#pragma once

// Fills indices[0 .. count - 1] with 0 to count - 1 ordered by their distance from start, nearest
// first; of two at the same distance the lower comes first (start 2, count 5: 2, 1, 3, 0, 4). The
// caller provides the array; a count below 1 leaves it untouched.
void orderIndicesByDistance(int* indices, int count, int start);
