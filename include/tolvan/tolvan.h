/*
 * TOLVAN: converter of grade files (fixed-column descriptions of one graded
 * garment pattern piece).
 *
 * The library exports exactly two functions, under their plain names and with
 * the cdecl calling convention. A host loads the library by file name and
 * looks both up by name.
 *
 * The exports keep one module-wide run state, so each export holds one lock
 * of the library for its whole call: a host may call them from several
 * threads at once, and the calls then run one after another, each as it
 * would run alone.
 *
 * On POSIX systems a fork of the host waits for a running export to end,
 * so that the child finds the library free and its state whole. A child of
 * a multi-threaded host may call only async-signal-safe functions until it
 * calls exec, and the exports are none (they allocate memory and open
 * files): calling QRVGradeMain there is at the host's own risk.
 */
#ifndef TOLVAN_TOLVAN_H_
#define TOLVAN_TOLVAN_H_

#if defined(_WIN32)
#if defined(TOLVAN_BUILDING_LIBRARY)
#define TOLVAN_EXPORT __declspec(dllexport)
#else
#define TOLVAN_EXPORT __declspec(dllimport)
#endif
#define TOLVAN_CALL __cdecl
#else
#if defined(TOLVAN_BUILDING_LIBRARY)
#define TOLVAN_EXPORT __attribute__((visibility("default")))
#else
#define TOLVAN_EXPORT
#endif
#define TOLVAN_CALL
#endif

/* Result codes of QRVGradeMain. */

/* The run failed inside the library (it ran out of memory). The output path
 * is untouched and no temporary file is left behind. No exception leaves
 * the library. */
#define TOLVAN_RESULT_FAILED_IN_LIBRARY 0
/* The file needed conversion and the converted file was written whole to the
 * output path. */
#define TOLVAN_RESULT_CONVERTED 1
/* The file needs no conversion; nothing was written. Report line
 * "CONVERSION NOT NEEDED." */
#define TOLVAN_RESULT_NOT_NEEDED 2
/* The input file cannot be opened. Report line "UNABLE TO OPEN FILE [input]."
 */
#define TOLVAN_RESULT_INPUT_NOT_OPENED 3
/* The output cannot be opened ("UNABLE TO OPEN FILE [output].") or cannot be
 * written whole, for example because a value does not fit its columns or the
 * disk is full ("UNABLE TO WRITE FILE [output]."). The output path is left as
 * it was. */
#define TOLVAN_RESULT_OUTPUT_NOT_WRITTEN 4
/* A record of the input cannot be read: the header record (no report line),
 * a point record of section 2 ("UNABLE TO READ SECTION 2 - LINE n."), the
 * size table ("UNABLE TO READ SECTION 3 - LINE n.", also for more than 100
 * sizes) or a growth record ("UNABLE TO READ SECTION 4 - LINE n."). */
#define TOLVAN_RESULT_UNREADABLE 5
/* Growth records out of sequence ("GROWTH DELTA'S ARE NOT IN THE EXPECTED
 * SEQUENCE."), or a line of the input carried the INTER mark (no report line
 * of its own; a file with such a line is never written). */
#define TOLVAN_RESULT_SEQUENCE_OR_INTER 6

/* Interface level returned by QRVGradeVersion. */
#define TOLVAN_INTERFACE_LEVEL 200000

/* Size of a buffer that holds the version banner of either edition. */
#define TOLVAN_VERSION_BUFFER_SIZE 27

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts the grade file at inputPath and writes the result to outputPath.
 * Both are NUL-terminated narrow strings; they may name the same file. When
 * writeReport is non-zero, the run's messages are written to "QRVGRADE.REP"
 * in the current directory (created or truncated before the input is read;
 * a report that cannot be created is no error). The report never overwrites
 * the run's own files: when QRVGRADE.REP is the input or the output (through
 * a symbolic link, also one that leads to where the output is yet to be
 * written, through a hard link, or because inputPath or outputPath names
 * it), it is neither created nor truncated, no report is written, and the
 * run's result and output are what they are with writeReport 0. Returns one
 * of the TOLVAN_RESULT_ codes above.
 */
TOLVAN_EXPORT int TOLVAN_CALL QRVGradeMain(const char* inputPath,
                                           const char* outputPath,
                                           int writeReport);

/*
 * Copies the version banner with its terminating NUL into buffer and returns
 * TOLVAN_INTERFACE_LEVEL. The current edition writes 27 bytes
 * ("TOLVAN  8.3.0.251-20071022"), the legacy edition 25 bytes
 * ("TOLVAN  8.0.0.1-20021119"); buffer must hold at least 27 bytes.
 */
TOLVAN_EXPORT int TOLVAN_CALL QRVGradeVersion(char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAN_TOLVAN_H_ */
