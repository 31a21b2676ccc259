#include "view/MosvelView.h"

void CMosvelView::OnModeCompose()
{
    m_nMode = 0;
    SwitchMode();
}

void CMosvelView::OnModePaint()
{
    m_nMode = 1;
    SwitchMode();
}

void CMosvelView::OnModeSize()
{
    m_nMode = 2;
    SwitchMode();
}

void CMosvelView::OnModeEffect()
{
    m_nMode = 3;
    SwitchMode();
}

void CMosvelView::OnModeText()
{
    m_nMode = 4;
    SwitchMode();
}

void CMosvelView::OnModeColor()
{
    m_nMode = 5;
    SwitchMode();
}

void CMosvelView::SwitchMode() {}

void CMosvelView::UpdateComposePanel() {}

void CMosvelView::OnSelchangeZoom() {}

void CMosvelView::OnZoomNotification()
{
    // Typing into the zoom field, closing its list and ending a selection change nothing.
}
