/* Prints the banner of the installed library; exits 0 when the interface
 * level is the one the header promises. */
#include <stdio.h>
#include <string.h>
#include <tolvan/tolvan.h>

int main(void) {
  char banner[TOLVAN_VERSION_BUFFER_SIZE];
  memset(banner, 'x', sizeof banner);
  const int level = QRVGradeVersion(banner);
  if (memchr(banner, '\0', sizeof banner) == NULL) {
    fprintf(stderr, "banner is not terminated\n");
    return 1;
  }
  printf("%s\n", banner);
  return level == TOLVAN_INTERFACE_LEVEL ? 0 : 1;
}
