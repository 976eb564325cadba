// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/CtlArgs.h"

namespace quenvary::ctl {

// Sorts a subcommand's arguments into switches, valued options and operands in one pass from left
// to right. ParseCtlArgs stops at the first fault and returns what it has so far, so callers must
// check error before using the rest.
std::optional<std::string> CtlArgs::Value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

CtlArgs ParseCtlArgs(const std::vector<std::string>& args, const std::set<std::string>& switches,
                     const std::set<std::string>& valued) {
    CtlArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" has fewer than two characters and so counts as an operand.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without '=', equals is npos and substr takes the whole argument; "--sort=name" gives
        // "--sort".
        const std::string name = arg.substr(0, equals);
        if (switches.count(name)) {
            if (equals != std::string::npos) {
                parsed.error = "option " + name + " takes no value";
                return parsed;
            }
            parsed.switches.insert(name);
            continue;
        }
        if (valued.count(name)) {
            if (parsed.values.count(name)) {
                parsed.error = "option " + name + " given twice";
                return parsed;
            }
            if (equals != std::string::npos) {
                parsed.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as it stands, even if it begins with '-'. The
                // increment keeps the loop from reading it again.
                parsed.values[name] = args[++i];
            } else {
                parsed.error = "option " + name + " needs a value";
                return parsed;
            }
            continue;
        }
        parsed.error = "unknown option " + name;
        return parsed;
    }
    return parsed;
}

} // namespace quenvary::ctl
