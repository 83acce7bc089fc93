// zarvo-pack: the project's content tool (archives, manifests, version files, UI packages,
// inspection, publishing to a content origin, a development content server). The one file that
// knows the command-line library: each verb says what it takes (verb.h), this turns it into a
// subcommand.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

#include "verb.h"

namespace pack {
// The list is a function-local static, so it is constructed on the first call, even when that call
// comes from another file's static initializer that runs before main.
std::vector<Verb>& Verbs() {
  static std::vector<Verb> verbs;
  return verbs;
}
}  // namespace pack

int main(int argc, char** argv) {
  CLI::App app{"zarvo-pack: the Zarvo content tool"};
  app.set_version_flag("--version", std::string("zarvo-pack ") + ZARVO_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);
  // This is a copy, sorted by name so that the order does not depend on how the verbs were
  // registered. `subs` keeps pointers into it, so it must not grow or be reordered after the loop
  // below starts.
  auto verbs = pack::Verbs();
  std::sort(verbs.begin(), verbs.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::vector<std::pair<CLI::App*, const pack::Verb*>> subs;
  std::vector<pack::Options> defined(verbs.size());
  for (size_t i = 0; i < verbs.size(); ++i) {
    CLI::App* sub = app.add_subcommand(verbs[i].name, verbs[i].summary);
    verbs[i].define(defined[i]);
    for (const auto& item : defined[i].items()) {
      CLI::Option* opt = nullptr;
      switch (item.kind) {
        case pack::Options::Item::Kind::Positional:
        case pack::Options::Item::Kind::Text:
          // The option is bound to the verb's own variable, so parsing writes straight into what
          // run() reads later. Both kinds share this call because the library tells a positional
          // from an option by the dashes in its name.
          opt = sub->add_option(item.names, *item.text, item.help);
          if (item.kind == pack::Options::Item::Kind::Positional) opt->type_name("");
          break;
        case pack::Options::Item::Kind::Flag:
          opt = sub->add_flag(item.names, *item.flag, item.help);
          break;
        case pack::Options::Item::Kind::Number:
          // A number outside the range becomes a parse error, which ends below with exit code 2
          // before the verb runs.
          opt = sub->add_option(item.names, *item.number, item.help)
                    ->check(CLI::Range(item.min, item.max, "from " + std::to_string(item.min) + " to " +
                                                              std::to_string(item.max)));
          break;
      }
      if (item.required) opt->required();
    }
    subs.emplace_back(sub, &verbs[i]);
  }
  // Checked before parsing, so a mistyped verb gets one line instead of the whole help. Arguments
  // starting with "-" are left to the parser, since --help and --version are valid without a verb.
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(verbs.begin(), verbs.end(), [&](auto& v) { return v.name == argv[1]; })) {
    std::cerr << "zarvo-pack: unknown verb " << argv[1] << " (zarvo-pack --help lists them)\n";
    return 2;
  }
  // The help and version exceptions derive from ParseError, so their handlers must come first;
  // otherwise --help would be reported as bad usage with exit code 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string verb;
    // The verb is known only if parsing had reached its subcommand; without one, the general help
    // is printed.
    for (auto& [sub, v] : subs)
      if (sub->parsed()) verb = v->name;
    if (verb.empty()) {
      std::cerr << "zarvo-pack: " << e.what() << "\n\n" << app.help();
    } else {
      std::cerr << "zarvo-pack " << verb << ": " << e.what() << " (zarvo-pack " << verb << " --help)\n";
    }
    return 2;
  }
  for (auto& [sub, v] : subs)
    if (sub->parsed()) return v->run();
  std::cerr << app.help();
  return 2;
}
