// Loading a grade file into a document. QRVGradeFile::Load is defined in
// loader.cc; this header holds what else the loader offers.
#ifndef TOLVAN_LOAD_LOADER_H_
#define TOLVAN_LOAD_LOADER_H_

#include "model/grade_file.h"

#endif  // TOLVAN_LOAD_LOADER_H_
