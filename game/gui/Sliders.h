#pragma once
// The vertical and horizontal sliders, used as scroll bars and value
// controls. The vertical one has arrows at the top and bottom of its
// rectangle and a thumb moving along the track between them; the horizontal
// one is the same with the axes exchanged. Owners read GetValue: a slider
// never calls its press callbacks.
#include "game/gui/Gadget.h"

class CVerticalSlider : public CButton {
public:
    int32_t Draw(void* owner) override;
    CButton* MouseInput(void* owner) override;
    void InitFromDescription(const GadgetDescription& description) override;

    // Value + delta, clamped; the thumb follows.
    virtual void Step(int32_t delta);
    virtual void SetValue(int32_t value);
    // Follows the pointer while the thumb is dragged.
    virtual void DragThumb();
    virtual void ValueFromPointer();
    virtual void PlaceThumb();
    // The fixed length, or track / (range + 1), at least 16.
    virtual int32_t GetThumbLength(int32_t track) const;
    virtual int32_t GetValue() const { return Value; }
    virtual void GetThumbRect(QvRect& out) const { out = Thumb; }
    virtual void SetOwnerFlag(uint8_t flag) { OwnerFlag = flag; }
    virtual uint8_t GetOwnerFlag() const { return OwnerFlag; }
    virtual uint8_t GetOwnerFlag2() const { return OwnerFlag2; }
    virtual void SetOwnerFlag2(uint8_t flag) { OwnerFlag2 = flag; }
    virtual uint8_t GetPressedPart() const { return PressedPart; }
    virtual int32_t GetMinimum() const { return Minimum; }
    virtual int32_t GetMaximum() const { return Maximum; }
    virtual void SetUserValue(int32_t value) { UserValue = value; }
    virtual int32_t GetUserValue() const { return UserValue; }

    // Sets both bounds (a maximum below the minimum becomes the minimum) and
    // the clamped value, and places the thumb.
    void SetRange(int32_t minimum, int32_t maximum, int32_t value);

    int32_t UserValue = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Value = 0;
    QvRect Thumb;                    // virtual units
    QvPoint Grab;                    // offset along the axis, the other coordinate
    uint8_t FixedThumbLength = 0;    // 64 with option 64, else 0
    uint8_t OwnerFlag = 0;
    int32_t Dragging = 0;
    uint8_t OwnerFlag2 = 0;
    uint8_t PressedPart = 0;         // 0 none, 1 first arrow, 2 second, 3 thumb, 4 and 5 track

protected:
    int32_t Clamp(int32_t value) const;
    // Shared by both axes: the start of the track, its length, the arrow
    // size, and the pointer's and click's coordinates along the axis.
    struct Axis {
        int32_t trackStart = 0;      // first unit after the first arrow
        int32_t track = 0;           // track length; 0 or less: no room for a thumb
        int32_t arrow = 0;
    };
    virtual Axis GetAxis() const;
    virtual int32_t AlongAxis(const QvPoint& point) const { return point.y; }
    virtual void SetThumbSpan(int32_t start, int32_t length);
    virtual int32_t ThumbStart() const { return Thumb.top; }
    // Sound parts of the first and second arrow.
    virtual int32_t FirstPart() const { return 3; }
    virtual int32_t SecondPart() const { return 4; }
    CButton* SliderInput();
};

class CHorizontalSlider : public CVerticalSlider {
public:
    int32_t Draw(void* owner) override;

protected:
    Axis GetAxis() const override;
    int32_t AlongAxis(const QvPoint& point) const override { return point.x; }
    void SetThumbSpan(int32_t start, int32_t length) override;
    int32_t ThumbStart() const override { return Thumb.left; }
    int32_t FirstPart() const override { return 1; }
    int32_t SecondPart() const override { return 2; }
};
