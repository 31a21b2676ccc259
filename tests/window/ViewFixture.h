#pragma once

#include "settings/SettingsFile.h"
#include "view/MosvelView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <memory>

// Counts the paint events a view receives, and those that draw some of the
// image area (the others only fill the strips under the scroll bars).
class CPaintCounter : public QObject {
  public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint) {
            ++m_nPaints;
            const auto* pView = dynamic_cast<const CMosvelView*>(pObject);
            if (pView && static_cast<QPaintEvent*>(pEvent)->region().intersects(pView->ImageArea()))
                ++m_nImagePaints;
        }
        return false;
    }
    int m_nPaints = 0;
    int m_nImagePaints = 0;
};

// Pixel (x, y) of a pattern image: blue x, green y, red x + y (each mod 256).
inline void FillPattern(CImageBuffer& image)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        uint8_t* p = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 0;
        }
    }
}

inline uint32_t PatternColour(int x, int y)
{
    return (uint32_t(uint8_t(x + y)) << 16) | (uint32_t(uint8_t(y)) << 8) | uint8_t(x);
}

// A view of its own, created as the frame creates it, with a client area the test sets.
class CViewTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QFile::remove(CSettingsFile::DefaultPath());
        m_pView = std::make_unique<CMosvelView>(nullptr);
        ASSERT_EQ(m_pView->OnCreate(), 0);
        m_pView->resize(800, 600);
        m_pView->show();
        QCoreApplication::processEvents();
        m_pView->installEventFilter(&m_paints);
    }

    void TearDown() override
    {
        m_pView->removeEventFilter(&m_paints);
        m_pView.reset();
    }

    // Loads an edit image the way opening one leaves the view: edit, applied,
    // display and an all-black wall layer of the same size.
    void LoadEdit(int w, int h)
    {
        CMosvelView& view = *m_pView;
        view.m_pEdit = CImageBuffer::CreateBlankImage(w, h);
        FillPattern(*view.m_pEdit);
        view.m_pApplied = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pDisplay = CImageBuffer::CreateCopy(*view.m_pEdit);
        view.m_pWallLayer = CImageBuffer::CreateBlankImage(w, h);
    }

    // Sets the client size and lays the view out for it.
    void SetClientSize(int cx, int cy)
    {
        m_pView->resize(cx, cy);
        QCoreApplication::processEvents();
        m_pView->LayoutScrollBars(cx, cy);
    }

    std::unique_ptr<CMosvelView> m_pView;
    CPaintCounter m_paints;
};
