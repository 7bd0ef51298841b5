// The tray icon through libayatana-appindicator3 (or libappindicator3),
// loaded at run time so that the program links against neither.
#include "framework/app_impl.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace fw {

namespace {

// Shows a tray icon with a menu by calling the indicator library through function pointers looked
// up at run time. App::set_tray() loads them once, builds the GTK menu, writes the icon to a
// private folder and only then creates and activates the indicator. A click on an item comes back
// through on_item_activate(), which passes the item's id to the handlers held in App::Impl. Those
// must outlive the menu, since each item keeps a plain pointer to them.
struct Indicator {
    gpointer (*create)(const gchar*, const gchar*, int) = nullptr;
    void (*set_status)(gpointer, int) = nullptr;
    void (*set_menu)(gpointer, GtkMenu*) = nullptr;
    void (*set_icon_theme_path)(gpointer, const gchar*) = nullptr;
    void (*set_icon_full)(gpointer, const gchar*, const gchar*) = nullptr;
    void (*set_title)(gpointer, const gchar*) = nullptr;
};

// Takes the first library that opens and then needs every symbol from it; one missing symbol means
// no tray at all. The library stays open, since the returned pointers lead into it.
std::optional<Indicator> load_indicator() {
    void* lib = nullptr;
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"})
        if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!lib) return std::nullopt;
    Indicator f;
    auto load = [&](auto& fn, const char* symbol) {
        // The target type comes from the field passed in, so each field's declaration must match
        // the library's real signature; nothing checks it here.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
        return fn != nullptr;
    };
    if (!load(f.create, "app_indicator_new") || !load(f.set_status, "app_indicator_set_status") ||
        !load(f.set_menu, "app_indicator_set_menu") ||
        !load(f.set_icon_theme_path, "app_indicator_set_icon_theme_path") ||
        !load(f.set_icon_full, "app_indicator_set_icon_full") || !load(f.set_title, "app_indicator_set_title"))
        return std::nullopt;
    return f;
}

// No indicator header is included, so these repeat the library's enum values as plain integers.
constexpr int CATEGORY_APPLICATION_STATUS = 0;
constexpr int STATUS_ACTIVE = 1;

// The indicator takes its icon from a file; it goes into a folder of our own
// that nobody else can write to.
std::expected<std::string, std::string> write_icon(const RgbaImage& image, const std::string& identifier,
                                                   std::string& dir) {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime && g_file_test(runtime, G_FILE_TEST_IS_DIR) ? runtime : g_get_tmp_dir();
    std::string tmpl = base + "/" + identifier + "-tray-XXXXXX";
    // mkdtemp() replaces the X's in place, so it needs a writable buffer, and makes the folder
    // accessible to its owner only.
    if (!mkdtemp(tmpl.data())) return std::unexpected("cannot create the tray icon folder");
    dir = tmpl;
    glib::BytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
    // Four bytes per pixel, rows without padding: an icon 32 pixels wide has rows of 128 bytes.
    // The pixel data must cover all width * height * 4 bytes.
    auto pixbuf = glib::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                        image.height, image.width * 4));
    const std::string path = dir + "/tray-icon.png";
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, nullptr)) {
        glib::ErrorPtr owned(error);
        return std::unexpected(std::string("cannot write the tray icon: ") + (error ? error->message : "unknown"));
    }
    // Only the icon's name, without folder or ".png"; the library finds the file through the theme
    // path set in set_tray().
    return std::string("tray-icon");
}

struct ItemBinding {
    App::Impl* impl;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* binding = static_cast<ItemBinding*>(data);
    auto& impl = *binding->impl;
    const std::string id = binding->id;  // a handler may end the program
    // The tray's own handler comes first, then the general menu handlers, all with the same id.
    if (impl.tray_menu_handler) impl.tray_menu_handler(*impl.app, id);
    for (auto& handler : impl.menu_handlers) handler(*impl.app, id);
}

}  // namespace

std::expected<void, std::string> App::set_tray(const TrayConfig& config) {
    // Tried once per process; a failure is remembered too, so later calls return the error without
    // searching again.
    static const std::optional<Indicator> indicator = load_indicator();
    if (!indicator) return std::unexpected("Failed to load ayatana-appindicator3 or appindicator3 dynamic library");
    auto& impl = *impl_;
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : config.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        // The binding belongs to the signal connection: GLib calls the deleter when the connection
        // goes away, together with the menu item.
        g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate), new ItemBinding{&impl, item.id},
                              [](gpointer p, GClosure*) { delete static_cast<ItemBinding*>(p); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);

    std::string dir;
    auto icon = write_icon(config.icon, impl.context.identifier, dir);
    if (!icon) return std::unexpected(icon.error());
    gpointer created = indicator->create(impl.context.identifier.c_str(), icon->c_str(), CATEGORY_APPLICATION_STATUS);
    if (!created) return std::unexpected("the tray indicator could not be created");
    indicator->set_icon_theme_path(created, dir.c_str());
    indicator->set_icon_full(created, icon->c_str(), config.tooltip.c_str());
    indicator->set_title(created, config.tooltip.c_str());
    indicator->set_menu(created, GTK_MENU(menu));
    // Activated last, so that icon, title and menu are in place when it becomes visible.
    indicator->set_status(created, STATUS_ACTIVE);
    // An indicator always opens its menu on a click; there is nothing to switch.
    (void)config.menu_on_left_click;

    // Reached only on success: a call that fails earlier leaves the stored indicator, menu and
    // folder as they were.
    impl.tray_indicator.reset(created);
    impl.tray_menu = menu;
    impl.tray_icon_dir = dir;
    return {};
}

}  // namespace fw
