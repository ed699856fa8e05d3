#pragma once

#include "model/Tree.h"

#include <memory>
#include <string>

// A tree whose records point at their parents, as a scan makes them:
//   /t          used 1000
//     big       used  750, 2 folders
//       b1      used  500
//       b2      used  250
//     small     used  250, 1 folder
//       s1      used  250
// The root's size is huge (5 PiB) and b2 holds 1234567890 files, so the
// widest figures of two columns lie in different rows.
std::unique_ptr<CSortableTree> MakeLinkedTree(const std::string& rootPath = "/t");
