/*
 * Pins down box arithmetic for overlapping, touching, disjoint and inverted boxes. Edges belong to
 * the box, so boxes that share a single corner point overlap.
 */
#include "library/Box.h"

#include <gtest/gtest.h>

namespace {
QvBox Box(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return QvBox{l, t, r, b};
}
} // namespace

// Found by the test framework's printer through the box's namespace.
static void PrintTo(const QvBox& b, std::ostream* os)
{
    *os << "(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
}

TEST(QvBox, Intersect)
{
    struct Case {
        QvBox a, b, expected;
    };
    // For the disjoint pair the larger left is 20 and the smaller right is 10; the right edge is
    // held at 20, so the result never ends before it starts.
    const Case cases[] = {
        {Box(0, 0, 10, 10), Box(5, 2, 20, 8), Box(5, 2, 10, 8)},
        {Box(0, 0, 10, 10), Box(20, 20, 30, 30), Box(20, 20, 20, 20)}, // disjoint: one point, not inverted
        {Box(0, 0, 10, 10), Box(10, 10, 20, 20), Box(10, 10, 10, 10)},
        {Box(-5, -5, 5, 5), Box(-10, 0, 0, 100), Box(-5, 0, 0, 5)},
    };
    for (const Case& c : cases) {
        QvBox out;
        c.a.Intersect(out, c.b);
        EXPECT_EQ(out, c.expected);
    }
    // The result may be written over the box itself.
    QvBox self = Box(0, 0, 10, 10);
    self.Intersect(self, Box(5, 5, 20, 20));
    EXPECT_EQ(self, Box(5, 5, 10, 10));
}

TEST(QvBox, Overlaps)
{
    EXPECT_EQ(Box(0, 0, 10, 10).Overlaps(Box(20, 20, 30, 30)), 0);
    EXPECT_EQ(Box(0, 0, 10, 10).Overlaps(Box(10, 10, 20, 20)), 1); // shared corner point
    // Here 11 lies one past the edge at 10, which is already apart.
    EXPECT_EQ(Box(0, 0, 10, 10).Overlaps(Box(11, 0, 20, 10)), 0);
    EXPECT_EQ(Box(0, 0, 10, 10).Overlaps(Box(0, 11, 10, 20)), 0);
    EXPECT_EQ(Box(0, 0, 10, 10).Overlaps(Box(2, 2, 3, 3)), 1);
    EXPECT_EQ(Box(2, 2, 3, 3).Overlaps(Box(0, 0, 10, 10)), 1);
}

TEST(QvBox, UnionAndNormalise)
{
    QvBox out;
    // The smallest box around both: min(5, 0), min(5, 8), max(6, 2) and max(6, 9) give 0, 5, 6, 9.
    Box(5, 5, 6, 6).Union(out, Box(0, 8, 2, 9));
    EXPECT_EQ(out, Box(0, 5, 6, 9));

    QvBox box = Box(10, 0, 0, 10);
    box.Normalise();
    EXPECT_EQ(box, Box(0, 0, 10, 10));
    // Each axis is put in order on its own: 3 to 7 stays, 9 to -2 becomes -2 to 9.
    box = Box(3, 9, 7, -2);
    box.Normalise();
    EXPECT_EQ(box, Box(3, -2, 7, 9));
}
