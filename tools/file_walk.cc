#include "file_walk.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;

bool EndsWithGrdAnyCase(std::string_view name) {
  constexpr std::string_view kExtension = ".grd";
  // A file named just ".grd" has no stem and is not taken.
  if (name.size() <= kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  return std::equal(tail.begin(), tail.end(), kExtension.begin(),
                    [](char a, char b) {
                      // std::tolower is undefined for negative values, hence the cast for bytes
                      // above 127.
                      return std::tolower(static_cast<unsigned char>(a)) == b;
                    });
}

// Matches one bracket expression at the start of `pattern` against `c`.
// Sets `length` to the expression's length, or 0 when it is not closed (the
// "[" then matches itself).
bool MatchSet(std::string_view pattern, char c, std::size_t* length) {
  std::size_t i = 1;
  const bool negated = i < pattern.size() && pattern[i] == '!';
  if (negated) ++i;
  bool matched = false;
  bool first = true;
  // `first` lets a "]" right after the opening stand for itself: "[]a]" matches "]" or "a".
  for (; i < pattern.size() && (first || pattern[i] != ']'); ++i) {
    first = false;
    // A "-" makes a range only with a character other than "]" after it, so "[a-]" matches "a" or
    // "-". Skipping two here and one in the loop passes the whole range.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' &&
        pattern[i + 2] != ']') {
      if (pattern[i] <= c && c <= pattern[i + 2]) matched = true;
      i += 2;
    } else if (pattern[i] == c) {
      matched = true;
    }
  }
  if (i >= pattern.size()) {
    *length = 0;
    return false;
  }
  *length = i + 1;
  // A leading "!" turns the result round.
  return matched != negated;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the last "*": linear in
  // practice and never recursive, whatever the pattern.
  std::size_t p = 0;
  std::size_t n = 0;
  // `star` is the place of the last "*" in the pattern and `star_n` the end of the run of the name
  // it covers so far.
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The "*" first covers nothing; it grows only when what follows fails to match.
      star = p++;
      star_n = n;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t length = 1;
      bool matched = false;
      if (pattern[p] == '?') {
        matched = true;
      } else if (pattern[p] == '[') {
        matched = MatchSet(pattern.substr(p), name[n], &length);
        if (length == 0) {
          length = 1;
          matched = name[n] == '[';
        }
      } else {
        matched = pattern[p] == name[n];
      }
      if (matched) {
        p += length;
        ++n;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    // Lets the last "*" cover one more character and tries the rest again. "*ab" on "aab" first
    // fails at the second "a"; the star then takes the first "a" and "ab" matches.
    p = star + 1;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so anything left but stars needed more characters.
  return p == pattern.size();
}

bool FileSelection::Takes(std::string_view file_name) const {
  if (all) return true;
  if (globs.empty()) return EndsWithGrdAnyCase(file_name);
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) {
    return GlobMatch(g, file_name);
  });
}

std::vector<fs::path> ListFiles(const fs::path& root,
                                const FileSelection& selection,
                                const fs::path& skip,
                                std::vector<std::string>* problems) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(
      root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    problems->push_back("cannot read folder " + root.string() + ": " +
                        ec.message());
    return files;
  }
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::directory_entry& entry = *it;
    std::error_code entry_ec;
    if (entry.is_directory(entry_ec)) {
      if (!skip.empty() && fs::equivalent(entry.path(), skip, entry_ec)) {
        it.disable_recursion_pending();
      }
    } else if (entry.is_regular_file(entry_ec) &&
               selection.Takes(entry.path().filename().string())) {
      files.push_back(entry.path().lexically_relative(root));
    }
    it.increment(ec);
    if (ec) {
      problems->push_back("cannot read folder " + entry.path().string() + ": " +
                          ec.message());
      // The iterator is at its end after a failed increment.
      break;
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // This also fails when a file does not exist. The spelling decides then, so "out/./a.grd" and
  // "out/a.grd" still count as one.
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::path(a).lexically_normal() ==
         std::filesystem::path(b).lexically_normal();
}

}  // namespace tolvan::cli
