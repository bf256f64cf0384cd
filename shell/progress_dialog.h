#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace quenrift {

// What the two progress dialogs share: a fixed size, no border icons, not
// ending the program when closed, shown modeless in the middle of the screen
// in the language's font. Their users set caption and texts before Present.
class ProgressDialog : public QWidget {
 public:
  ProgressDialog(const char* objectName, int clientWidth, int clientHeight);

  // Font of the language, then shown (modeless) in the middle of the screen.
  void Present();

 protected:
  QLabel* AddLabel(const char* objectName, int left, int top);
  QPushButton* AddButton(const char* objectName, int left, int top, int width, int height);
};

}  // namespace quenrift
