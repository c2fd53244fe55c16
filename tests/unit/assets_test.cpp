// The shipped data folder: every picture the drawing can look up is listed in
// ui\sizes.txt, decodes, is sharp enough for large screens and fits the menu
// layout; the two sounds are valid, short and start and end silently.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/keys/key_bindings.h"

namespace {

const std::string kData = std::string(WK_SOURCE_DIR) + "/assets/Wardkeep";

struct Size {
    float w = 0;
    float h = 0;
};

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Stricter than the module's reader, which skips bad lines silently: here a
// bad line is a picture that would never be drawn.
std::map<std::string, Size> read_sizes(std::vector<std::string>& problems) {
    std::map<std::string, Size> sizes;
    std::istringstream file(read_file(kData + "/ui/sizes.txt"));
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string name, extra;
        Size s;
        if (!(words >> name >> s.w >> s.h) || (words >> extra) || !(s.w > 0) || !(s.h > 0)) {
            problems.push_back("bad line: " + line);
            continue;
        }
        if (name.find_first_of("<>:\"/\\|?*") != std::string::npos) problems.push_back("not a file name: " + name);
        if (!sizes.emplace(name, s).second) problems.push_back("listed twice: " + name);
    }
    return sizes;
}

struct Decoded {
    bool ok = false;
    unsigned width = 0;
    unsigned height = 0;
};

// A full decode, so that a truncated or corrupt file fails too.
Decoded decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    Decoded d{true, image.width, image.height};
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) d.ok = false;
    png_image_free(&image);
    return d;
}

class ShippedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        sizes = read_sizes(problems);
        ASSERT_FALSE(sizes.empty()) << "no pictures listed in " << kData << "/ui/sizes.txt";
    }
    const Size* find(const std::string& name) const {
        auto it = sizes.find(name);
        return it == sizes.end() ? nullptr : &it->second;
    }
    std::map<std::string, Size> sizes;
    std::vector<std::string> problems;
};

TEST_F(ShippedPictures, SizesFileIsWellFormed) {
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST_F(ShippedPictures, EveryListedPictureDecodesAtTwiceItsLayoutSize) {
    for (const auto& [name, size] : sizes) {
        Decoded png = decode_png(kData + "/ui/" + name + ".png");
        if (!png.ok) {
            ADD_FAILURE() << "ui/" << name << ".png is missing or does not decode";
            continue;
        }
        EXPECT_GE(float(png.width), 2 * size.w) << name;
        EXPECT_GE(float(png.height), 2 * size.h) << name;
        // Drawn at the listed size, so a different shape would stretch it.
        float sx = float(png.width) / size.w, sy = float(png.height) / size.h;
        EXPECT_NEAR(sx, sy, 0.01f * sx) << name << " would be stretched";
    }
}

TEST_F(ShippedPictures, MenuAndOrderPicturesAreListed) {
    std::vector<std::string> names = {"logo",   "menu-card", "pick",     "f-move",    "f-choose", "f-close",
                                      "p-post", "p-stay",    "p-follow", "p-holster", "p-arm"};
    for (const char* row : {"hire", "who", "posthere", "remove", "dismiss"})
        for (const char* state : {"on", "off"}) names.push_back(std::string("m-") + row + "-" + state);
    for (int i = 0; i < 8; ++i)
        for (const char* state : {"on", "off"}) names.push_back("w-" + std::to_string(i) + "-" + state);
    for (const std::string& n : names) EXPECT_TRUE(find(n)) << n;
}

TEST_F(ShippedPictures, EveryNamedKeyHasBothKeyCaps) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        std::string name(wk::key_name(uint8_t(code)));
        if (name == "?") continue;  // "?" cannot be a Windows file name: such keys get no cap
        ++named;
        EXPECT_TRUE(find("cap-" + name)) << "cap-" << name << " for code " << code;
        EXPECT_TRUE(find("mcap-" + name)) << "mcap-" << name << " for code " << code;
    }
    if (named == 0) GTEST_SKIP() << "key_name names no key yet";
}

TEST_F(ShippedPictures, BannerListedAndFallbackMatch) {
    const Size* banner = find("banner");
    ASSERT_TRUE(banner);
    // Without the banner line the module draws banner.png at 460 x 160.
    Decoded fallback = decode_png(kData + "/banner.png");
    ASSERT_TRUE(fallback.ok);
    EXPECT_GE(fallback.width, 920u);
    EXPECT_NEAR(float(fallback.width) / 460, float(fallback.height) / 160, 0.02f);
}

// The menu's fixed positions: card at x 56, captions at 80, the model name
// ending at 394, the pick at 68, rows 40 apart from 10 below the card's top,
// the footer centred 238 below it with the pen starting at 76.
TEST_F(ShippedPictures, MenuLayoutStaysInsideTheCard) {
    const Size* card = find("menu-card");
    const Size* pick = find("pick");
    ASSERT_TRUE(card && pick);
    const float right = 56 + card->w;
    EXPECT_LE(68 + pick->w, right);
    float footer_cap = 0;
    for (const auto& [name, size] : sizes)
        if (name.rfind("mcap-", 0) == 0) footer_cap = std::max(footer_cap, size.h);
    EXPECT_LE(10 + 40 * 4 + 3 + pick->h, 238 - footer_cap / 2) << "the last pick runs into the footer";
    for (const auto& [name, size] : sizes) {
        bool caption = name.rfind("m-", 0) == 0, model = name.rfind("w-", 0) == 0;
        EXPECT_TRUE(!caption || 80 + size.w <= right - 8) << name << " runs past the card";
        EXPECT_TRUE(!(caption || model) || size.h <= 40) << name << " is taller than a row";
    }
    const Size* who = find("m-who-on");
    ASSERT_TRUE(who);
    for (int i = 0; i < 8; ++i) {
        for (const char* state : {"-on", "-off"}) {
            const Size* model = find("w-" + std::to_string(i) + state);
            ASSERT_TRUE(model);
            EXPECT_GE(394 - model->w, 80 + who->w + 8) << "model " << i << " runs into the caption";
        }
    }

    // Footer with the default keys, pen rules as drawn.
    using wk::KeyAction;
    auto key = [](KeyAction a) { return std::string(wk::key_name(wk::kKeyActions[size_t(a)].default_code)); };
    const std::pair<std::vector<KeyAction>, const char*> groups[] = {{{KeyAction::up, KeyAction::down}, "f-move"},
                                                                     {{KeyAction::choose}, "f-choose"},
                                                                     {{KeyAction::menu}, "f-close"}};
    float x = 76, end = x;
    for (const auto& [keys, label] : groups) {
        for (KeyAction a : keys) {
            if (const Size* c = find("mcap-" + key(a))) {
                EXPECT_LE(238 + c->h / 2, card->h) << "mcap-" << key(a);
                end = x + c->w;
                x += c->w + 4;
            }
        }
        const Size* l = find(label);
        ASSERT_TRUE(l) << label;
        end = x + 1 + l->w;
        x += l->w + 18;
    }
    EXPECT_LE(end, right - 8) << "the footer runs past the card";
}

TEST_F(ShippedPictures, OrderHintsDoNotOverlap) {
    // Entries are 48 units apart, each centred on its line.
    for (const auto& [name, size] : sizes) {
        bool hint = name.rfind("cap-", 0) == 0 || name.rfind("p-", 0) == 0;
        EXPECT_TRUE(!hint || size.h <= 46) << name << " is " << size.h << " units high";
    }
}

// ---------------------------------------------------------------- sounds

struct Wav {
    bool ok = false;
    std::vector<int16_t> samples;
};

uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// Only the plain layout the generator writes: RIFF, fmt, data.
Wav read_wav(const std::string& path) {
    std::string s = read_file(path);
    Wav w;
    if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0) return w;
    if (le(s, 4, 4) != s.size() - 8 || le(s, 16, 4) != 16) return w;
    bool pcm16_mono_44k = le(s, 20, 2) == 1 && le(s, 22, 2) == 1 && le(s, 24, 4) == 44100 && le(s, 28, 4) == 88200 &&
                          le(s, 32, 2) == 2 && le(s, 34, 2) == 16;
    if (!pcm16_mono_44k || s.compare(36, 4, "data") != 0 || le(s, 40, 4) != s.size() - 44) return w;
    for (size_t i = 44; i + 1 < s.size(); i += 2) w.samples.push_back(int16_t(le(s, i, 2)));
    w.ok = true;
    return w;
}

TEST(ShippedSounds, ShortSoftPcmWithoutClicks) {
    struct Case {
        const char* file;
        double min_seconds, max_seconds;
    };
    for (const Case& c : {Case{"open.wav", 0.1, 0.3}, Case{"move.wav", 0.03, 0.1}}) {
        Wav w = read_wav(kData + "/sounds/" + c.file);
        ASSERT_TRUE(w.ok) << c.file;
        double seconds = double(w.samples.size()) / 44100;
        EXPECT_GE(seconds, c.min_seconds) << c.file;
        EXPECT_LE(seconds, c.max_seconds) << c.file;
        int peak = 0;
        for (int16_t v : w.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GE(peak, 32767 / 20) << c.file << " is too quiet to hear";
        EXPECT_LE(peak, 32767 * 9 / 10) << c.file << " is too loud";
        // A jump from or to silence at either end is heard as a click.
        EXPECT_LE(std::abs(int(w.samples.front())), 64) << c.file;
        EXPECT_LE(std::abs(int(w.samples.back())), 64) << c.file;
        int jump = 0;
        for (size_t i = 1; i < w.samples.size(); ++i)
            jump = std::max(jump, std::abs(int(w.samples[i]) - int(w.samples[i - 1])));
        EXPECT_LE(jump, peak / 2) << c.file << " has a step in it";
    }
}

TEST(ShippedLicences, FontLicenceShipsWithThePictures) {
    EXPECT_NE(read_file(kData + "/licences/DejaVu.txt").find("Bitstream Vera"), std::string::npos);
}

}  // namespace
