/*
 * Copies memory with SSE2 streaming stores on x86-64, where Finish then fences them, and with
 * plain memcpy on other targets, where Finish does nothing.
 */
#include "image/StreamCopy.h"

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace StreamCopy {

#if defined(__x86_64__)

void Copy(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    // The streaming stores need 16-byte aligned targets: the bytes up to the
    // first such address, and the tail, are copied plainly.
    size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    // A target address ending in hex 5 gives head 11, an aligned one 0. Returning here also keeps
    // bytes - head from wrapping below zero.
    if (head >= bytes) {
        std::memcpy(dst, src, bytes);
        return;
    }
    std::memcpy(dst, src, head);
    dst += head;
    src += head;
    bytes -= head;
    size_t i = 0;
    // Only dst is aligned by now; src may sit at any address, hence the unaligned loads.
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    std::memcpy(dst + i, src + i, bytes - i);
}

void Finish()
{
    // Streamed stores are weakly ordered: without the fence another thread could see a later
    // "ready" store before the copied bytes.
    _mm_sfence();
}

#else

void Copy(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    std::memcpy(dst, src, bytes);
}

void Finish() {}

#endif

} // namespace StreamCopy
