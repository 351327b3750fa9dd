#include "base/start_up_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace tiloma {
namespace {

struct Shape {
  virtual ~Shape() = default;
  virtual std::string Name() const = 0;
};
struct Square : Shape {
  std::string Name() const override { return "square"; }
};

// Relocated at load: its pointers are not the file's bytes, so its pages must stay.
const char* const kRelocatedWords[] = {"alpha", "beta", "gamma"};

std::string Deep(int depth) {
  char frame[2048];
  frame[0] = static_cast<char>('a' + depth % 26);
  return depth == 0 ? std::string(1, frame[0]) : Deep(depth - 1) + frame[0];
}

// What the start-up wrote and read stays as it was: relocated tables, virtual calls, the heap,
// the caller's own frame; code and constants come back as they are used.
TEST(StartUpPages, WhatIsGivenBackIsOnlyWhatCanBeReadAgain) {
  const std::string before = Deep(200);  // a deep stack, below the caller once it returns
  std::unique_ptr<Shape> shape = std::make_unique<Square>();
  const std::string on_heap(100000, 'x');
  const std::string_view in_frame = "kept in this frame";
  const std::string local(in_frame);

  EXPECT_GT(ReleaseStartUpPages(), 0u);

  EXPECT_EQ(std::string(kRelocatedWords[0]) + kRelocatedWords[1] + kRelocatedWords[2],
            "alphabetagamma");
  EXPECT_EQ(shape->Name(), "square");
  EXPECT_EQ(on_heap, std::string(100000, 'x'));
  EXPECT_EQ(local, in_frame);
  EXPECT_EQ(Deep(200), before);
  EXPECT_GT(ReleaseStartUpPages(), 0u);  // again, later, as harmless
}

}  // namespace
}  // namespace tiloma
