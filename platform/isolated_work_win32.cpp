#include "platform/isolated_work.h"

namespace quenrift {

// Windows has no fork: the work runs here, asking stopped between its steps.
IsolatedResult RunIsolated(const IsolatedWork& work, const IsolationLimits&, const std::function<bool()>& stopped) {
  return {IsolatedEnd::Finished, 0, work(stopped)};
}

}  // namespace quenrift
