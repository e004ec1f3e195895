#include "render/rasterise.h"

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
  const ChildResult child =
      RunChild({program, "--format=png", "--output=" + NotAnOption(png_path),
                "--", NotAnOption(svg_path)});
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
  if (child.exit_code != 0) {
    *error = "cannot write the PNG: " + program +
             (child.exit_code < 0 ? " was " + child.message
                                  : " failed with exit code " +
                                        std::to_string(child.exit_code));
    return false;
  }
  return true;
}

std::string PngPathFor(const std::string& svg_path) {
  std::filesystem::path path(svg_path);
  path.replace_extension(".png");
  return path.string();
}

}  // namespace tolvan::render
