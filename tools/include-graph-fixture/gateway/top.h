#include "link/middle.h"
