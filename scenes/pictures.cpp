#include "scenes/pictures.h"

bool ShowFullPicture(uint32_t) { return true; }
bool ShowCentredPicture(uint32_t) { return true; }
