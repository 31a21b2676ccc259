#include "view/MosvelView.h"

void CMosvelView::OnEditHalf() {}

void CMosvelView::OnEditDouble() {}

void CMosvelView::OnEdit640x480() {}

void CMosvelView::OnEdit1024x768() {}

void CMosvelView::OnWallHalf() {}

void CMosvelView::OnWallDouble() {}

void CMosvelView::OnWall640x480() {}

void CMosvelView::OnWall1024x768() {}

void CMosvelView::OnSizeDecide() {}
