// Texture lookup: sizes read once, textures created once per name, missing
// files remembered, unlisted names left alone; the banner and its fallback.
#include "src/draw/texture_cache.h"
#include "tests/unit/draw_fixture.h"

using namespace wk;
using wk::test::DrawFixture;

namespace {

// The full path the host is expected to be given for a listed picture, with the backslashes that
// the lookup uses.
std::string ui_path(const std::string& name) { return data_folder() + "\\ui\\" + name + ".png"; }

}  // namespace

using TextureLookup = DrawFixture;

TEST_F(TextureLookup, ListedPictureGetsOneTextureAcrossFrames) {
    add_listed({{"logo", 360, 56}, {"pick", 336, 34}});
    // All three frames share one context, because the textures and sizes already found are kept
    // there.
    for (int frame = 0; frame < 3; ++frame) {
        std::optional<Picture> logo = lookup_texture(*context, "logo");
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->width, 360.0f);
        EXPECT_EQ(logo->height, 56.0f);
        ASSERT_TRUE(lookup_texture(*context, "pick"));
        // A second lookup within the same frame must give the same number. Textures are numbered
        // in order of creation, so logo is 0 and pick is 1.
        EXPECT_EQ(lookup_texture(*context, "pick")->texture, 1);
        EXPECT_EQ(logo->texture, 0);
    }
    // Nine lookups, three in each frame, and still just one creation per name.
    EXPECT_EQ(host.textures(), (std::vector<std::string>{ui_path("logo"), ui_path("pick")}));
    EXPECT_EQ(sim::file_reads(data_folder() + "\\ui\\sizes.txt"), 1u);
}

TEST_F(TextureLookup, UnlistedNameCreatesNothingAndIsNotCached) {
    add_listed({{"logo", 360, 56}});
    add_pictures({"pick"});  // a file, but not in the sizes file
    EXPECT_FALSE(lookup_texture(*context, "pick"));
    // Names match by exact case here too, as in the sizes file.
    EXPECT_FALSE(lookup_texture(*context, "Logo"));
    EXPECT_TRUE(host.textures().empty());
    // An unlisted name must leave no entry, unlike a listed one whose file is missing, which is
    // stored as -1.
    EXPECT_TRUE(context->textures.empty());
}

TEST_F(TextureLookup, MissingFileIsRememberedAndNotLookedAtAgain) {
    write_sizes("logo 360 56\n");
    EXPECT_FALSE(lookup_texture(*context, "logo"));
    add_pictures({"logo"});  // appears while the game runs
    EXPECT_FALSE(lookup_texture(*context, "logo"));
    EXPECT_TRUE(host.textures().empty());
    // The -1 is what stops the second lookup from trying the file again, although it exists by
    // then.
    EXPECT_EQ(context->textures.at("logo"), -1);
}

TEST_F(TextureLookup, FolderIsNotAPicture) {
    write_sizes("logo 360 56\n");
    // A folder now stands under the picture's exact path, so a check that something exists there
    // would not be enough.
    ASSERT_TRUE(platform::create_folders(ui_path("logo")));
    EXPECT_FALSE(lookup_texture(*context, "logo"));
    EXPECT_TRUE(host.textures().empty());
}

TEST_F(TextureLookup, SizesFileIsReadOnceForTheRun) {
    write_sizes("logo 360 56\n");
    add_pictures({"logo", "pick"});
    ASSERT_TRUE(lookup_texture(*context, "logo"));
    // The new text lists pick and its picture is already there, so only the sizes kept from the
    // first read can make the next lookup fail.
    write_sizes("logo 360 56\npick 336 34\n");
    EXPECT_FALSE(lookup_texture(*context, "pick"));
    EXPECT_EQ(sim::file_reads(data_folder() + "\\ui\\sizes.txt"), 1u);
}

TEST_F(TextureLookup, MissingEmptyAndNonUtf8SizesFilesDrawNothing) {
    add_pictures({"logo"});
    // The missing file has to come first, since the later rounds leave a file behind. The cast
    // gives all three elements one type, without which the list would not compile.
    for (const char* sizes : {static_cast<const char*>(nullptr), "", "logo 360 56\n\xC3\n"}) {
        if (sizes != nullptr) write_sizes(sizes);
        auto fresh = make_draw_context();
        EXPECT_FALSE(lookup_texture(*fresh, "logo")) << (sizes ? sizes : "missing");
        // A failed or empty read is stored as well. Otherwise every later lookup would go back to
        // the disk.
        EXPECT_TRUE(fresh->sizes.has_value());
    }
    EXPECT_TRUE(host.textures().empty());
}

TEST_F(TextureLookup, BannerFallsBackToTheDataFolderAtItsFixedSize) {
    write_sizes("logo 360 56\n");
    // These few letters are enough: the size comes from the fixed values, not from the picture's
    // contents.
    write(data_folder() + "\\banner.png", "png");
    for (int frame = 0; frame < 2; ++frame) {
        std::optional<Picture> banner = lookup_banner(*context);
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->width, 460.0f);
        EXPECT_EQ(banner->height, 160.0f);
    }
    // Two frames, one texture: the fallback is cached like any listed picture.
    EXPECT_EQ(host.textures(), std::vector<std::string>{data_folder() + "\\banner.png"});
}

TEST_F(TextureLookup, ListedBannerComesFromTheUiFolder) {
    add_listed({{"banner", 300, 90}});
    // Both banners exist, so the result shows which one wins. The one in the data folder is never
    // handed to the host.
    write(data_folder() + "\\banner.png", "png");
    std::optional<Picture> banner = lookup_banner(*context);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->width, 300.0f);
    EXPECT_EQ(banner->height, 90.0f);
    EXPECT_EQ(host.textures(), std::vector<std::string>{ui_path("banner")});
}

TEST_F(TextureLookup, NoBannerAnywhereIsRememberedToo) {
    EXPECT_FALSE(lookup_banner(*context));  // no sizes file either
    write(data_folder() + "\\banner.png", "png");
    // The first miss holds even though the file is there now.
    EXPECT_FALSE(lookup_banner(*context));
    EXPECT_TRUE(host.textures().empty());
}
