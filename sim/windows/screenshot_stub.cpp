// Pictures of frames are rendered by the native runner only: this build has
// no PNG or font library, so a "shot" line is skipped with a note.
#include <cstdio>

#include "sim/screenshot.h"

namespace wk::sim {

bool write_screenshot(const std::string& png_path, int, int, const std::vector<DrawCall>&,
                      const std::vector<std::string>&) {
    std::printf("shots need the native runner: %s skipped\n", png_path.c_str());
    return true;
}

}  // namespace wk::sim
