// MessageBox as a GtkDialog: modal to its owner, the information icon, the
// text in a monospace font (message texts align columns with blanks), one
// OK button. Without a window manager a dialog has no title bar, so the
// caption is then shown as a heading above the text as well.
#include "gtk_backend.h"
#include "gtk_wayland.h"

namespace layer {
namespace {

// The text without the line feed that ends its last line.
std::string BodyText(const char* text) {
    std::string body = text ? text : "";
    if (!body.empty() && body.back() == '\n') {
        body.pop_back();
    }
    return body;
}

GtkWidget* MessageLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_family_new("monospace"));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* CaptionLabel(const char* caption) {
    GtkWidget* label = gtk_label_new(caption);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

void OnResponse(GtkDialog* dialog, gint, gpointer) {
    // Closing the box in any way (OK, Escape, the window manager's close)
    // is its one answer.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    NotifyMessageBoxDone(IDOK);
}

} // namespace

void GtkBackend::OpenMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    Native* native = Find(owner);
    GtkWindow* parent = native ? GTK_WINDOW(native->widget) : nullptr;
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        caption ? caption : "", parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_OK",
        GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (type & MB_ICONINFORMATION) {
        // GTK 3.24 shows no icon in a dialog unless it is given one.
        GtkWidget* icon = gtk_image_new_from_icon_name("dialog-information", GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(icon, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    }
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    if (caption && *caption && !WindowManagerRunning()) {
        gtk_box_pack_start(GTK_BOX(column), CaptionLabel(caption), FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), MessageLabel(BodyText(text)), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), column, TRUE, TRUE, 0);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);

    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
    if (native && native->wayland) {
        MakeLayerDialog(GTK_WINDOW(dialog), native);
    }
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace layer
