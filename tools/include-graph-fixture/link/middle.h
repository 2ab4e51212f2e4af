#include "common/bottom.h"
