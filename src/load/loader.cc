#include "load/loader.h"

#include "model/result.h"

namespace tolvan {

int QRVGradeFile::Load() { return kRecordUnreadable; }  // Not yet built.

}  // namespace tolvan
