#include "view/MosvelView.h"

void CMosvelView::RecordEdit(const CImageBuffer& image)
{
    (void)image;
}

void CMosvelView::OnEditUndo() {}

void CMosvelView::OnEditRedo() {}

void CMosvelView::RestoreSnapshot(const CImageBuffer& snapshot)
{
    (void)snapshot;
}
