#include "normalise/passes.h"
