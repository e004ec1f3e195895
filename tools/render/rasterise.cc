#include "render/rasterise.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "render/child_process.h"

namespace tolvan::render {
namespace {

// A relative path that starts with '-' would read as an option.
std::string NotAnOption(const std::string& path) {
  if (!path.empty() && path[0] == '-') return "./" + path;
  return path;
}

}  // namespace

bool RasteriseSvg(const std::string& svg_path, const std::string& png_path,
                  std::string* error, const std::string& program) {
  ReplaceFile png;
  if (!png.Open(png_path)) {
    const int code = png.error().code;
    *error = "cannot write the PNG " + png_path + ": " +
             (code != 0 ? std::strerror(code) : "it cannot be created");
    return false;
  }
  return RasteriseSvgInto(svg_path, &png, error, program);
}

bool RasteriseSvgInto(const std::string& svg_path, ReplaceFile* png,
                      std::string* error, const std::string& program) {
  // The rasteriser writes to its standard output, the PNG's temporary file
  // (or, for a device or pipe, the PNG itself): it never creates a file of
  // its own, which a signal could leave behind.
  if (png->stream() == nullptr) {
    *error = "cannot write the PNG: it was not opened";
    return false;
  }
  std::fflush(png->stream());
  const ChildResult child =
      RunChild({program, "--format=png", "--", NotAnOption(svg_path)},
               fileno(png->stream()));
  if (child.started && child.exit_code == 0) {
    if (png->Commit()) return true;
    const int code = png->error().code;
    *error = std::string("cannot write the PNG: ") +
             (code != 0 ? std::strerror(code) : "it cannot be put in place");
    return false;
  }
  png->Discard();
  if (!child.started) {
    if (child.not_found) {
      *error = "cannot write the PNG: " + program +
               " was not found (on Debian it comes with the package "
               "librsvg2-bin)";
    } else {
      *error = "cannot write the PNG: " + program +
               " could not be started: " + child.message;
    }
    return false;
  }
  *error = "cannot write the PNG: " + program +
           (child.exit_code < 0
                ? " was " + child.message
                : " failed with exit code " + std::to_string(child.exit_code));
  return false;
}

std::string PngPathFor(const std::string& svg_path) {
  std::filesystem::path path(svg_path);
  path.replace_extension(".png");
  return path.string();
}

}  // namespace tolvan::render
