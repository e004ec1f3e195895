#include "format/records.h"
