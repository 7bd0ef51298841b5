/*
 * Assembles the framework's context from compiled-in constants. The version is checked first, then
 * the icon is decoded from bytes linked into the binary, and only then is the context filled; a
 * failure in either step ends generate_context with an error text. The window label and the grants
 * use the same constant, so the permissions stay tied to the window they are meant for.
 */
#include "manifest/config.hpp"
#include "manifest/assets.hpp"
#include "manifest/identity.hpp"
#include "common/glib_handles.hpp"
#include "common/numbers.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

extern "C" const char orlinde_default_icon_png[];
extern "C" const char orlinde_default_icon_png_end[];

namespace manifest {

namespace {

// Counts dot-separated numbers and wants three, none with a leading zero: "0.1.1" passes, "1.2"
// fails on the count and "1.02.0" on the zero.
bool is_semver(std::string_view v) {
    int parts = 0;
    while (!v.empty()) {
        const auto dot = v.find('.');
        const auto part = v.substr(0, dot);
        if (!parse_u64(part) || (part.size() > 1 && part[0] == '0')) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        v.remove_prefix(dot + 1);
    }
    return parts == 3;
}

std::expected<fw::RgbaImage, std::string> decode_icon() {
    // The image has no stored length; the distance between the two symbols is its size in bytes.
    const auto size = static_cast<gsize>(orlinde_default_icon_png_end - orlinde_default_icon_png);
    auto loader = glib::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader || !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(orlinde_default_icon_png),
                                            size, nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return std::unexpected("the default window icon does not decode");
    // The loader keeps ownership of the pixbuf, so it is not adopted here and the loader must
    // outlive every use of it. It is fetched after the close, which completes the decoding.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) != 32 || gdk_pixbuf_get_height(pixbuf) != 32 ||
        !gdk_pixbuf_get_has_alpha(pixbuf))
        return std::unexpected("the default window icon is not a 32x32 RGBA image");
    fw::RgbaImage image{32, 32, {}};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Rows may be padded up to the stride, so they are copied one by one without the padding: 32 *
    // 4 = 128 bytes each, 4096 in total.
    for (int row = 0; row < 32; ++row) image.pixels.insert(image.pixels.end(), pixels + row * stride, pixels + row * stride + 32 * 4);
    return image;
}

}  // namespace

fw::WindowConfig main_window_config() {
    fw::WindowConfig w;
    w.label = std::string(MAIN_WINDOW);
    w.page = "index.html";
    w.title = std::string(PRODUCT_NAME);
    w.width = 1440;
    w.height = 900;
    w.min_width = 1024;
    w.min_height = 640;
    w.resizable = true;
    w.decorations = true;
    w.file_drop = true;
    return w;
}

std::expected<fw::Context, std::string> generate_context() {
    if (!is_semver(VERSION)) return std::unexpected("invalid version " + std::string(VERSION));
    auto icon = decode_icon();
    if (!icon) return std::unexpected(icon.error());

    fw::Context ctx;
    ctx.product_name = std::string(PRODUCT_NAME);
    ctx.version = std::string(VERSION);
    ctx.identifier = std::string(APP_IDENTIFIER);
    ctx.names = {
        .app_scheme = "orlinde",
        .local_file_scheme = "orlinde-file",
        .key_header = "X-Orlinde-Key",
        .script_global = "__ORLINDE__",
        .event_global = "__ORLINDE_EVENT__",
        .drag_event_prefix = "orlinde://",
    };
    ctx.windows = {main_window_config()};
    ctx.asset = [](std::string_view key) { return asset_get(key); };
    ctx.default_icon = std::move(*icon);
    ctx.global_script_interface = true;
    // Local files may be shown from the home directory and below.
    const char* home = g_getenv("HOME");
    // HOME may be unset, and a null pointer must not be made into a string.
    ctx.local_file_scope = home && *home ? home : "";
    // Our pages use only event listening of the framework's own operations.
    ctx.grants = {{std::string(MAIN_WINDOW), {"event:listen", "event:unlisten"}}};
    ctx.channel_module = ORLINDE_CHANNEL_MODULE_FILE;
    ctx.channel_module_folders = {ORLINDE_WEB_EXTENSIONS_BUILD_DIR, ORLINDE_WEB_EXTENSIONS_INSTALLED_DIR};
    return ctx;
}

}  // namespace manifest
