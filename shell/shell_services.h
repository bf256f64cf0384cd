#pragma once

#include <optional>
#include <string>

class QFileDialog;

namespace quenrift {

class TSDirDlg;

// What the main window asks of the desktop beside message boxes: its modal
// file dialogs, the folder picker and the browser. Tests answer in its place.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Runs an open or save dialog; the chosen file, or nothing when cancelled.
  virtual std::optional<std::string> RunFileDialog(QFileDialog& dialog) = 0;
  // Runs the folder picker; true when a folder was chosen (in its Directory).
  virtual bool RunFolderPicker(TSDirDlg& picker) = 0;
  // Opens a web address (already checked to be one) in the browser.
  virtual void OpenWebAddress(const std::string& address) = 0;
  // Shows a folder in the file manager.
  virtual void OpenFolder(const std::string& folder) = 0;
};

// The real desktop.
class DesktopServices final : public ShellServices {
 public:
  std::optional<std::string> RunFileDialog(QFileDialog& dialog) override;
  bool RunFolderPicker(TSDirDlg& picker) override;
  void OpenWebAddress(const std::string& address) override;
  void OpenFolder(const std::string& folder) override;
};

}  // namespace quenrift
