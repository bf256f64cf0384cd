#include "shell/shell_services.h"

#include <QFileDialog>

#include "platform/open_url.h"
#include "shell/sdir_dlg.h"

namespace quenrift {

std::optional<std::string> DesktopServices::RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

bool DesktopServices::RunFolderPicker(TSDirDlg& picker) { return picker.Execute(); }

// The browser failing to start is not reported, as a click on a link that
// leads nowhere is not.
void DesktopServices::OpenWebAddress(const std::string& address) { quenrift::OpenWebAddress(address); }

// Nor is a file manager that does not start: the files are where the message said.
void DesktopServices::OpenFolder(const std::string& folder) { quenrift::OpenFolder(folder); }

}  // namespace quenrift
