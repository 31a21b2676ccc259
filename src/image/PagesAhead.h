#pragma once

#include <atomic>
#include <thread>

class CImageBuffer;

// Gives a shareable image's pages memory of their own on a thread of its own,
// in the order another thread writes the image (a decoder): the writer then
// finds each page ready instead of stopping at its first touch, and the cost
// moves to an otherwise idle core. Not a byte changes. Stops, and waits for
// its thread, when destroyed: it must go before the image does.
class CPagesAhead {
  public:
    // From the first byte of memory on, or (top row first, as the rows are
    // stored bottom-up) from the last byte back.
    enum class EOrder { FromFirstByte, FromTopRow };
    explicit CPagesAhead(CImageBuffer& image, EOrder order = EOrder::FromFirstByte);
    ~CPagesAhead();
    CPagesAhead(const CPagesAhead&) = delete;
    CPagesAhead& operator=(const CPagesAhead&) = delete;

  private:
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
