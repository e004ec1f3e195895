#include "output/interpolate.h"
