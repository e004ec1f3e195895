// The report page's own style sheet and script, written inline into every
// page (which loads nothing else) and allowed by their hashes in the
// page's Content-Security-Policy.
#ifndef TOLVAN_TOOLS_REPORT_PAGE_ASSETS_H_
#define TOLVAN_TOOLS_REPORT_PAGE_ASSETS_H_

namespace tolvan::cli {

extern const char kPageStyle[];
extern const char kPageScript[];

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_REPORT_PAGE_ASSETS_H_
