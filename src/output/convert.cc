#include "model/grade_file.h"
#include "model/result.h"

namespace tolvan {

int QRVGradeFile::Convert() { return kOutputNotWritten; }  // Not yet built.

}  // namespace tolvan
