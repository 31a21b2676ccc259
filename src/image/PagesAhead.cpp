#include "image/PagesAhead.h"

#include "image/ImageBuffer.h"

#include <algorithm>
#include <cstddef>
#include <system_error>

namespace {

// Small enough that the writer rarely waits on the step it reaches, large
// enough that the calls cost nothing beside the pages.
constexpr size_t kStepBytes = size_t(2) << 20;

} // namespace

CPagesAhead::CPagesAhead(CImageBuffer& image, EOrder order)
{
    if (!image.IsShareable())
        return;
    const size_t bytes = image.GetRowBytes() * static_cast<size_t>(image.GetHeight());
    const size_t steps = (bytes + kStepBytes - 1) / kStepBytes;
    try {
        m_thread = std::thread([this, &image, bytes, steps, order] {
            for (size_t step = 0; step < steps && !m_bStop.load(std::memory_order_relaxed); ++step) {
                const size_t offset =
                    order == EOrder::FromFirstByte ? step * kStepBytes : (steps - 1 - step) * kStepBytes;
                if (!image.PrefaultSharedPages(offset, std::min(kStepBytes, bytes - offset)))
                    return;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the writer takes each page's first touch itself, as without.
    }
}

CPagesAhead::~CPagesAhead()
{
    m_bStop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}
