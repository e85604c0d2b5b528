#pragma once
// A borderless form (or one derived from it) whose window-system move and resize
// are recorded instead of asked for, so tests see them offscreen.

#include <Qt>
#include <vector>

namespace kalvex::test {

template <class Form>
class RecordingGestures : public Form {
 public:
  using Form::Form;
  int moves = 0;
  std::vector<Qt::Edges> resizes;

 protected:
  bool StartSystemMove() override {
    ++moves;
    return true;
  }
  bool StartSystemResize(Qt::Edges edges) override {
    resizes.push_back(edges);
    return true;
  }
};

}  // namespace kalvex::test
