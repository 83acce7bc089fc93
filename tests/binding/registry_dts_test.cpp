// The bound types and their declarations agree: every type in the environment's register is
// declared by the declarations the host emits, and every declared class exists at run time.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "binding_fixture.h"
#include "platform/jsbridge/dts.h"

namespace zarvo::test {
namespace {

class RegistryDtsTest : public BindingTest {};

TEST_F(RegistryDtsTest, EveryRegisteredTypeIsDeclaredAndEveryDeclaredClassExists) {
  const std::string dts = jsb::EmitDeclarations(*env);
  // Declared types by full name: "namespace gui {" blocks two spaces in, classes and enums
  // four; the generic bases are static members of the class Zarvo under their run-time keys
  // ("Singleton<Zarvo.Logger>"), declared before the namespace.
  std::set<std::string> declared;
  std::istringstream lines(dts);
  std::string line, ns;
  const std::regex nsLine(R"(^  namespace (\w+) \{)"), typeLine(R"(^    (?:class|enum) (\w+))"),
      genericLine(R"re(^    static readonly "(\w+<[\w.]+>)": \{)re");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, nsLine)) ns = m[1];
    else if (line == "  }") ns.clear();
    else if (!ns.empty() && std::regex_search(line, m, typeLine)) declared.insert(ns + "." + m[1].str());
    else if (ns.empty() && std::regex_search(line, m, genericLine)) declared.insert("Zarvo." + m[1].str());
  }
  ASSERT_GT(declared.size(), 50u);
  std::set<std::string> registered;
  for (const std::string& name : env->types().Names()) {
    registered.insert(name);
    EXPECT_TRUE(declared.count(name)) << name << " is registered but not declared";
    size_t dot = name.find('.');
    EXPECT_EQ(Eval("typeof host." + name.substr(0, dot) + "['" + name.substr(dot + 1) + "']"), "function")
        << name << " is registered but missing at run time";
  }
  for (const std::string& name : declared)
    EXPECT_TRUE(registered.count(name)) << name << " is declared but not registered";
  // The widgets of the toolkit are among them.
  for (const char* name : {"gui.Window", "gui.Slider", "gui.ComboBox", "gui.TextInput", "gui.SelectionMode",
                           "gui.FillMode", "gui.TreeNode", "gui.XmlElement", "gui.PinchGesture"})
    EXPECT_TRUE(declared.count(name)) << name;
}

}  // namespace
}  // namespace zarvo::test
