#include "frontend/Glow.h"

#include <array>
#include <cmath>
#include <cstring>

#include "library/Log.h"
#include "library/MemAlloc.h"

namespace {

constexpr int32_t kGlowMaxRadius = 4;
constexpr int64_t kGlowOne = 65536; // 1.0 in 16.16 fixed point

// Normalised sampled Gaussians, one row of each kernel: exp(-d^2 / (2 sigma^2))
// for d = tap - centre, divided by the row's sum. Stored as literals rather
// than computed with exp at run time, so no library's rounding can move a
// weight.
constexpr std::array<double, 5> kGlowRow1 = {0.05448868454964294, 0.24420134200323332, 0.4026199468942474,
                                             0.24420134200323332, 0.05448868454964294};
constexpr std::array<double, 8> kGlowRow2 = {0.06816570114364678, 0.12735029559715114, 0.18529358674294502,
                                             0.20996514118097195, 0.18529358674294502, 0.12735029559715114,
                                             0.06816570114364678, 0.02841569185154221};
constexpr std::array<double, 10> kGlowRow3 = {0.06065363802229261, 0.08948477565155458, 0.11813715548982752,
                                              0.13956255878423565, 0.14753545302054696, 0.13956255878423565,
                                              0.11813715548982752, 0.08948477565155458, 0.06065363802229261,
                                              0.0367882910836324};
constexpr std::array<double, 13> kGlowRow4 = {
    0.03610791239461348, 0.05092031812570069, 0.06745846136255347, 0.08395341160466002, 0.09815148212586897,
    0.10779831431803105, 0.11122020013714466, 0.10779831431803105, 0.09815148212586897, 0.08395341160466002,
    0.06745846136255347, 0.05092031812570069, 0.03610791239461348};

// The n x n weights are row[i] x row[j]; each is scaled by 65536 and
// truncated, and the few units lost to truncation go one each to the taps
// with the largest dropped fractions (the first tap on a tie), so the
// integers sum to exactly 65536. Evaluated by the compiler.
template <size_t N>
constexpr GlowKernel MakeGlowKernel(const std::array<double, N>& row, int32_t centre)
{
    GlowKernel kernel{};
    kernel.size = static_cast<int32_t>(N);
    kernel.centre = centre;
    double dropped[N * N] = {};
    bool raised[N * N] = {};
    int64_t sum = 0;
    for (size_t i = 0; i < N; ++i) {
        for (size_t j = 0; j < N; ++j) {
            const double scaled = row[i] * row[j] * static_cast<double>(kGlowOne);
            const auto whole = static_cast<int32_t>(scaled);
            kernel.weights[i * N + j] = whole;
            dropped[i * N + j] = scaled - whole;
            sum += whole;
        }
    }
    for (int64_t missing = kGlowOne - sum; missing > 0; --missing) {
        size_t best = N * N;
        for (size_t k = 0; k < N * N; ++k) {
            if (!raised[k] && (best == N * N || dropped[k] > dropped[best]))
                best = k;
        }
        raised[best] = true;
        ++kernel.weights[best];
    }
    return kernel;
}

constexpr GlowKernel kGlowKernels[kGlowMaxRadius] = {
    MakeGlowKernel(kGlowRow1, 2),
    MakeGlowKernel(kGlowRow2, 3),
    MakeGlowKernel(kGlowRow3, 4),
    MakeGlowKernel(kGlowRow4, 6),
};

constexpr int64_t GlowKernelSum(const GlowKernel& kernel)
{
    int64_t sum = 0;
    for (int32_t k = 0; k < kernel.size * kernel.size; ++k)
        sum += kernel.weights[k];
    return sum;
}
static_assert(GlowKernelSum(kGlowKernels[0]) == kGlowOne && GlowKernelSum(kGlowKernels[1]) == kGlowOne &&
                  GlowKernelSum(kGlowKernels[2]) == kGlowOne && GlowKernelSum(kGlowKernels[3]) == kGlowOne,
              "every glow kernel sums to 1.0 in 16.16");

// 1 when both surfaces have pixels, one size, the 32-bit ARGB format and rows
// long enough for their width; else 0 with a log line naming the call.
int GlowSurfacesFit(const QvSurface* destination, const QvSurface* source, const char* call)
{
    if (destination == nullptr || destination->data == nullptr) {
        LogMessage("Glow: %s has no destination surface\n", call);
        return 0;
    }
    if (source == nullptr || source->data == nullptr) {
        LogMessage("Glow: %s has no source surface\n", call);
        return 0;
    }
    if (destination->width != source->width || destination->height != source->height ||
        !destination->format.Equals(source->format)) {
        LogMessage("Glow: %s: the surfaces differ in size or format (%d x %d, %d x %d)\n", call, destination->width,
                   destination->height, source->width, source->height);
        return 0;
    }
    const int64_t rowBytes = static_cast<int64_t>(source->width) * 4;
    if (!source->format.Equals(PixelFormatARGB8888) || source->width < 0 || source->height < 0 ||
        source->pitch < rowBytes || destination->pitch < rowBytes) {
        LogMessage("Glow: %s works on 32-bit ARGB surfaces only\n", call);
        return 0;
    }
    return 1;
}

inline uint32_t GlowReadPixel(const uint8_t* pixel)
{
    uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

inline void GlowWritePixel(uint8_t* pixel, uint32_t value) { std::memcpy(pixel, &value, sizeof value); }

int32_t GlowAnswer(int32_t* result, int32_t value)
{
    if (result != nullptr)
        *result = value;
    return value;
}

// Blurs the alpha of work (pixels of one colour) into destination with the
// kernel centred on each pixel; taps outside the image are left out, so the
// halo fades towards the edges. A row is summed one kernel tap at a time
// across the whole row, into one 64-bit sum per pixel (the same sums as
// pixel by pixel, in an order the compiler can run several pixels at once).
// spans[2 y], spans[2 y + 1]: the first column of work row y with non-zero
// alpha and one past its last (equal when the row is clear); only those
// columns can add to a sum, and a label strip is mostly clear margin.
void GlowBlur(QvSurface& destination, const QvSurface& work, const GlowKernel& kernel, uint32_t rgb, uint64_t* sums,
              const int32_t* spans)
{
    const int32_t width = work.width;
    const int32_t height = work.height;
    const int32_t size = kernel.size;
    const int32_t centre = kernel.centre;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            sums[x] = 0;
        const int32_t rowFirst = y - centre < 0 ? centre - y : 0; // first kernel row inside the image
        const int32_t rowEnd = y - centre + size > height ? height - (y - centre) : size;
        for (int32_t ky = rowFirst; ky < rowEnd; ++ky) {
            const int32_t spanFirst = spans[2 * (y - centre + ky)];
            const int32_t spanEnd = spans[2 * (y - centre + ky) + 1];
            if (spanFirst >= spanEnd)
                continue;
            // The work surface is our own aligned block of whole pixels.
            const auto* in = reinterpret_cast<const uint32_t*>(work.data + static_cast<ptrdiff_t>(y - centre + ky) *
                                                                                   work.pitch);
            for (int32_t kx = 0; kx < size; ++kx) {
                // A product is at most 255 x 65536, so it is formed in 32
                // bits; the sums are kept in 64.
                const auto weight = static_cast<uint32_t>(kernel.weights[ky * size + kx]);
                // Pixel x takes tap kx from column x - centre + kx, when that
                // column is inside the image.
                const int32_t shift = kx - centre;
                const int32_t first = spanFirst - shift > 0 ? spanFirst - shift : 0;
                const int32_t end = spanEnd - shift < width ? spanEnd - shift : width;
                for (int32_t x = first; x < end; ++x)
                    sums[x] += (in[x + shift] >> 24) * weight;
            }
        }
        uint8_t* out = destination.data + static_cast<ptrdiff_t>(y) * destination.pitch;
        for (int32_t x = 0; x < width; ++x) {
            uint64_t value = sums[x] >> 16;
            if (value > 255)
                value = 255;
            GlowWritePixel(out + static_cast<ptrdiff_t>(x) * 4, static_cast<uint32_t>(value) << 24 | rgb);
        }
    }
}

} // namespace

const GlowKernel* CGlow::GetKernel(int32_t radius)
{
    if (radius < 1 || radius > kGlowMaxRadius)
        return nullptr;
    return &kGlowKernels[radius - 1];
}

int32_t CGlow::Apply(int32_t* result, QvSurface* destination, const QvSurface* source, int32_t radius,
                     const QvColour& colour)
{
    if (!GlowSurfacesFit(destination, source, "Apply"))
        return GlowAnswer(result, -1);
    if (radius < 0)
        radius = 0;
    if (radius > kGlowMaxRadius)
        radius = kGlowMaxRadius;

    const int32_t width = source->width;
    const int32_t height = source->height;
    QvSurface work;
    work.Init(QvSize{width, height}, PixelFormatARGB8888, nullptr, 0);
    // One row of blur sums, each grown row's span of non-zero alpha, and one
    // row of the largest alphas down each column (before the row's own
    // maximum is taken across it).
    const size_t rowCount = static_cast<size_t>(width > 0 ? width : 1);
    const size_t spanCount = static_cast<size_t>(height > 0 ? height : 1) * 2;
    auto* scratch =
        static_cast<uint8_t*>(MemAlloc(rowCount * sizeof(uint64_t) + spanCount * sizeof(int32_t) + rowCount));
    if (work.Allocate() != 0 || scratch == nullptr) {
        LogMessage("Glow: Apply could not allocate its %d x %d working surface\n", width, height);
        work.Free();
        MemFree(scratch);
        return GlowAnswer(result, -1);
    }
    auto* sums = reinterpret_cast<uint64_t*>(scratch);
    auto* spans = reinterpret_cast<int32_t*>(scratch + rowCount * sizeof(uint64_t));
    uint8_t* columnMax = scratch + rowCount * sizeof(uint64_t) + spanCount * sizeof(int32_t);

    // Grow: the largest alpha in the (2r + 1)-pixel square clipped to the
    // image, taken down the columns and then along the row.
    const uint32_t rgb = colour.colour & 0x00FFFFFFu;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t top = y - radius < 0 ? 0 : y - radius;
        const int32_t bottom = y + radius > height - 1 ? height - 1 : y + radius;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t largest = 0;
            for (int32_t row = top; row <= bottom; ++row) {
                const uint8_t alpha = source->data[static_cast<ptrdiff_t>(row) * source->pitch +
                                                   static_cast<ptrdiff_t>(x) * 4 + 3];
                if (alpha > largest)
                    largest = alpha;
            }
            columnMax[x] = largest;
        }
        uint8_t* out = work.data + static_cast<ptrdiff_t>(y) * work.pitch;
        int32_t spanFirst = width;
        int32_t spanEnd = 0;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t left = x - radius < 0 ? 0 : x - radius;
            const int32_t right = x + radius > width - 1 ? width - 1 : x + radius;
            uint8_t largest = 0;
            for (int32_t column = left; column <= right; ++column) {
                if (columnMax[column] > largest)
                    largest = columnMax[column];
            }
            GlowWritePixel(out + static_cast<ptrdiff_t>(x) * 4, static_cast<uint32_t>(largest) << 24 | rgb);
            if (largest != 0) {
                if (spanFirst == width)
                    spanFirst = x;
                spanEnd = x + 1;
            }
        }
        spans[2 * y] = spanFirst;
        spans[2 * y + 1] = spanEnd;
    }
    if (radius == 0) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(destination->data + static_cast<ptrdiff_t>(y) * destination->pitch,
                        work.data + static_cast<ptrdiff_t>(y) * work.pitch, static_cast<size_t>(width) * 4);
    } else {
        GlowBlur(*destination, work, kGlowKernels[radius - 1], rgb, sums, spans);
    }
    work.Free();
    MemFree(scratch);
    return GlowAnswer(result, 0);
}

int32_t CGlow::ScaleAlpha(int32_t* result, QvSurface* destination, const QvSurface* source, float factor)
{
    if (!GlowSurfacesFit(destination, source, "ScaleAlpha"))
        return GlowAnswer(result, -1);
    // The factor in 16.16 fixed point. At 256 or more every non-zero alpha is
    // limited to 255 anyway; a negative factor (or not a number) gives 0.
    int64_t scale = 0;
    if (factor >= 256.0f)
        scale = 256 * kGlowOne;
    else if (factor > 0.0f)
        scale = static_cast<int64_t>(static_cast<double>(factor) * static_cast<double>(kGlowOne));

    for (int32_t y = 0; y < source->height; ++y) {
        const uint8_t* in = source->data + static_cast<ptrdiff_t>(y) * source->pitch;
        uint8_t* out = destination->data + static_cast<ptrdiff_t>(y) * destination->pitch;
        for (int32_t x = 0; x < source->width; ++x) {
            const uint32_t pixel = GlowReadPixel(in + static_cast<ptrdiff_t>(x) * 4);
            int64_t alpha = (static_cast<int64_t>(pixel >> 24) * scale) >> 16;
            if (alpha > 255)
                alpha = 255;
            GlowWritePixel(out + static_cast<ptrdiff_t>(x) * 4,
                           (pixel & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24);
        }
    }
    return GlowAnswer(result, 0);
}
