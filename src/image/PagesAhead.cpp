#include "image/PagesAhead.h"

#include "image/ImageBuffer.h"

#include <cstddef>
#include <system_error>

namespace {

// Small enough that the writer rarely waits on the step it reaches, large
// enough that the calls cost nothing beside the pages.
constexpr size_t kStepBytes = size_t(2) << 20;

} // namespace

CPagesAhead::CPagesAhead(CImageBuffer& image)
{
    if (!image.IsShareable())
        return;
    const size_t bytes = image.GetRowBytes() * static_cast<size_t>(image.GetHeight());
    try {
        m_thread = std::thread([this, &image, bytes] {
            for (size_t offset = 0; offset < bytes && !m_bStop.load(std::memory_order_relaxed);
                 offset += kStepBytes) {
                if (!image.PrefaultSharedPages(offset, kStepBytes))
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
