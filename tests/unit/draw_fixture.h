// A module folder with a ui folder of pictures, the stand-in host bound, and
// a fresh drawing context; drawing calls are read back per frame.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/sim_platform.h"
#include "src/draw/draw.h"
#include "src/draw/draw_context.h"
#include "src/lib/host_api.h"
#include "src/lib/module_folder.h"
#include "src/platform/platform.h"

namespace wk::test {

// Pictures with sizes that differ from each other, so that a picture drawn
// with another's size or in another's place shows.
struct ListedPicture {
    std::string name;
    float width, height;
};
inline const std::vector<ListedPicture> kLayoutPictures = {
    {"banner", 460, 160},
    {"logo", 360, 56},
    {"menu-card", 360, 262},
    {"pick", 336, 34},
    {"m-hire-on", 143, 24},
    {"m-hire-off", 126, 24},
    {"m-who-on", 103, 24},
    {"m-who-off", 92, 24},
    {"m-posthere-on", 164, 24},
    {"m-posthere-off", 144, 24},
    {"m-remove-on", 194, 24},
    {"m-remove-off", 173, 24},
    {"m-dismiss-on", 212, 24},
    {"m-dismiss-off", 188, 24},
    {"w-0-on", 145, 24},
    {"w-0-off", 140, 22},
    {"w-3-on", 91, 24},
    {"w-3-off", 90, 22},
    {"f-move", 36, 22},
    {"f-choose", 49, 22},
    {"f-close", 37, 22},
    {"mcap-UP", 30, 22},
    {"mcap-DOWN", 53, 22},
    {"mcap-ENTER", 54, 22},
    {"mcap-F3", 33, 20},
    {"cap-T", 30, 30},
    {"cap-G", 31, 29},
    {"cap-Y", 32, 28},
    {"cap-H", 33, 27},
    {"p-post", 36, 36},
    {"p-stay", 37, 35},
    {"p-follow", 38, 34},
    {"p-holster", 39, 33},
    {"p-arm", 40, 32},
    // The pad's buttons for the default bindings, and the banner's labels.
    {"mpad-DPAD_UP", 21, 21},
    {"mpad-DPAD_DOWN", 23, 21},
    {"mpad-A", 24, 22},
    {"mpad-RS", 25, 20},
    {"mpad-plus", 9, 12},
    {"pad-LT", 41, 31},
    {"pad-plus", 11, 16},
    {"pad-DPAD_LEFT", 31, 30},
    {"pad-DPAD_RIGHT", 32, 30},
    {"pad-DPAD_DOWN", 33, 30},
    {"pad-RS", 34, 29},
    {"b-open", 101, 18},
    {"b-or", 15, 17},
};

inline ListedPicture listed(const std::string& name) {
    for (const ListedPicture& p : kLayoutPictures)
        if (p.name == name) return p;
    ADD_FAILURE() << "not a layout picture: " << name;
    return {};
}

// A drawn picture, named after the file its texture came from.
struct Placed {
    std::string name;
    float x, y, w, h, opacity;
};

struct DrawFixture : ::testing::Test {
    sim::SimHost host{sim::HostOptions{}};
    std::string folder;  // the module folder
    std::unique_ptr<DrawContext, void (*)(DrawContext*)> context = make_draw_context();

    void SetUp() override {
        char tmpl[] = "/tmp/wk-draw-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        set_module_folder(folder);
        ASSERT_TRUE(platform::create_folders(data_folder() + "\\ui"));
        host.install();
        ASSERT_NE(bind_host(), nullptr);
        sim::set_windows({});
        sim::set_now(TimePoint{seconds(1000)});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static void write(const std::string& module_path, const std::string& bytes) {
        std::ofstream(sim::local_path(module_path), std::ios::binary) << bytes;
    }
    static void write_sizes(const std::string& text) { write(data_folder() + "\\ui\\sizes.txt", text); }
    // The stand-in host only asks whether the file is there.
    static void add_pictures(const std::vector<std::string>& names) {
        for (const std::string& name : names) write(data_folder() + "\\ui\\" + name + ".png", "png");
    }
    // Lists the pictures "name w h" and gives each a file.
    static void add_listed(const std::vector<ListedPicture>& pictures) {
        std::string sizes;
        std::vector<std::string> names;
        for (const ListedPicture& p : pictures) {
            sizes += p.name + " " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
            names.push_back(p.name);
        }
        write_sizes(sizes);
        add_pictures(names);
    }
    // The layout pictures but for some (before the first lookup of a test).
    static void add_layout_pictures_except(const std::vector<std::string>& left_out) {
        std::vector<ListedPicture> pictures;
        for (const ListedPicture& p : kLayoutPictures)
            if (std::find(left_out.begin(), left_out.end(), p.name) == left_out.end()) pictures.push_back(p);
        add_listed(pictures);
    }

    // One visible window of the own process with this client size.
    static void set_window(int32_t width, int32_t height) {
        sim::SimWindow w;
        w.pid = platform::current_process_id();
        w.class_name = u"GameWindow";
        w.client = platform::Rect{0, 0, width, height};
        sim::set_windows({w});
    }

    // What `draw` hands the host within one frame.
    std::vector<sim::DrawCall> frame(const std::function<void()>& draw) {
        host.run_frame();  // no script: only starts a fresh frame
        draw();
        return host.pending_draws();
    }

    std::vector<Placed> pictures(const std::vector<sim::DrawCall>& draws) const {
        std::vector<Placed> out;
        for (const sim::DrawCall& d : draws) {
            if (d.kind != sim::DrawCall::Kind::Image) continue;
            std::string path = host.textures().at(size_t(d.texture));
            std::string name = path.substr(path.rfind('\\') + 1);
            out.push_back({name.substr(0, name.size() - 4), d.x, d.y, d.w, d.h, d.opacity});
        }
        return out;
    }

    static std::vector<std::string> names(const std::vector<Placed>& placed) {
        std::vector<std::string> out;
        for (const Placed& p : placed) out.push_back(p.name);
        return out;
    }
};

// Screen fractions are compared to well below a pixel.
inline constexpr double kFraction = 1e-5;

// A picture's expected place and size in pixels on a W x H window.
inline void expect_placed(const Placed& p, double W, double H, double left, double top, double width, double height) {
    EXPECT_NEAR(p.x, left / W, kFraction) << p.name;
    EXPECT_NEAR(p.y, top / H, kFraction) << p.name;
    EXPECT_NEAR(p.w, width / W, kFraction) << p.name;
    EXPECT_NEAR(p.h, height / H, kFraction) << p.name;
}

}  // namespace wk::test
