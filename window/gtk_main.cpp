// langswap-window [FOLDER|FILE]: the players' window on Linux, in GTK 3.
// The game's folder (given, dropped on the window or chosen), the extension
// of its text files, a table of its files with the language each is in, a
// language to choose, "Set language" and "Back to original", and what a
// press made of each file. What it shows and does is window/model.hpp's;
// this file holds only the widgets and the dispatch. Work runs on a thread
// of its own, one at a time, and hands its result back to the window's
// thread; closing the window during work stops it between two files, once
// the current file is done.
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "players/game.hpp"
#include "window/model.hpp"

namespace {

using langswap::Goal;
using langswap::Hooks;
using langswap::Listing;
using langswap::Path;

enum Column : gint { kFileColumn, kLanguageColumn, kNoteColumn, kColumns };

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Everything the window's callbacks reach: GTK gives it to each of them as
// its user data. It outlives the window's main loop.
struct Window {
  GtkWidget* window = nullptr;
  GtkWidget* folder = nullptr;  // the folder's path, or what to do without one
  GtkWidget* chooseFolder = nullptr;
  GtkWidget* extension = nullptr;
  GtkWidget* showFiles = nullptr;
  GtkWidget* table = nullptr;
  GtkListStore* rows = nullptr;  // the table's; the table holds it
  GtkWidget* language = nullptr;
  GtkWidget* setLanguage = nullptr;
  GtkWidget* backToOriginal = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* summary = nullptr;
  GtkWidget* notices = nullptr;
  GtkWidget* launchLabel = nullptr;
  GtkWidget* launchOption = nullptr;  // the launch option for the game open, ready to copy
  GtkWidget* copyLaunch = nullptr;
  std::unique_ptr<GtkFileChooserNative, GObjectUnref> chooser;

  std::optional<Listing> listing;  // what the table shows, once a folder is open
  bool busy = false;               // work runs: every control that starts work is insensitive
  bool closing = false;            // closed during work: the window goes once the work ends
  GtkWidget* focusBefore = nullptr;  // what had the keyboard when the work started

  // Shared with the worker: `stop` is read between two files; the rest is
  // guarded by `lock`.
  std::thread worker;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::size_t done = 0;
  std::size_t total = 0;
  guint progressSource = 0;  // an idle call that shows `done` and `total`, pending
  guint finishedSource = 0;  // the idle call that hands `result` over, pending
  Listing result;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    // Only reached once the main loop has ended, which it does with no work
    // running; should it not, the work stops after its current file.
    stop = true;
    if (worker.joinable()) worker.join();
    if (progressSource != 0) g_source_remove(progressSource);
    if (finishedSource != 0) g_source_remove(finishedSource);
  }
};

std::string utf8Path(const Path& path) {
  gchar* name = g_filename_display_name(path.c_str());
  std::string text = name;
  g_free(name);
  return text;
}

// Text as GTK takes it, valid UTF-8: any that is not shows with replacement
// characters (never a file's name, whose bytes that are not nameOf escapes).
std::string valid(const std::string& text) {
  gchar* made = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string shown = made;
  g_free(made);
  return shown;
}

void updateSensitivity(Window& w) {
  const bool idle = !w.busy;
  const bool files = w.listing && !w.listing->rows.empty();
  gtk_widget_set_sensitive(w.chooseFolder, idle);
  gtk_widget_set_sensitive(w.extension, idle && w.listing.has_value());
  gtk_widget_set_sensitive(w.showFiles, idle && w.listing.has_value());
  gtk_widget_set_sensitive(w.language, idle);
  gtk_widget_set_sensitive(w.setLanguage,
                           idle && files && gtk_combo_box_get_active(GTK_COMBO_BOX(w.language)) >= 0);
  gtk_widget_set_sensitive(w.backToOriginal, idle && files);
}

void setSummary(Window& w, const std::string& summary, const std::string& notices) {
  gtk_label_set_text(GTK_LABEL(w.summary), valid(summary).c_str());
  // Without its last line break, which would leave an empty line below.
  const std::string shown = notices.ends_with('\n') ? notices.substr(0, notices.size() - 1) : notices;
  gtk_label_set_text(GTK_LABEL(w.notices), valid(shown).c_str());
  gtk_widget_set_visible(w.notices, !shown.empty());
}

// langswap-launch, beside this program, as a launcher starts it: by its
// full path, whatever PATH the launcher has.
Path launcherPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? Path("langswap-launch") : (self.parent_path() / "langswap-launch").native();
}

void onCopyLaunch(GtkButton*, gpointer data) {
  const Window& w = *static_cast<Window*>(data);
  gtk_clipboard_set_text(gtk_widget_get_clipboard(w.window, GDK_SELECTION_CLIPBOARD),
                         gtk_label_get_text(GTK_LABEL(w.launchOption)), -1);
}

void show(Window& w, Listing listing) {
  gtk_label_set_text(GTK_LABEL(w.folder), utf8Path(listing.folder).c_str());
  gtk_entry_set_text(GTK_ENTRY(w.extension), utf8Path(listing.extension).c_str());
  gtk_list_store_clear(w.rows);
  for (const langswap::WindowRow& row : listing.rows) {
    gtk_list_store_insert_with_values(w.rows, nullptr, -1, kFileColumn, valid(row.name).c_str(), kLanguageColumn,
                                      valid(row.state).c_str(), kNoteColumn, valid(row.note).c_str(), -1);
  }
  // The language the game was last set to, chosen for the next press.
  if (listing.lastSet && *listing.lastSet > 0) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(w.language), static_cast<gint>(*listing.lastSet) - 1);
  }
  setSummary(w, listing.summary, listing.notices);
  gtk_label_set_text(GTK_LABEL(w.launchOption),
                     valid(langswap::launchOptionOf(launcherPath(), langswap::realPathOf(listing.folder.c_str()))).c_str());
  for (GtkWidget* widget : {w.launchLabel, w.launchOption, w.copyLaunch}) gtk_widget_show(widget);
  w.listing = std::move(listing);
}

gboolean onProgress(gpointer data) {
  Window& w = *static_cast<Window*>(data);
  std::size_t done = 0;
  std::size_t total = 0;
  {
    const std::lock_guard<std::mutex> guard(w.lock);
    w.progressSource = 0;
    done = w.done;
    total = w.total;
  }
  if (total > 0) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.progress),
                                  static_cast<double>(done) / static_cast<double>(total));
    const std::string text = std::to_string(done) + " of " + std::to_string(total) + " files";
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progress), text.c_str());
  } else if (done > 0) {
    // The game's files still looked for: how many are behind, no end yet.
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w.progress));
    const std::string text = std::to_string(done) + (done == 1 ? " file" : " files") + " looked at";
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progress), text.c_str());
  }
  return G_SOURCE_REMOVE;
}

gboolean onFinished(gpointer data) {
  Window& w = *static_cast<Window*>(data);
  w.worker.join();  // it has handed its result over and only returns
  Listing result;
  {
    const std::lock_guard<std::mutex> guard(w.lock);
    w.finishedSource = 0;
    result = std::move(w.result);
  }
  w.busy = false;
  gtk_widget_hide(w.progress);
  if (w.closing) {
    gtk_widget_destroy(w.window);
    return G_SOURCE_REMOVE;
  }
  show(w, std::move(result));
  updateSensitivity(w);
  // The keyboard goes back where it was, to the button pressed, say: it
  // left it while the button was insensitive.
  if (w.focusBefore != nullptr && gtk_widget_is_sensitive(w.focusBefore)) gtk_widget_grab_focus(w.focusBefore);
  return G_SOURCE_REMOVE;
}

// Runs `work` on the worker thread; its listing is shown once it ends. One
// work at a time: the controls that start work are insensitive meanwhile.
void start(Window& w, const char* what, std::function<Listing(const Hooks&)> work) {
  if (w.busy) return;
  w.busy = true;
  w.stop = false;
  w.focusBefore = gtk_window_get_focus(GTK_WINDOW(w.window));
  updateSensitivity(w);
  setSummary(w, what, "");
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.progress), 0.0);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progress), what);
  gtk_widget_show(w.progress);
  Listing before = w.listing.value_or(Listing{});
  w.worker = std::thread([&w, work = std::move(work), before = std::move(before)] {
    Hooks hooks;
    hooks.progress = [&w](std::size_t done, std::size_t total) {
      const std::lock_guard<std::mutex> guard(w.lock);
      w.done = done;
      w.total = total;
      if (w.progressSource == 0) w.progressSource = g_idle_add(onProgress, &w);
    };
    hooks.stop = [&w] { return w.stop.load(); };
    Listing result;
    try {
      result = work(hooks);
    } catch (const std::exception&) {
      // Only memory can run out here (the engine reports every failure of a
      // file as a result): the files are as the table showed them, or as the
      // next look shows them.
      result = before;
      result.summary = "The computer ran out of memory: close other programs, then choose the folder again.";
      result.notices.clear();
    }
    const std::lock_guard<std::mutex> guard(w.lock);
    w.result = std::move(result);
    w.finishedSource = g_idle_add(onFinished, &w);
  });
}

// Opens the game that the first of `paths` stands for: itself, or the
// folder of a file; the listing names those of the others that lie outside it.
void openPaths(Window& w, const std::vector<Path>& paths) {
  if (w.busy || paths.empty()) return;
  std::vector<Path> given;
  for (const Path& path : paths) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    given.push_back(error ? path : absolute.lexically_normal().native());
  }
  const Path folder = langswap::folderOf(given.front());
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    setSummary(w, "There is no folder " + utf8Path(folder) + ": choose the game's folder.", "");
    return;
  }
  start(w, "Looking at the files…", [given](const Hooks& hooks) { return langswap::openGiven(given, hooks); });
}

void openPath(Window& w, const Path& path) { openPaths(w, {path}); }

void onFolderChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (response != GTK_RESPONSE_ACCEPT) return;
  gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (folder == nullptr) {  // a place that is no local folder
    setSummary(w, "That place is not a folder on this computer: choose the game's folder on it.", "");
    return;
  }
  const Path path = folder;
  g_free(folder);
  openPath(w, path);
}

void onChooseFolder(GtkButton*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (!w.chooser) {
    w.chooser.reset(gtk_file_chooser_native_new("Choose the game's folder", GTK_WINDOW(w.window),
                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel"));
    g_signal_connect(w.chooser.get(), "response", G_CALLBACK(onFolderChosen), &w);
  }
  // Starts at the game's folder, chosen in the folder that holds it; the
  // first time in the home folder, where a player's games are.
  if (w.listing) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w.chooser.get()), w.listing->folder.c_str());
  } else {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w.chooser.get()), g_get_home_dir());
  }
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(w.chooser.get()));
}

void onDrop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer user) {
  Window& w = *static_cast<Window*>(user);
  gchar** uris = gtk_selection_data_get_uris(data);
  std::vector<Path> dropped;
  bool elsewhere = false;
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path == nullptr) {
      elsewhere = true;
      continue;
    }
    dropped.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  if (dropped.empty()) {
    if (elsewhere) {
      setSummary(w, "What was dropped is not on this computer: drop the game's folder, or one of its files.", "");
    }
    return;
  }
  openPaths(w, dropped);
}


void showFiles(Window& w) {
  if (w.busy || !w.listing) return;
  const Path folder = w.listing->folder;
  const Path extension = langswap::extensionOf(gtk_entry_get_text(GTK_ENTRY(w.extension)));
  start(w, "Looking at the files…", [folder, extension](const Hooks& hooks) {
    return langswap::chooseExtension(folder, extension, hooks);
  });
}

void onShowFiles(GtkWidget*, gpointer data) { showFiles(*static_cast<Window*>(data)); }

void press(Window& w, Goal goal, const char* what) {
  if (w.busy || !w.listing) return;
  start(w, what, [listing = *w.listing, goal](const Hooks& hooks) { return langswap::press(listing, goal, hooks); });
}

void onSetLanguage(GtkButton*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  const gint chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(w.language));
  if (chosen < 0) return;
  press(w, Goal{Goal::kLanguage, chosen + 1}, "Setting the language…");
}

void onBackToOriginal(GtkButton*, gpointer data) {
  press(*static_cast<Window*>(data), Goal{Goal::kOriginal, 0}, "Bringing the files back to their original…");
}

void onLanguageChanged(GtkComboBox*, gpointer data) { updateSensitivity(*static_cast<Window*>(data)); }

// The note column's lines wrap at its width, which the window's width sets.
void onNoteWidth(GObject* column, GParamSpec*, gpointer renderer) {
  gint padding = 0;
  gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(renderer), &padding, nullptr);
  const gint width = gtk_tree_view_column_get_width(GTK_TREE_VIEW_COLUMN(column)) - 2 * padding;
  gint wrap = 0;
  g_object_get(renderer, "wrap-width", &wrap, nullptr);
  if (width > 0 && width != wrap) g_object_set(renderer, "wrap-width", width, nullptr);
}

// Closing during work stops it between two files: the window stays until
// the current file is done, so that no file is left half-way.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (!w.busy) return FALSE;
  w.closing = true;
  w.stop = true;
  setSummary(w, "Stopping after the current file…", "");
  return TRUE;
}

// Ctrl+Q and Ctrl+W close the window, as in other desktop programs.
gboolean onKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  const guint key = gdk_keyval_to_lower(event->keyval);
  const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if (modifiers == GDK_CONTROL_MASK &&
      (key == GDK_KEY_q || key == GDK_KEY_w)) {
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
  }
  return FALSE;
}

void onDestroy(GtkWidget*, gpointer) { gtk_main_quit(); }

// Names what assistive technologies read, and a fixed id for those that
// look a widget up (the tests).
void describe(GtkWidget* widget, const char* name, const char* id) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (name != nullptr) atk_object_set_name(accessible, name);
  atk_object_set_accessible_id(accessible, id);
}

GtkWidget* label(const char* text) {
  GtkWidget* widget = gtk_label_new_with_mnemonic(text);
  gtk_label_set_xalign(GTK_LABEL(widget), 0.0F);
  return widget;
}

GtkWidget* wrappedLabel(const char* id) {
  GtkWidget* widget = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(widget), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
  gtk_widget_set_can_focus(widget, FALSE);  // selectable by the mouse, not a stop of Tab
  describe(widget, nullptr, id);
  return widget;
}

void build(Window& w) {
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), "langswap");
  gtk_window_set_icon_name(GTK_WINDOW(w.window), "langswap");
  g_signal_connect(w.window, "delete-event", G_CALLBACK(onDelete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(onDestroy), &w);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(onKey), &w);
  // A folder, or a file of it, dropped anywhere on the window.
  gtk_drag_dest_set(w.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(w.window);
  g_signal_connect(w.window, "drag-data-received", G_CALLBACK(onDrop), &w);

  // Sizes in the text's own measure, whatever size the system's text is:
  // about 80 characters wide, and 7 rows of the table high at least.
  PangoContext* context = gtk_widget_get_pango_context(w.window);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  const gint character = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
  const gint line = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  const gint noteWidth = character * 40;

  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
  gtk_container_add(GTK_CONTAINER(w.window), grid);
  gint row = 0;

  GtkWidget* intro = label("Choose the game's folder (or drop it here), choose a language, and press Set language.");
  gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
  gtk_grid_attach(GTK_GRID(grid), intro, 0, row++, 3, 1);

  gtk_grid_attach(GTK_GRID(grid), label("Game folder:"), 0, row, 1, 1);
  w.folder = label("None yet");
  gtk_label_set_ellipsize(GTK_LABEL(w.folder), PANGO_ELLIPSIZE_START);  // its own name stays in view
  gtk_label_set_selectable(GTK_LABEL(w.folder), TRUE);
  gtk_widget_set_can_focus(w.folder, FALSE);
  gtk_widget_set_hexpand(w.folder, TRUE);
  describe(w.folder, nullptr, "folder");
  gtk_grid_attach(GTK_GRID(grid), w.folder, 1, row, 1, 1);
  w.chooseFolder = gtk_button_new_with_mnemonic("_Choose folder…");
  g_signal_connect(w.chooseFolder, "clicked", G_CALLBACK(onChooseFolder), &w);
  gtk_grid_attach(GTK_GRID(grid), w.chooseFolder, 2, row++, 1, 1);

  GtkWidget* extensionLabel = label("_Extension of its text files:");
  gtk_grid_attach(GTK_GRID(grid), extensionLabel, 0, row, 1, 1);
  w.extension = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(w.extension), ".dat, or none: every game text file");
  gtk_entry_set_width_chars(GTK_ENTRY(w.extension), 36);
  gtk_label_set_mnemonic_widget(GTK_LABEL(extensionLabel), w.extension);
  describe(w.extension, "Extension", "extension");
  g_signal_connect(w.extension, "activate", G_CALLBACK(onShowFiles), &w);
  gtk_grid_attach(GTK_GRID(grid), w.extension, 1, row, 1, 1);
  w.showFiles = gtk_button_new_with_mnemonic("Show _files");
  g_signal_connect(w.showFiles, "clicked", G_CALLBACK(onShowFiles), &w);
  gtk_grid_attach(GTK_GRID(grid), w.showFiles, 2, row++, 1, 1);

  // The table: a flat list, so it says it is a table, not a tree.
  w.rows = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  w.table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(w.rows));
  g_object_unref(w.rows);
  const char* titles[kColumns] = {"File", "Language", "What happened"};
  for (gint column = 0; column < kColumns; ++column) {
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* shown = gtk_tree_view_column_new_with_attributes(titles[column], text, "text", column, nullptr);
    gtk_tree_view_column_set_resizable(shown, TRUE);
    if (column == kNoteColumn) {
      // What happened takes the rest of the width, its lines wrapped there.
      gtk_tree_view_column_set_expand(shown, TRUE);
      g_object_set(text, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", noteWidth, nullptr);
      g_signal_connect(shown, "notify::width", G_CALLBACK(onNoteWidth), text);
    }
    gtk_tree_view_append_column(GTK_TREE_VIEW(w.table), shown);
  }
  AtkObject* table = gtk_widget_get_accessible(w.table);
  atk_object_set_role(table, ATK_ROLE_TABLE);
  describe(w.table, "Files", "files");
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_widget_set_hexpand(scrolled, TRUE);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_container_add(GTK_CONTAINER(scrolled), w.table);
  gtk_grid_attach(GTK_GRID(grid), scrolled, 0, row++, 3, 1);

  GtkWidget* languageLabel = label("_Language:");
  gtk_grid_attach(GTK_GRID(grid), languageLabel, 0, row, 1, 1);
  w.language = gtk_combo_box_text_new();
  for (const std::string& name : langswap::chooserLabels()) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), name.c_str());
  }
  gtk_label_set_mnemonic_widget(GTK_LABEL(languageLabel), w.language);
  describe(w.language, "Language", "language");
  g_signal_connect(w.language, "changed", G_CALLBACK(onLanguageChanged), &w);
  gtk_grid_attach(GTK_GRID(grid), w.language, 1, row++, 1, 1);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_START);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  w.setLanguage = gtk_button_new_with_mnemonic("_Set language");
  g_signal_connect(w.setLanguage, "clicked", G_CALLBACK(onSetLanguage), &w);
  describe(w.setLanguage, "Set language", "set-language");
  w.backToOriginal = gtk_button_new_with_mnemonic("_Back to original");
  g_signal_connect(w.backToOriginal, "clicked", G_CALLBACK(onBackToOriginal), &w);
  describe(w.backToOriginal, "Back to original", "back-to-original");
  gtk_container_add(GTK_CONTAINER(buttons), w.setLanguage);
  gtk_container_add(GTK_CONTAINER(buttons), w.backToOriginal);
  gtk_grid_attach(GTK_GRID(grid), buttons, 1, row++, 2, 1);

  w.progress = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(w.progress), TRUE);
  gtk_widget_set_no_show_all(w.progress, TRUE);  // shown while work runs
  describe(w.progress, nullptr, "progress");
  gtk_grid_attach(GTK_GRID(grid), w.progress, 0, row++, 3, 1);
  w.summary = wrappedLabel("summary");
  gtk_grid_attach(GTK_GRID(grid), w.summary, 0, row++, 3, 1);
  w.notices = wrappedLabel("notices");
  gtk_widget_set_no_show_all(w.notices, TRUE);  // shown where there is something to say
  gtk_grid_attach(GTK_GRID(grid), w.notices, 0, row++, 3, 1);

  // A launcher's option for the game open, which sets it at every start:
  // shown once a game is open.
  w.launchLabel = label("Launch option:");
  gtk_widget_set_no_show_all(w.launchLabel, TRUE);
  gtk_grid_attach(GTK_GRID(grid), w.launchLabel, 0, row, 1, 1);
  w.launchOption = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(w.launchOption), 0.0F);
  gtk_label_set_selectable(GTK_LABEL(w.launchOption), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(w.launchOption), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_can_focus(w.launchOption, FALSE);
  gtk_widget_set_no_show_all(w.launchOption, TRUE);
  describe(w.launchOption, nullptr, "launch-option");
  gtk_widget_set_tooltip_text(w.launchOption, "Paste it into the game's launch options in its launcher: each start "
                                              "of the game then sets it to the language last set here.");
  gtk_grid_attach(GTK_GRID(grid), w.launchOption, 1, row, 1, 1);
  w.copyLaunch = gtk_button_new_with_mnemonic("C_opy");
  gtk_widget_set_no_show_all(w.copyLaunch, TRUE);
  describe(w.copyLaunch, "Copy the launch option", "copy-launch-option");
  g_signal_connect(w.copyLaunch, "clicked", G_CALLBACK(onCopyLaunch), &w);
  gtk_grid_attach(GTK_GRID(grid), w.copyLaunch, 2, row++, 1, 1);

  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), line * 12);
  gtk_window_set_default_size(GTK_WINDOW(w.window), character * 80, line * 28);

  updateSensitivity(w);
  setSummary(w, "No folder yet: choose the game's folder.", "");
}

// Writes text to standard output, flushed: 0 once it is written, else 1.
int say(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

}  // namespace

int main(int argc, char* argv[]) {
  // Asked for alone, what it is, on standard output and without a display:
  // status 0, or 1 where it could not be written.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return say("Usage: langswap-window [FOLDER|FILE]\n"
               "       langswap-window --help | --version\n"
               "Opens the players' window on the game's folder, or on the folder of the file given.\n"
               "See man langswap-window.\n");
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") return say("langswap-window " LANGSWAP_VERSION "\n");
  if (!gtk_init_check(&argc, &argv)) {
    // Nothing else can be said where nothing can be shown.
    static_cast<void>(std::fputs("langswap-window: no graphical display was found: start it from the desktop.\n", stderr));
    return 1;
  }
  g_set_application_name("langswap");
  Window w;
  build(w);
  gtk_widget_show_all(w.window);
  // What was given (Send To, a menu, a drop on the launcher), else the game
  // set last.
  std::vector<Path> given;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') given.emplace_back(argv[i]);
  }
  if (given.empty()) {
    if (const std::optional<Path> last = langswap::lastGame()) given.push_back(*last);
  }
  if (!given.empty()) openPaths(w, given);
  gtk_main();
  return 0;
}
