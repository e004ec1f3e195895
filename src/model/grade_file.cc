#include "model/grade_file.h"

namespace tolvan {

QRVGradeFile::QRVGradeFile(const char* input_path_in, RunState* run_in)
    : input_path(input_path_in), run(run_in) {}

QRVGradeFile::~QRVGradeFile() {
  for (auto& line : lines) line.reset();
  graded.clear();
}

}  // namespace tolvan
