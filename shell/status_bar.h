#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

namespace quenrift {

// A status bar of four panels side by side, 136, 152, 312 and 250 pixels wide.
class TStatusBar final : public QWidget {
 public:
  static constexpr int kHeight = 22;
  static constexpr int kPanelCount = 4;
  static constexpr std::array<int, kPanelCount> kPanelWidths = {136, 152, 312, 250};

  explicit TStatusBar(QWidget* parent);

  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;
  QLabel* Panel(int panel) const { return panels_[static_cast<size_t>(panel)]; }

  // Any mouse button pressed on the bar, with the x coordinate on the bar.
  std::function<void(int x)> onMouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::array<QLabel*, kPanelCount> panels_{};
};

}  // namespace quenrift
