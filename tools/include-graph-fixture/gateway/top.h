#include "link/middle.h"
#include "gateway/made.h"
