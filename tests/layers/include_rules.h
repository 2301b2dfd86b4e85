// The layers of the tree as the build checks them: every #include of every C++
// source, quoted or angled, against the rule of the folder the source lies in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zum::layers {

// One line per include that breaks its folder's rule, in the form
// "runtime/strings.cpp:7: ...": the source from the tree's root, its line, and
// what the include reaches against what the folder may include. Sources lie
// anywhere below root but in hidden folders and build folders (those that hold a
// CMakeCache.txt).
std::vector<std::string> check_tree(const std::filesystem::path& root);

}  // namespace zum::layers
