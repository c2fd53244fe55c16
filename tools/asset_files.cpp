/*
 * Builds PNG and WAV files whole in memory and passes the bytes to write_file, the one place that
 * creates output on disk. An encoding error is therefore reported before the target is touched.
 * Each public function returns an empty string for success and a message naming the path or the
 * failed step otherwise. Reading stands apart and creates no folders.
 */
#include "tools/asset_files.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools {

// A bare file name has an empty parent and needs no folder. Folders that already exist are not an
// error.
static std::string make_parent(const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    return ec ? "cannot create the folder of " + path : std::string();
}

std::string write_file(const std::string& path, const std::string& bytes) {
    if (auto e = make_parent(path); !e.empty()) return e;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open already sets the stream's fail state, so this one test covers the open as well
    // as the write call.
    return f ? std::string() : "cannot write " + path;
}

// out is assigned only after the file has opened and keeps its old value otherwise. An empty file
// gives empty text and success.
std::string read_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot read " + path;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return {};
}

// libpng calls this once per chunk of output. The io pointer is the bytes string that write_png
// registered.
static void append_png(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

static void flush_png(png_structp) {}

std::string write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png could not be created, so one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "libpng did not start";
    }
    // The rows point into rgba, top row first, so it must hold width * height * 4 bytes.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgba.data() + size_t(y) * size_t(width) * 4);
    // libpng reports errors by jumping back here with a nonzero value. bytes and rows are declared
    // above this point, so the return still destroys them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot encode " + path;
    }
    png_set_write_fn(png, &bytes, append_png, flush_png);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return write_file(path, bytes);
}

// Writes the lowest byte first, as RIFF needs: 44100 = 0xAC44 becomes 44 AC 00 00.
static void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
static void put_u16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

std::string write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
    auto data_size = uint32_t(samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. With 100
    // samples the data is 200 bytes, this field 236 and the file 244.
    put_u32(s, 36 + data_size);
    s += "WAVEfmt ";
    put_u32(s, 16);
    put_u16(s, 1);  // PCM
    put_u16(s, 1);  // mono
    put_u32(s, rate);
    put_u32(s, rate * 2);  // bytes per second
    put_u16(s, 2);         // bytes per frame
    put_u16(s, 16);        // bits per sample
    s += "data";
    put_u32(s, data_size);
    for (int16_t v : samples) put_u16(s, uint16_t(v));
    return write_file(path, s);
}

}  // namespace tools
