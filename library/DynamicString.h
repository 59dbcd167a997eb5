#pragma once
// The library's growable string of 8-bit (code-page) or 16-bit characters.
// It owns a buffer that always holds a terminating zero at index Length()
// and grows in steps of 8 characters: a buffer made for a length n has the
// capacity (n rounded down to a multiple of 8) + 8 and capacity + 1
// characters. Growing goes through SetLength, which reallocates only when
// the new length exceeds the capacity; shrinking never reallocates.
#include <cstdarg>
#include <cstdint>

// A substring view: the characters of a range of a string, shared and not
// owned. It is not terminated at its length and is only good while its source
// is unchanged; assign it to a string or read it by length.
template <typename CharT>
class QvSubstringView {
public:
    QvSubstringView() = default;
    QvSubstringView(const CharT* data, uint32_t length) : m_data(data), m_length(length) {}

    const CharT* Data() const { return m_data; }
    uint32_t Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    CharT operator[](uint32_t i) const { return m_data[i]; }

private:
    const CharT* m_data = nullptr;
    uint32_t m_length = 0;
};

template <typename CharT>
class QvDynamicStringTemplate {
public:
    using View = QvSubstringView<CharT>;

    // Characters a buffer grows by.
    static constexpr uint32_t kGrowthStep = 8;
    // The longest string: a longer length is refused, so that the capacity
    // and the buffer size never wrap.
    static constexpr uint32_t kMaxLength = 0x7FFFFFF0u;
    // ReleaseBuffer's "measure the text in the buffer" argument.
    static constexpr uint32_t kMeasureBuffer = 2147483647u;
    // Format cuts its result to this many characters.
    static constexpr uint32_t kMaxFormattedLength = 1u << 20;

    // Empty: length 0, capacity 8.
    QvDynamicStringTemplate();
    // A null text gives the empty string.
    QvDynamicStringTemplate(const CharT* text);
    QvDynamicStringTemplate(const QvDynamicStringTemplate& other);
    explicit QvDynamicStringTemplate(View view);
    QvDynamicStringTemplate& operator=(const QvDynamicStringTemplate& other)
    {
        AssignString(other);
        return *this;
    }
    virtual ~QvDynamicStringTemplate();

    // Formats into the string (see StringHelpers.h for the conversions) and
    // returns the new length. The buffer is sized from a measuring pass, so
    // nothing is written past it; a result longer than kMaxFormattedLength is
    // cut there. A null format makes the string empty.
    //
    // Capacity: the string keeps its buffer when the measured result fits
    // it, else takes a buffer by the growth rule for the result's own length
    // ((n rounded down to a multiple of 8) + 8). A rough estimate made from
    // the format alone (32 characters a number, 128 a floating value) would
    // often give a larger capacity, and would undercount conversions it does
    // not know, such as %lld, and write past the buffer.
    virtual uint32_t Format(const CharT* format, ...);
    uint32_t FormatV(const CharT* format, va_list args);

    // Makes the length n, keeping the text before it and writing a zero at n.
    // 0, or -1 (string unchanged) when n is above kMaxLength or memory runs out.
    virtual int SetLength(uint32_t n);

    // A zero character makes the string empty, any other that one character.
    virtual void AssignChar(CharT c);
    // A null text makes the string empty.
    virtual void AssignText(const CharT* text);
    virtual void AssignView(View view);
    virtual void AssignString(const QvDynamicStringTemplate& other);
    // A null text or a zero character appends nothing. A source inside this
    // string (a view of it, the string itself) is read before anything moves.
    virtual void AppendText(const CharT* text);
    virtual void AppendChar(CharT c);
    virtual void AppendString(View other);

    // SetLength (n); the buffer to write n characters into, or null when the
    // length was refused.
    CharT* GetBuffer(uint32_t n);
    // kMeasureBuffer: the length becomes that of the text in the buffer (up
    // to its first zero, at most the capacity); any other n: SetLength (n).
    void ReleaseBuffer(uint32_t n = kMeasureBuffer);

    bool Equals(View other) const;
    // A null text equals the empty string.
    bool Equals(const CharT* text) const;
    // True when the string is longer than one character or its first
    // character is not c.
    bool DiffersFromChar(CharT c) const;
    // Character by character as unsigned values; on a common start the
    // shorter string is the smaller.
    bool IsLessThan(View other) const;

    // Searches answer an index or -1; they start at min(start, Length()) and
    // never read past the length.
    int32_t Find(CharT c, uint32_t start = 0) const;
    int32_t Find(const CharT* text, uint32_t start = 0) const;
    // The greatest index from the start down to 0 where the text begins. A
    // negative start, or one beyond the length, starts at Length() - text
    // length. -1 for a null text, an empty string, or a text not shorter than
    // the string.
    int32_t ReverseFind(const CharT* text, int32_t start = -1) const;
    int32_t FindOneOf(const CharT* set, uint32_t start = 0) const;
    // From min(start, Length() - 1) down; a negative start is the end.
    int32_t ReverseFindOneOf(const CharT* set, int32_t start = -1) const;

    View Left(uint32_t n) const;
    View Right(uint32_t n) const;
    View Mid(uint32_t start) const;
    View Mid(uint32_t start, uint32_t count) const;

    const CharT* Data() const { return m_data; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }
    operator View() const { return View(m_data, m_length); }

    // The capacity of a buffer made for a length n.
    static constexpr uint32_t CapacityFor(uint32_t n) { return (n & ~(kGrowthStep - 1)) + kGrowthStep; }

private:
    // Replaces the text with (or appends) count characters from source, which
    // may lie inside this string's own buffer.
    int Put(bool append, const CharT* source, uint32_t count);
    // A zeroed buffer of CapacityFor(n) + 1 characters, or null.
    static CharT* NewBuffer(uint32_t n, uint32_t* capacity);

    uint32_t m_length = 0;
    CharT* m_data = nullptr;
    uint32_t m_capacity = 0;
    int32_t m_growthStep = kGrowthStep;
};

extern template class QvDynamicStringTemplate<char>;
extern template class QvDynamicStringTemplate<char16_t>;

using QvCharString = QvDynamicStringTemplate<char>;
using QvWideString = QvDynamicStringTemplate<char16_t>;
