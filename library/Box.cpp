/*
 * Combines and orders integer boxes whose right and bottom edges belong to the box.
 */
#include "library/Box.h"

#include <algorithm>
#include <utility>

void QvBox::Intersect(QvBox& out, const QvBox& other) const
{
    // Built apart from out, so that out may be this box or other.
    QvBox box;
    box.left = std::max(left, other.left);
    box.top = std::max(top, other.top);
    // Spans 0..5 and 8..10 give left 8 and a smaller right of 5, which is raised to 8.
    box.right = std::max(std::min(right, other.right), box.left);
    box.bottom = std::max(std::min(bottom, other.bottom), box.top);
    out = box;
}

int QvBox::Overlaps(const QvBox& other) const
{
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom ? 1 : 0;
}

void QvBox::Union(QvBox& out, const QvBox& other) const
{
    QvBox box;
    box.left = std::min(left, other.left);
    box.top = std::min(top, other.top);
    box.right = std::max(right, other.right);
    box.bottom = std::max(bottom, other.bottom);
    out = box;
}

void QvBox::Normalise()
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}
