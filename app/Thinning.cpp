#include "app/Thinning.h"
int Thin(Cimg&, int, int) { return 1; }
