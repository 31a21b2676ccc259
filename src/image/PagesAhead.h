#pragma once

#include <atomic>
#include <thread>

class CImageBuffer;

// Gives a shareable image's pages memory of their own on a thread of its own,
// from the first byte on, while another thread writes the image in that order
// (a decoder): the writer then finds each page ready instead of stopping at
// its first touch, and the cost moves to an otherwise idle core. Not a byte
// changes. Stops, and waits for its thread, when destroyed: it must go before
// the image does.
class CPagesAhead {
  public:
    explicit CPagesAhead(CImageBuffer& image);
    ~CPagesAhead();
    CPagesAhead(const CPagesAhead&) = delete;
    CPagesAhead& operator=(const CPagesAhead&) = delete;

  private:
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
