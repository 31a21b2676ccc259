// A view file that reaches up into the application.
#include "app/MainFrame.h"
