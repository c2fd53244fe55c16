#include "src/draw/texture_cache.h"

#include <string>

#include "src/lib/host_api.h"
#include "src/lib/module_folder.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr std::string_view kBanner = "banner";

const UiSizes& loaded_sizes(DrawContext& context) {
    if (!context.sizes) {
        // Read once per run: a missing or unreadable file is an empty table,
        // and it is not looked for again.
        context.sizes = load_ui_sizes(data_folder() + std::string(kSizesFile));
    }
    return *context.sizes;
}

int32_t create_texture(const std::string& path) {
    const HostApi* host = host_api();
    if (host == nullptr || !platform::is_file(path)) return -1;
    return host->createTexture(path.c_str());
}

// The cached id of a picture, creating its texture from `path` on first use.
template <typename MakePath>
int32_t cached_texture(DrawContext& context, std::string_view name, MakePath make_path) {
    auto found = context.textures.find(name);
    if (found != context.textures.end()) return found->second;
    int32_t id = create_texture(make_path());
    context.textures.emplace(std::string(name), id);
    return id;
}

}  // namespace

std::optional<Picture> lookup_texture(DrawContext& context, std::string_view name) {
    const UiSizes& sizes = loaded_sizes(context);
    auto listed = sizes.find(name);
    if (listed == sizes.end()) return std::nullopt;
    int32_t id = cached_texture(context, name, [&] { return data_folder() + "\\ui\\" + std::string(name) + ".png"; });
    if (id < 0) return std::nullopt;
    return Picture{id, listed->second.width, listed->second.height};
}

std::optional<Picture> lookup_banner(DrawContext& context) {
    if (std::optional<Picture> listed = lookup_texture(context, kBanner)) return listed;
    int32_t id = cached_texture(context, kBanner, [] { return data_folder() + "\\banner.png"; });
    if (id < 0) return std::nullopt;
    return Picture{id, kFallbackBannerSize.width, kFallbackBannerSize.height};
}

}  // namespace wk
