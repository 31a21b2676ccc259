// A history file that reaches up into the view.
#include "view/MosvelView.h"
#include "image/ImageBuffer.h"
