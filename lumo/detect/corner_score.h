// The strength score of a segment-test corner: the sum of how far its ring
// pixels lie beyond the brighter bound (centre + threshold), or beyond the
// darker bound (centre - threshold), whichever sum is larger.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumo {
namespace Internal {

// Exact for every threshold: summed in 64 bits and capped at INT_MAX,
// because a very negative threshold puts every ring pixel far beyond both
// bounds and sixteen such distances overflow an int.
int corner_score_exact(const unsigned char* centre, const int (&offset)[16], int threshold);

// Scores the corners of one image at one threshold. The centre must be at
// least 3 pixels from every edge of an image whose rows start `row_stride`
// elements apart (ring_row_stride() gives it).
class CornerScorer {
public:
    CornerScorer(int row_stride, int threshold);

    int score(const unsigned char* centre) const {
#if defined(__SSE2__)
        const int c = *centre;
        if (c >= lowest_byte_centre && c <= highest_byte_centre) return score_bytes(centre, c);
#endif
        return corner_score_exact(centre, offset, threshold);
    }

    // Whether score_in_bytes() is exact for every centre, as it is for every
    // threshold >= 0 on a processor with SSE2. A loop that knows this needs
    // no call to the exact score, so its working values stay in registers.
    bool bytes_always_exact() const {
#if defined(__SSE2__)
        return lowest_byte_centre == 0 && highest_byte_centre == 255;
#else
        return false;
#endif
    }

    // score() without the check of the centre; only for bytes_always_exact().
    int score_in_bytes(const unsigned char* centre) const {
#if defined(__SSE2__)
        return score_bytes(centre, *centre);
#else
        return score(centre);
#endif
    }

private:
#if defined(__SSE2__)
    // Both bounds, clamped to 0..255, give the exact sums with saturating
    // byte arithmetic: a bright bound at or above 255 leaves nothing
    // brighter, a dark bound at or below 0 nothing darker. Only a bound
    // beyond the other end (a negative threshold) needs the exact score.
    __attribute__((always_inline)) int score_bytes(const unsigned char* centre, int c) const {
        // The 16 ring pixels gathered into one register, two rows per load
        // pair: the rows above from x - 3, the rows below from x - 4 so that
        // no load runs past x + 3 on the last row of the image, and the
        // centre row's two ring pixels from x - 10 and x + 3, into the bytes
        // the others leave free. Every load lies between the image's first
        // and last pixel; the bytes it takes beside the ring, which in a
        // view may lie between rows, are masked off.
        const unsigned char* above = centre - 3;
        const unsigned char* below = centre - 4;
        const __m128i rows_3 = pair(above - 3 * stride, below + 3 * stride);
        const __m128i rows_2 = pair(above - 2 * stride, below + 2 * stride);
        const __m128i rows_1 = pair(above - stride, below + stride);
        const __m128i row_0 = pair(centre - 10, centre + 3);
        const __m128i ring =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(rows_3, ring_mask_3), _mm_and_si128(rows_2, ring_mask_2)),
                         _mm_or_si128(_mm_and_si128(rows_1, ring_mask_1), _mm_and_si128(row_0, ring_mask_0)));

        // Saturating steps from the centre: for a threshold t >= 0 they give
        // min(c + t, 255) and max(c - t, 0); for t < 0 the centre range
        // checked above keeps c + t and c - t inside 0..255.
        const __m128i centre_bytes = broadcast(c);
        const __m128i bright_bound = _mm_subs_epu8(_mm_adds_epu8(centre_bytes, raise), lower);
        const __m128i dark_bound = _mm_subs_epu8(_mm_adds_epu8(centre_bytes, lower), raise);
        const __m128i bright = _mm_subs_epu8(ring, bright_bound);
        const __m128i dark = _mm_subs_epu8(dark_bound, ring);
        // Each sum of absolute differences holds one half's sum per 64 bits.
        const __m128i zero = _mm_setzero_si128();
        const __m128i bright_halves = _mm_sad_epu8(bright, zero), dark_halves = _mm_sad_epu8(dark, zero);
        const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(bright_halves, dark_halves),
                                           _mm_unpackhi_epi64(bright_halves, dark_halves));
        // Sums reach at most 16 * 255, so a 16-bit maximum decides.
        const __m128i larger = _mm_max_epi16(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 2, 3, 2)));
        return _mm_cvtsi128_si32(larger);
    }

    // Two plain 8-byte loads rather than a load into the high half, which
    // costs the same and which AddressSanitizer does not see.
    static __m128i pair(const unsigned char* low, const unsigned char* high) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
    }
    static __m128i broadcast(int byte) {
        return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(static_cast<unsigned>(byte) * 0x01010101u)), 0);
    }

    __m128i ring_mask_3, ring_mask_2, ring_mask_1, ring_mask_0;
    // The threshold in every byte: `raise` holds it when not negative,
    // `lower` its magnitude when negative, each capped at 255 (the other is 0).
    __m128i raise, lower;
    // Centres whose bounds do not leave the byte range the wrong way.
    int lowest_byte_centre, highest_byte_centre;
#endif
    long stride;
    int threshold;
    int offset[16];
};

}  // namespace Internal
}  // namespace Lumo
