// langswap-window [FOLDER|FILE]: the players' window on Linux, in GTK 3.
// The game's folder (given, dropped on the window or chosen), the extension
// of its text files, a table of its files with the language each is in, a
// language to choose, "Set language" and "Back to original", and what a
// press made of each file. What it shows and does is window/model.hpp's;
// this file holds only the widgets and the dispatch. Work runs on a thread
// of its own, one at a time, and hands its result back to the window's
// thread; closing the window during work stops it after the current file
// and says what was left (window/model.hpp's WorkState).
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "players/game.hpp"
#include "players/translation.hpp"
#include "window/model.hpp"

namespace {

using langswap::Goal;
using langswap::Hooks;
using langswap::Listing;
using langswap::Path;
using langswap::WindowWords;
using langswap::controlName;
using langswap::withoutMnemonic;

enum Column : gint { kFileColumn, kLanguageColumn, kNoteColumn, kColumns };

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Everything the window's callbacks reach: GTK gives it to each of them as
// its user data. It outlives the window's main loop.
struct Window {
  WindowWords words = langswap::windowWords();
  GtkWidget* window = nullptr;
  GtkWidget* folder = nullptr;  // the folder's path, or what to do without one
  GtkWidget* chooseFolder = nullptr;
  GtkWidget* extension = nullptr;
  GtkWidget* table = nullptr;
  GtkWidget* rowNote = nullptr;  // the chosen row's note in full, or the first that says what to do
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
  langswap::WorkState work;        // while it is busy, every control that starts work is insensitive
  GtkWidget* focusBefore = nullptr;  // what had the keyboard when the work started
  guint extensionSource = 0;         // the pause after typing in the extension, pending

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
    if (extensionSource != 0) g_source_remove(extensionSource);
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
  const bool idle = !w.work.busy;
  const bool files = w.listing && !w.listing->rows.empty();
  gtk_widget_set_sensitive(w.chooseFolder, idle);
  gtk_widget_set_sensitive(w.extension, idle && w.listing.has_value());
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

// The row chosen in the table, where one is.
std::optional<std::size_t> chosenRow(const Window& w) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(w.table)), &model, &iter)) {
    return std::nullopt;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const gint index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return static_cast<std::size_t>(index);
}

void showRowNote(Window& w) {
  const std::string note = w.listing ? langswap::rowNoteOf(*w.listing, chosenRow(w)) : std::string();
  gtk_label_set_text(GTK_LABEL(w.rowNote), valid(note).c_str());
  gtk_widget_set_visible(w.rowNote, !note.empty());
}

void onRowChosen(GtkTreeSelection*, gpointer data) { showRowNote(*static_cast<Window*>(data)); }

void show(Window& w, Listing listing) {
  gtk_label_set_text(GTK_LABEL(w.folder), utf8Path(listing.folder).c_str());
  // The game's name in the title, as the taskbar shows it.
  gchar* name = g_path_get_basename(listing.folder.c_str());
  gtk_window_set_title(GTK_WINDOW(w.window), langswap::titleWith(utf8Path(name)).c_str());
  g_free(name);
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
  showRowNote(w);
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
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progress), langswap::progressLine(done, total).c_str());
  } else if (done > 0) {
    // The game's files still looked for: how many are behind, no end yet.
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w.progress));
  }
  // While it stops, the summary says so.
  if (!w.work.stopAsked) setSummary(w, langswap::workSummary(w.work.goal.value_or(Goal{}), done, total), "");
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
  gtk_widget_hide(w.progress);
  if (w.work.closeWhenDone) {
    gtk_widget_destroy(w.window);
    return G_SOURCE_REMOVE;
  }
  show(w, langswap::workEnded(w.work, std::move(result)));
  updateSensitivity(w);
  // The keyboard goes back where it was, to the button pressed, say: it
  // left it while the button was insensitive.
  if (w.focusBefore != nullptr && gtk_widget_is_sensitive(w.focusBefore)) gtk_widget_grab_focus(w.focusBefore);
  return G_SOURCE_REMOVE;
}

// Runs `work` (for `goal`) on the worker thread; its listing is shown once
// it ends. One work at a time: the controls that start work are insensitive
// meanwhile.
void start(Window& w, Goal goal, std::function<Listing(const Hooks&)> work) {
  if (w.work.busy) return;
  w.work = langswap::WorkState{true, false, false, goal};
  w.stop = false;
  w.focusBefore = gtk_window_get_focus(GTK_WINDOW(w.window));
  updateSensitivity(w);
  const std::string what = langswap::workLine(goal);
  setSummary(w, what, "");
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.progress), 0.0);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progress), what.c_str());
  gtk_widget_show(w.progress);
  Listing before = w.listing.value_or(Listing{});
  try {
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
      } catch (const std::bad_alloc&) {
        // The engine reports every failure of a file as a result: the files
        // are as the table showed them, or as the next look shows them.
        result = before;
        result.summary = langswap::noMemoryLine();
        result.notices.clear();
      } catch (const std::exception&) {
        result = before;
        result.summary = langswap::failedLine();
        result.notices.clear();
      }
      const std::lock_guard<std::mutex> guard(w.lock);
      w.result = std::move(result);
      w.finishedSource = g_idle_add(onFinished, &w);
    });
  } catch (const std::system_error&) {
    // No thread to be had: nothing was done, and the window goes on.
    w.work = langswap::WorkState{};
    gtk_widget_hide(w.progress);
    updateSensitivity(w);
    setSummary(w, langswap::noThreadLine(), "");
  }
}

// Opens the game that the first of `paths` stands for: itself, or the
// folder of a file; the listing names those of the others that lie outside it.
void openPaths(Window& w, const std::vector<Path>& paths) {
  if (paths.empty()) return;
  if (w.work.busy) {
    setSummary(w, langswap::busyDropLine(), "");
    return;
  }
  std::vector<Path> given;
  for (const Path& path : paths) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    given.push_back(error ? path : absolute.lexically_normal().native());
  }
  const Path folder = langswap::folderOf(given.front());
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    setSummary(w, langswap::noSuchFolderLine(utf8Path(folder)), "");
    return;
  }
  start(w, Goal{}, [given](const Hooks& hooks) { return langswap::openGiven(given, hooks); });
}

void openPath(Window& w, const Path& path) { openPaths(w, {path}); }

void onFolderChosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (response != GTK_RESPONSE_ACCEPT) return;
  gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (folder == nullptr) {  // a place that is no local folder
    setSummary(w, langswap::notLocalLine(), "");
    return;
  }
  const Path path = folder;
  g_free(folder);
  openPath(w, path);
}

void onChooseFolder(GtkButton*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (!w.chooser) {
    w.chooser.reset(gtk_file_chooser_native_new(w.words.chooserTitle.c_str(), GTK_WINDOW(w.window),
                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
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
    if (elsewhere) setSummary(w, langswap::notLocalLine(), "");
    return;
  }
  openPaths(w, dropped);
}


// The extension as typed.
Path typedExtension(const Window& w) { return langswap::extensionOf(gtk_entry_get_text(GTK_ENTRY(w.extension))); }

// Looks at the folder again where the typed extension is another than the
// listing's.
void applyExtension(Window& w) {
  if (w.extensionSource != 0) {
    g_source_remove(w.extensionSource);
    w.extensionSource = 0;
  }
  if (w.work.busy || !w.listing) return;
  const Path extension = typedExtension(w);
  if (extension == w.listing->extension) return;
  const Path folder = w.listing->folder;
  start(w, Goal{}, [folder, extension](const Hooks& hooks) {
    return langswap::chooseExtension(folder, extension, hooks);
  });
}

gboolean onExtensionPause(gpointer data) {
  Window& w = *static_cast<Window*>(data);
  w.extensionSource = 0;
  applyExtension(w);
  return G_SOURCE_REMOVE;
}

// Typed: taken once the typing pauses, or at Enter.
void onExtensionChanged(GtkEditable*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  if (w.extensionSource != 0) g_source_remove(w.extensionSource);
  w.extensionSource = g_timeout_add(static_cast<guint>(langswap::kExtensionPause.count()), onExtensionPause, &w);
}

void onExtensionEnter(GtkEntry*, gpointer data) { applyExtension(*static_cast<Window*>(data)); }

// A press takes the extension as typed, paused or not.
void press(Window& w, Goal goal) {
  if (w.work.busy || !w.listing) return;
  if (w.extensionSource != 0) {
    g_source_remove(w.extensionSource);
    w.extensionSource = 0;
  }
  start(w, goal, [listing = *w.listing, extension = typedExtension(w), goal](const Hooks& hooks) {
    return langswap::pressWith(listing, extension, goal, hooks);
  });
}

void onSetLanguage(GtkButton*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  const gint chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(w.language));
  if (chosen < 0) return;
  press(w, Goal{Goal::kLanguage, chosen + 1});
}

void onBackToOriginal(GtkButton*, gpointer data) { press(*static_cast<Window*>(data), Goal{Goal::kOriginal, 0}); }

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

// Closing during work stops it after the current file, so that no file is
// left half-way, and the window stays to say what was left; closed again
// meanwhile, it goes once that file is done.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Window& w = *static_cast<Window*>(data);
  switch (langswap::closeAsked(w.work)) {
    case langswap::CloseDoes::kClose:
      return FALSE;
    case langswap::CloseDoes::kStopAfterFile:
      w.stop = true;
      setSummary(w, langswap::stoppingLine(), "");
      return TRUE;
    case langswap::CloseDoes::kCloseAfterFile:
      return TRUE;
  }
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
  const WindowWords& words = w.words;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), words.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(w.window), "langswap");
  g_signal_connect(w.window, "delete-event", G_CALLBACK(onDelete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(onDestroy), &w);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(onKey), &w);
  // A folder, or a file of it, dropped anywhere on the window.
  gtk_drag_dest_set(w.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(w.window);
  g_signal_connect(w.window, "drag-data-received", G_CALLBACK(onDrop), &w);

  // Sizes in the text's own measure, whatever size the system's text is.
  PangoContext* context = gtk_widget_get_pango_context(w.window);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  const gint character = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
  const gint line = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  const gint noteWidth = character * 40;

  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
  gtk_container_add(GTK_CONTAINER(w.window), grid);
  gint row = 0;

  GtkWidget* folderLabel = label(words.folderLabel.c_str());
  gtk_grid_attach(GTK_GRID(grid), folderLabel, 0, row, 1, 1);
  w.folder = label(words.noFolderShown.c_str());
  gtk_label_set_use_underline(GTK_LABEL(w.folder), FALSE);
  gtk_label_set_ellipsize(GTK_LABEL(w.folder), PANGO_ELLIPSIZE_START);  // its own name stays in view
  gtk_label_set_selectable(GTK_LABEL(w.folder), TRUE);
  gtk_widget_set_can_focus(w.folder, FALSE);
  gtk_widget_set_hexpand(w.folder, TRUE);
  describe(w.folder, nullptr, "folder");
  gtk_grid_attach(GTK_GRID(grid), w.folder, 1, row, 1, 1);
  w.chooseFolder = gtk_button_new_with_mnemonic(words.chooseFolder.c_str());
  g_signal_connect(w.chooseFolder, "clicked", G_CALLBACK(onChooseFolder), &w);
  gtk_label_set_mnemonic_widget(GTK_LABEL(folderLabel), w.chooseFolder);
  gtk_grid_attach(GTK_GRID(grid), w.chooseFolder, 2, row++, 1, 1);

  GtkWidget* extensionLabel = label(words.extensionLabel.c_str());
  gtk_grid_attach(GTK_GRID(grid), extensionLabel, 0, row, 1, 1);
  GtkWidget* extensionRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  w.extension = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(w.extension), 8);
  gtk_label_set_mnemonic_widget(GTK_LABEL(extensionLabel), w.extension);
  describe(w.extension, controlName(words.extensionLabel).c_str(), "extension");
  g_signal_connect(w.extension, "changed", G_CALLBACK(onExtensionChanged), &w);
  g_signal_connect(w.extension, "activate", G_CALLBACK(onExtensionEnter), &w);
  gtk_box_pack_start(GTK_BOX(extensionRow), w.extension, FALSE, FALSE, 0);
  GtkWidget* hint = gtk_label_new(words.extensionHint.c_str());
  // Wrapped, never cut: the hint says what an empty box means.
  gtk_label_set_xalign(GTK_LABEL(hint), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
  gtk_label_set_width_chars(GTK_LABEL(hint), 20);
  gtk_label_set_max_width_chars(GTK_LABEL(hint), 40);
  gtk_box_pack_start(GTK_BOX(extensionRow), hint, TRUE, TRUE, 0);
  gtk_grid_attach(GTK_GRID(grid), extensionRow, 1, row++, 2, 1);

  GtkWidget* filesLabel = label(words.filesLabel.c_str());
  gtk_grid_attach(GTK_GRID(grid), filesLabel, 0, row++, 3, 1);
  // The table: a flat list, so it says it is a table, not a tree.
  w.rows = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  w.table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(w.rows));
  g_object_unref(w.rows);
  gtk_label_set_mnemonic_widget(GTK_LABEL(filesLabel), w.table);
  const std::string* titles[kColumns] = {&words.fileColumn, &words.languageColumn, &words.noteColumn};
  for (gint column = 0; column < kColumns; ++column) {
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* shown =
        gtk_tree_view_column_new_with_attributes(titles[column]->c_str(), text, "text", column, nullptr);
    gtk_tree_view_column_set_resizable(shown, TRUE);
    if (column == kNoteColumn) {
      // What happened takes the rest of the width, its lines wrapped there.
      gtk_tree_view_column_set_expand(shown, TRUE);
      g_object_set(text, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", noteWidth, nullptr);
      g_signal_connect(shown, "notify::width", G_CALLBACK(onNoteWidth), text);
    }
    gtk_tree_view_append_column(GTK_TREE_VIEW(w.table), shown);
  }
  // A note too long for its cell reads whole in a tooltip, and below the
  // table for the row chosen.
  gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(w.table), kNoteColumn);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(w.table)), "changed", G_CALLBACK(onRowChosen), &w);
  AtkObject* table = gtk_widget_get_accessible(w.table);
  atk_object_set_role(table, ATK_ROLE_TABLE);
  describe(w.table, controlName(words.filesLabel).c_str(), "files");
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_widget_set_hexpand(scrolled, TRUE);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_container_add(GTK_CONTAINER(scrolled), w.table);
  gtk_grid_attach(GTK_GRID(grid), scrolled, 0, row++, 3, 1);
  w.rowNote = wrappedLabel("row-note");
  describe(w.rowNote, nullptr, "row-note");
  gtk_widget_set_no_show_all(w.rowNote, TRUE);  // shown where a row has something to say
  gtk_grid_attach(GTK_GRID(grid), w.rowNote, 0, row++, 3, 1);

  GtkWidget* languageLabel = label(words.languageLabel.c_str());
  gtk_grid_attach(GTK_GRID(grid), languageLabel, 0, row, 1, 1);
  GtkWidget* languageRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  w.language = gtk_combo_box_text_new();
  for (const std::string& name : langswap::chooserLabels()) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.language), name.c_str());
  }
  // A language's name may be cut short in the closed chooser where the
  // window is narrow: its list shows each whole.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w.language));
  for (GList* cell = cells; cell != nullptr; cell = cell->next) {
    g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 14, nullptr);
  }
  g_list_free(cells);
  gtk_label_set_mnemonic_widget(GTK_LABEL(languageLabel), w.language);
  describe(w.language, controlName(words.languageLabel).c_str(), "language");
  g_signal_connect(w.language, "changed", G_CALLBACK(onLanguageChanged), &w);
  gtk_box_pack_start(GTK_BOX(languageRow), w.language, FALSE, FALSE, 0);
  w.setLanguage = gtk_button_new_with_mnemonic(words.setLanguage.c_str());
  g_signal_connect(w.setLanguage, "clicked", G_CALLBACK(onSetLanguage), &w);
  describe(w.setLanguage, withoutMnemonic(words.setLanguage).c_str(), "set-language");
  w.backToOriginal = gtk_button_new_with_mnemonic(words.backToOriginal.c_str());
  g_signal_connect(w.backToOriginal, "clicked", G_CALLBACK(onBackToOriginal), &w);
  describe(w.backToOriginal, withoutMnemonic(words.backToOriginal).c_str(), "back-to-original");
  gtk_box_pack_start(GTK_BOX(languageRow), w.setLanguage, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(languageRow), w.backToOriginal, FALSE, FALSE, 0);
  gtk_grid_attach(GTK_GRID(grid), languageRow, 1, row++, 2, 1);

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
  w.launchLabel = label(words.launchLabel.c_str());
  gtk_widget_set_no_show_all(w.launchLabel, TRUE);
  gtk_grid_attach(GTK_GRID(grid), w.launchLabel, 0, row, 1, 1);
  w.launchOption = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(w.launchOption), 0.0F);
  gtk_label_set_selectable(GTK_LABEL(w.launchOption), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(w.launchOption), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_can_focus(w.launchOption, FALSE);
  gtk_widget_set_no_show_all(w.launchOption, TRUE);
  describe(w.launchOption, nullptr, "launch-option");
  gtk_widget_set_tooltip_text(w.launchOption, words.launchHint.c_str());
  gtk_grid_attach(GTK_GRID(grid), w.launchOption, 1, row, 1, 1);
  w.copyLaunch = gtk_button_new_with_mnemonic(words.copyLaunch.c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(w.launchLabel), w.copyLaunch);
  gtk_widget_set_no_show_all(w.copyLaunch, TRUE);
  describe(w.copyLaunch, words.copyLaunchName.c_str(), "copy-launch-option");
  g_signal_connect(w.copyLaunch, "clicked", G_CALLBACK(onCopyLaunch), &w);
  gtk_grid_attach(GTK_GRID(grid), w.copyLaunch, 2, row++, 1, 1);

  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), line * 4);
  // About 80 characters wide and 28 lines high, within the screen's work
  // area (a handheld's is small).
  gint width = character * 80;
  gint height = line * 28;
  GdkDisplay* display = gtk_widget_get_display(w.window);
  if (GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width > 0) width = std::min(width, area.width);
    if (area.height > 0) height = std::min(height, area.height);
  }
  gtk_window_set_default_size(GTK_WINDOW(w.window), width, height);

  updateSensitivity(w);
  setSummary(w, langswap::noFolderLine(), "");
}

// Writes text to standard output, flushed: 0 once it is written, else 1.
int say(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1; }

}  // namespace

int main(int argc, char* argv[]) {
  langswap::startTranslation();
  // Asked for alone, what it is, on standard output and without a display:
  // status 0, or 1 where it could not be written.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return say(langswap::tr("Usage: langswap-window [FOLDER|FILE]\n"
                            "       langswap-window --help | --version\n"
                            "Opens the players' window on the game's folder, or on the folder of the file given.\n"
                            "See man langswap-window.\n")
                   .c_str());
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") return say("langswap-window " LANGSWAP_VERSION "\n");
  if (!gtk_init_check(&argc, &argv)) {
    // Nothing else can be said where nothing can be shown.
    static_cast<void>(std::fputs(
        langswap::tr("langswap-window: no graphical display was found: start it from the desktop.\n").c_str(), stderr));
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
