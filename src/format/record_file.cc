#include "format/record_file.h"

namespace tolvan {

QRVRecordFile::~QRVRecordFile() {}
int OpenRecordFile(QRVRecordFile*, const char*, const char*) { return 0; }
int AttachRecordFile(QRVRecordFile*, std::FILE*) { return 0; }
int CloseRecordFile(QRVRecordFile*) { return 1; }
int ReadRecordLine(QRVRecordFile*) { return 0; }
int WriteRecordLine(QRVRecordFile*) { return 0; }
int IsSectionTerminator(const QRVRecordFile*) { return 0; }
int CopyField(const char*, char*, unsigned) { return 0; }

}  // namespace tolvan
