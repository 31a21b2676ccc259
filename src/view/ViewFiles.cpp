#include "view/MosvelView.h"

void CMosvelView::OnOpenEditImage() {}

void CMosvelView::OnOpenWallImage() {}

void CMosvelView::OnFileSave() {}

void CMosvelView::OnFileSaveAs() {}

void CMosvelView::RebuildWallLayer() {}
