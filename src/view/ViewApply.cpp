#include "view/MosvelView.h"

void CMosvelView::OnApplyEdit() {}
