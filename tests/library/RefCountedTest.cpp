/*
 * Checks that a counted object starts with its creator's reference and deletes itself when the
 * last one is released, and that AssignReference moves a slot's reference from one object to
 * another.
 */
#include "library/RefCounted.h"

#include <gtest/gtest.h>

namespace {

class Counted : public QvRefCounted {
public:
    explicit Counted(bool& destroyed) : m_destroyed(destroyed) {}

protected:
    // Protected, so outside code must go through Release.
    ~Counted() override { m_destroyed = true; }

private:
    // Lives outside the object, so a test can still read it after the deletion.
    bool& m_destroyed;
};

TEST(QvRefCounted, StartsAtOneAndDeletesItselfAtZero)
{
    bool destroyed = false;
    Counted* object = new Counted(destroyed);
    EXPECT_EQ(object->ReferenceCount(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(QvRefCounted, AssignReferenceTakesTheNewAndDropsTheOld)
{
    bool firstGone = false, secondGone = false;
    Counted* first = new Counted(firstGone);
    Counted* second = new Counted(secondGone);
    Counted* slot = nullptr;
    AssignReference(slot, first);
    EXPECT_EQ(first->ReferenceCount(), 2);
    first->Release(); // the creator's reference: the slot keeps it alive
    EXPECT_FALSE(firstGone);

    // The slot held the last reference to first, so replacing it destroys that object.
    AssignReference(slot, second);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(second->ReferenceCount(), 2);
    AssignReference(slot, second); // the same object again keeps its count
    EXPECT_EQ(second->ReferenceCount(), 2);

    AssignReference(slot, static_cast<Counted*>(nullptr));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(second->Release(), 0);
    EXPECT_TRUE(secondGone);
}

} // namespace
