#include "view/MosvelView.h"

void CMosvelView::OnSubWhole()
{
    m_nComposeMode = 0;
    UpdateComposePanel();
}

void CMosvelView::OnSubFill()
{
    m_nComposeMode = 1;
    UpdateComposePanel();
}

void CMosvelView::OnSubPaintEdit()
{
    m_nComposeMode = 2;
    UpdateComposePanel();
}

void CMosvelView::OnSubPaintWall()
{
    m_nComposeMode = 3;
    UpdateComposePanel();
}

void CMosvelView::OnSubRectSelect()
{
    m_nComposeMode = 4;
    UpdateComposePanel();
}

void CMosvelView::OnSubFreeSelect()
{
    m_nComposeMode = 5;
    UpdateComposePanel();
}

void CMosvelView::OnSubPosition()
{
    m_nComposeMode = 6;
    UpdateComposePanel();
}

void CMosvelView::OnSubIgnoreArea()
{
    m_nComposeMode = 7;
    UpdateComposePanel();
}

void CMosvelView::OnBrush8() {}

void CMosvelView::OnBrush24() {}

void CMosvelView::OnBrush32() {}

void CMosvelView::OnBrush64() {}

void CMosvelView::OnBrush128() {}

void CMosvelView::OnBrush256() {}

void CMosvelView::OnBrushUser() {}

void CMosvelView::OnClearSelection() {}

void CMosvelView::OnWallBlend() {}
