// TrackPopupMenu as a GtkMenu: built from the core's MenuView each time,
// opened with its top-left corner at the given point, destroyed when done.
//
// GTK emits "deactivate" on the menu before "activate" on the chosen item,
// so the end is reported from an idle callback that runs after both.
#include "gtk_backend.h"

namespace layer {
namespace {

struct PopupRun {
    GtkWidget* menu = nullptr;
    unsigned chosen = 0;
    bool ending = false;
};

// Text after a tab is the key hint, drawn in a right-hand column.
GtkWidget* ItemLabel(const std::string& text) {
    size_t tab = text.find('\t');
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    GtkWidget* label = gtk_label_new_with_mnemonic(GtkMnemonicText(text.substr(0, tab)).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    if (tab != std::string::npos) {
        GtkWidget* hint = gtk_label_new(text.substr(tab + 1).c_str());
        gtk_label_set_xalign(GTK_LABEL(hint), 1.0f);
        gtk_style_context_add_class(gtk_widget_get_style_context(hint), "dim-label");
        gtk_box_pack_end(GTK_BOX(box), hint, FALSE, FALSE, 0);
    }
    return box;
}

void OnItemActivate(GtkMenuItem* item, gpointer data) {
    auto* run = static_cast<PopupRun*>(data);
    run->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "orvelle-command"));
}

GtkWidget* BuildMenu(const std::vector<MenuView>& items, PopupRun* run) {
    GtkWidget* menu = gtk_menu_new();
    for (const MenuView& view : items) {
        GtkWidget* item;
        if (view.flags & MF_SEPARATOR) {
            item = gtk_separator_menu_item_new();
        } else {
            // Only a checked item gets a check box: an unchecked one shows
            // nothing, as on Windows, and GTK keeps the column for all.
            item = (view.flags & MF_CHECKED) ? gtk_check_menu_item_new() : gtk_menu_item_new();
            if (view.flags & MF_CHECKED) {
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
            }
            GtkWidget* label = ItemLabel(view.text);
            gtk_container_add(GTK_CONTAINER(item), label);
            gtk_widget_set_sensitive(item, (view.flags & MF_GRAYED) == 0);
            if (view.flags & MF_POPUP) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(view.children, run));
            } else {
                g_object_set_data(G_OBJECT(item), "orvelle-command", GUINT_TO_POINTER(view.id));
                g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), run);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    return menu;
}

gboolean ReportMenuDone(gpointer data) {
    auto* run = static_cast<PopupRun*>(data);
    unsigned chosen = run->chosen;
    gtk_widget_destroy(run->menu);
    g_object_unref(run->menu);
    delete run;
    NotifyMenuDone(chosen);
    return G_SOURCE_REMOVE;
}

void OnMenuDeactivate(GtkMenuShell*, gpointer data) {
    auto* run = static_cast<PopupRun*>(data);
    // Once: the menu may be deactivated again while it is destroyed.
    if (!run->ending) {
        run->ending = true;
        g_idle_add(ReportMenuDone, run);
    }
}

} // namespace

std::string GtkMnemonicText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&' && i + 1 < text.size()) {
            // "&&" is a literal ampersand; "&x" underlines x.
            out += text[i + 1] == '&' ? "&" : "_";
            if (text[i + 1] == '&') {
                ++i;
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

void GtkBackend::OpenPopupMenu(HWND owner, const MenuView& menu, int screenX, int screenY) {
    auto* run = new PopupRun;
    run->menu = BuildMenu(menu.children, run);
    g_object_ref_sink(run->menu);
    g_signal_connect(run->menu, "deactivate", G_CALLBACK(OnMenuDeactivate), run);
    gtk_widget_show_all(run->menu);

    Native* native = Find(owner);
    if (!native) {
        gtk_menu_popup_at_pointer(GTK_MENU(run->menu), lastPress);
    } else {
        gtk_menu_attach_to_widget(GTK_MENU(run->menu), native->widget, nullptr);
        GdkRectangle at{screenX - native->outer.x, screenY - native->outer.y, 1, 1};
        // Without the press that opened it, GTK takes the menu's own grab for
        // a stray click and closes the menu at once.
        gtk_menu_popup_at_rect(GTK_MENU(run->menu), gtk_widget_get_window(native->widget), &at,
                               GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, lastPress);
    }
    if (!gtk_widget_get_visible(run->menu)) {
        // The menu could not grab the pointer: nothing was chosen.
        OnMenuDeactivate(GTK_MENU_SHELL(run->menu), run);
    }
}

} // namespace layer
