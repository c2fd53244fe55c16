// Writes the shipped data folder: ui\sizes.txt, the pictures, the banner,
// the two menu sounds and the font licence. Same bytes on every run.
//
//   wardkeep-make-assets [--out DIR] [--fonts DIR] [--licence FILE] [--preview FILE.png] [--sheet FILE.png [--only
//   a,b]]

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/asset_files.h"
#include "tools/canvas.h"
#include "tools/chimes.h"
#include "tools/pictures.h"
#include "tools/preview.h"

namespace {

// Paths and filters taken from the command line; parse() overwrites the defaults and run() reads
// them.
struct Options {
    std::string out = "assets/Wardkeep";
    std::string fonts = "/usr/share/fonts/truetype/dejavu";
    std::string licence = "/usr/share/doc/fonts-dejavu-core/copyright";
    std::string preview;  // empty: no preview
    std::string sheet;    // empty: no sheet of enlarged pictures
    std::string only;     // the sheet shows names starting with one of these comma-separated words
};

// Each option takes the next argument as its value, whatever that looks like. An unknown option,
// or one with no argument after it, returns false with `o` possibly half filled; a repeated option
// keeps its last value.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string* slot = a == "--out"       ? &o.out
                            : a == "--fonts"   ? &o.fonts
                            : a == "--licence" ? &o.licence
                            : a == "--preview" ? &o.preview
                            : a == "--sheet"   ? &o.sheet
                            : a == "--only"    ? &o.only
                                               : nullptr;
        if (!slot || i + 1 >= argc) return false;
        *slot = argv[++i];
    }
    return true;
}

// An empty list accepts every name. An empty word inside a list has length 0 and so matches every
// name too.
bool starts_with_any(const std::string& name, const std::string& prefixes) {
    if (prefixes.empty()) return true;
    for (size_t start = 0; start <= prefixes.size();) {
        // find() gives npos at the last word, and the clamp turns that into the end of the text.
        // For "w-,cap-" the words are 0..2 and 3..7, then start becomes 8, past the size of 7, and
        // the loop ends.
        size_t end = std::min(prefixes.find(',', start), prefixes.size());
        if (name.compare(0, end - start, prefixes, start, end - start) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string write_image(const std::string& path, const tools::Image& im) {
    return tools::write_png(path, im.width, im.height, tools::to_rgba8(im));
}

// Returns empty text on success, else the message of the first step that failed; files written
// before that step stay on disk.
std::string run(const Options& o) {
    tools::Fonts fonts;
    if (auto e = tools::open_fonts(o.fonts, fonts); !e.empty()) return e;

    // The pictures' draw functions refer to `fonts`, which therefore has to live as long as this
    // list.
    std::vector<tools::Picture> pictures = tools::ui_pictures(fonts);
    std::map<std::string, tools::Image> images;
    for (const tools::Picture& p : pictures) {
        tools::Canvas c = tools::make_canvas(p.width, p.height, tools::kPixelsPerUnit);
        p.draw(c);
        if (auto e = write_image(o.out + "/ui/" + p.name + ".png", c.image); !e.empty()) return e;
        // The same banner also lies beside ui, where the module looks when
        // sizes.txt has no banner line.
        if (p.name == "banner")
            if (auto e = write_image(o.out + "/banner.png", c.image); !e.empty()) return e;
        // The image is moved away, so this has to follow the writes above. The preview and the
        // sheet reuse these pixels instead of drawing again.
        images.emplace(p.name, std::move(c.image));
    }
    // The sizes are in layout units, while the PNG files hold kPixelsPerUnit pixels for each unit.
    if (auto e = tools::write_file(o.out + "/ui/sizes.txt", tools::sizes_text(pictures)); !e.empty()) return e;

    if (auto e = tools::write_wav(o.out + "/sounds/open.wav", tools::open_chime(), tools::kSampleRate); !e.empty())
        return e;
    if (auto e = tools::write_wav(o.out + "/sounds/move.wav", tools::move_tick(), tools::kSampleRate); !e.empty())
        return e;

    std::string licence;
    // The licence is a required input: if reading it reports an error, the run fails before any
    // preview or sheet is written.
    if (auto e = tools::read_file(o.licence, licence); !e.empty()) return e;
    if (auto e = tools::write_file(o.out + "/licences/DejaVu.txt", licence); !e.empty()) return e;

    if (!o.preview.empty())
        if (auto e = write_image(o.preview, tools::render_preview(images, pictures, fonts)); !e.empty()) return e;
    // The name filter has an effect only here, so --only without --sheet changes nothing.
    if (!o.sheet.empty()) {
        std::vector<tools::Picture> shown;
        for (const tools::Picture& p : pictures)
            if (starts_with_any(p.name, o.only)) shown.push_back(p);
        if (auto e = write_image(o.sheet, tools::render_sheet(images, shown, 2)); !e.empty()) return e;
    }
    std::printf("wrote %zu pictures, 2 sounds and the font licence to %s\n", pictures.size(), o.out.c_str());
    return {};
}

}  // namespace

// Exit codes: 0 when everything was written, 1 when a step of run() failed, 2 for a bad command
// line.
int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--out DIR] [--fonts DIR] [--licence FILE] [--preview FILE.png] [--sheet FILE.png "
                     "[--only a,b]]\n",
                     argv[0]);
        return 2;
    }
    std::string error = run(o);
    if (!error.empty()) {
        std::fprintf(stderr, "wardkeep-make-assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
