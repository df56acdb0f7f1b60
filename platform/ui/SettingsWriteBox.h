#pragma once
// Telling the clerk that a settings file could not be written. The settings store shows nothing
// itself; the place that asked for a save calls this after it, so the failure reaches the clerk
// from the window or run that changed the settings. Each file is told once a process (the store
// reports it once): a full disk is not told again at every later write. The values stay in the
// store's memory for the rest of the run.
#include <QString>

class QWidget;

namespace vbmsg {

// The box's text: the file, the run time's reason for the system's error code, and that the
// settings hold until the program ends; or, for a file that holds the settings but whose folder
// could not be synced (inPlace), that a power cut may bring the old settings back.
QString settingsWriteFailureText(const QString &file, int systemError, bool inPlace = false);

// Shows one box (style 48, the caller's title) for each settings file whose write failed since the
// last call anywhere in the process. Nothing when every write succeeded.
void tellSettingsWriteFailures(const QString &title, QWidget *parent = nullptr);

}  // namespace vbmsg
