#include "middle.h"
#include "gateway/top.h"
#include "../text/beside.h"
#include "doubles/stand_in.h"
