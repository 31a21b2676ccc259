#include "view/MosvelView.h"

void CMosvelView::OnLButtonDown(int x, int y)
{
    (void)x;
    (void)y;
}

void CMosvelView::OnLButtonUp(int x, int y)
{
    (void)x;
    (void)y;
}

void CMosvelView::OnRButtonDown(int x, int y)
{
    (void)x;
    (void)y;
}

void CMosvelView::OnRButtonUp(int x, int y)
{
    (void)x;
    (void)y;
}

void CMosvelView::OnMouseMove(int x, int y)
{
    (void)x;
    (void)y;
}
