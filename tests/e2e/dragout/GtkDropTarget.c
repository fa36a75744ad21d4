/* A GTK 3 program that takes file drops (text/uri-list), as a GTK file manager would: it
 * copies every dropped file and folder into the folder named on its command line and logs
 * each one.
 *   va_gtk_drop_target OUT_FOLDER LOG */
#include <gtk/gtk.h>
#include <stdio.h>

/* Both point into argv, which lasts as long as the program. main() sets them before it connects
   the signals, so the handlers can rely on them. */
static const char* out_folder;
static const char* log_path;

/* The format must hold exactly one %s, for the text. The file is opened to append and closed again
   for each line, so a reader can follow it while the program runs. If it cannot be opened, the
   line is dropped. */
static void log_line(const char* format, const char* text)
{
	FILE* log = fopen(log_path, "a");
	if (log == NULL)
		return;
	fprintf(log, format, text);
	fputc('\n', log);
	fclose(log);
}

/* Copies a file directly, or makes the folder and calls itself for each child. It stops at the
   first failure and leaves what was copied so far. Nothing is overwritten: an existing target file
   or folder counts as a failure, so dropping the same folder twice gives "not copied" the second
   time. */
static gboolean copy_tree(GFile* from, GFile* to)
{
	/* Links are not followed: a link to a folder is not seen as a folder and is copied as a link,
	   so a link back to a parent cannot cause endless recursion. */
	GFileType type = g_file_query_file_type(from, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, NULL);
	if (type != G_FILE_TYPE_DIRECTORY)
		return g_file_copy(from, to, G_FILE_COPY_NOFOLLOW_SYMLINKS, NULL, NULL, NULL, NULL);
	if (!g_file_make_directory(to, NULL, NULL))
		return FALSE;
	GFileEnumerator* children = g_file_enumerate_children(
	    from, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, NULL, NULL);
	if (children == NULL)
		return FALSE;
	gboolean ok = TRUE;
	GFileInfo* info;
	/* ok is tested first, so after a failure no further info is fetched that would need to be
	   released. */
	while (ok && (info = g_file_enumerator_next_file(children, NULL, NULL)) != NULL) {
		const char* name = g_file_info_get_name(info);
		GFile* child = g_file_get_child(from, name);
		GFile* copy = g_file_get_child(to, name);
		ok = copy_tree(child, copy);
		g_object_unref(child);
		g_object_unref(copy);
		g_object_unref(info);
	}
	g_object_unref(children);
	return ok;
}

static void received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                     GtkSelectionData* data, guint info, guint time, gpointer label)
{
	(void)widget, (void)x, (void)y, (void)info;
	gchar** uris = gtk_selection_data_get_uris(data);
	int count = 0;
	/* The list is NULL when the data holds no URIs; the drop is then still logged, with a count of
	   0. */
	for (gchar** uri = uris; uri != NULL && *uri != NULL; uri++) {
		GFile* from = g_file_new_for_uri(*uri);
		gchar* name = g_file_get_basename(from);
		GFile* folder = g_file_new_for_path(out_folder);
		GFile* to = g_file_get_child(folder, name);
		gboolean copied = g_file_is_native(from) && copy_tree(from, to);
		gchar* path = g_file_get_path(from);
		/* A file that is not native may have no local path, and then its URI is logged instead. */
		log_line(copied ? "copied %s" : "not copied %s", path != NULL ? path : *uri);
		count += copied ? 1 : 0;
		g_free(path);
		g_free(name);
		g_object_unref(to);
		g_object_unref(folder);
		g_object_unref(from);
	}
	g_strfreev(uris);
	char done[64];
	snprintf(done, sizeof(done), "%d", count);
	log_line("drop done %s", done);
	gtk_label_set_text(GTK_LABEL(label), count > 0 ? "dropped" : "nothing");
	/* The default drop handling finishes the drag. */
	(void)context, (void)time;
}

static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                       gpointer entered)
{
	(void)widget, (void)context, (void)x, (void)y, (void)time;
	/* This signal comes for each movement of the pointer; the shared flag limits the log to one
	   "enter" until left() clears it. */
	if (!*(gboolean*)entered)
		log_line("%s", "enter");
	*(gboolean*)entered = TRUE;
	return FALSE;
}

static void left(GtkWidget* widget, GdkDragContext* context, guint time, gpointer entered)
{
	(void)widget, (void)context, (void)time;
	*(gboolean*)entered = FALSE;
}

int main(int argc, char** argv)
{
	/* Runs before the arguments are counted, because GTK removes its own options from argc and
	   argv. */
	gtk_init(&argc, &argv);
	if (argc < 3)
		return 2;
	out_folder = argv[1];
	log_path = argv[2];
	GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
	gtk_window_set_title(GTK_WINDOW(window), "drop-target-gtk");
	gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
	gtk_window_move(GTK_WINDOW(window), 660, 420);
	GtkWidget* label = gtk_label_new("GTK target (file list)");
	gtk_container_add(GTK_CONTAINER(window), label);
	/* The default handling answers the motion, asks for the data on a drop and finishes the drag.
	   No targets are given here; the URI ones are added by the next call. */
	gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, NULL, 0, GDK_ACTION_COPY);
	gtk_drag_dest_add_uri_targets(window);
	/* One flag is shared by motion() and left() through the pointer passed to both; it is static,
	   so its address stays valid. */
	static gboolean entered = FALSE;
	g_signal_connect(window, "drag-motion", G_CALLBACK(motion), &entered);
	g_signal_connect(window, "drag-leave", G_CALLBACK(left), &entered);
	g_signal_connect(window, "drag-data-received", G_CALLBACK(received), label);
	g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
	gtk_widget_show_all(window);
	gtk_main();
	return 0;
}
