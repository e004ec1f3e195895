// A test fixture for the record layer: real temporary files, each opened for
// reading into a record file whose INTER flag the test can look at.
#ifndef TOLVAN_TESTS_FORMAT_RECORD_FILE_FIXTURE_H_
#define TOLVAN_TESTS_FORMAT_RECORD_FILE_FIXTURE_H_

#include <string>

#include <gtest/gtest.h>

#include "format/record_file.h"
#include "support/test_support.h"

namespace tolvan {

class RecordFileFixture : public testing::Test {
 protected:
  // Writes `bytes` to a new file and opens it for reading into `file`.
  void OpenBytes(QRVRecordFile* file, const std::string& bytes) {
    const std::string path =
        dir_.Write("in" + std::to_string(files_++) + ".grd", bytes);
    ASSERT_EQ(OpenRecordFile(file, path.c_str(), "rt"), 1);
    file->inter_flag = &inter_;
  }

  testing_support::TempDir dir_;
  int files_ = 0;
  int inter_ = 0;
};

}  // namespace tolvan

#endif  // TOLVAN_TESTS_FORMAT_RECORD_FILE_FIXTURE_H_
